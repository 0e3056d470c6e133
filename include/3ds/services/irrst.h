/* The extra-pad client ("ir:rst"): on the New 3DS, the ZL and ZR buttons and the C-stick.
 * hidInit starts it on that model; hidScanInput folds its buttons into the input masks. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Bytes of address space reserved for the extra pad's shared memory. */
#define IRRST_SHAREDMEM_SIZE 0x98

Result irrstInit(void);
void irrstExit(void);
/* Takes the newest sample; does nothing while the client is not started. */
void irrstScanInput(void);
/* The extra pad's buttons at the last scan; 0 while the client is not started. */
u32 irrstKeysHeld(void);

/* Whether the extra pad's section holds a sample (the same test as the input sections). */
bool irrstCheckSectionUpdateTime(const vu32* section, u32 index);

/* GetHandles: the shared memory and the extra pad's event, each stored where its pointer is
 * not NULL whenever the request went through. */
Result IRRST_GetHandles(Handle* outMemHandle, Handle* outEventHandle);
/* Initialize(unk1, unk2); hidInit's extra pad sends 10 and 0. */
Result IRRST_Initialize(u32 unk1, u8 unk2);
Result IRRST_Shutdown(void);

QUILL_EXTERN_C_END
