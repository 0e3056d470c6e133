/* The loader's parameter block and the services it hands over. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Offsets of the 32-byte parameter block at the first byte of the executable:
 *
 *   0x00  _start               branch over the block to the entry code
 *   0x04  magic                "_prm" (0x6D72705F)
 *   0x08  __service_ptr        service list address, or 0 (plain process)
 *   0x0C  __apt_appid          applet id, 0x300
 *   0x10  __heap_size          application heap bytes, 0x01800000
 *   0x14  __linear_heap_size   linear heap bytes, 0x02000000
 *   0x18  __system_arglist     argument list address, or 0
 *   0x1C  __system_runflags    RUNFLAG_* bits
 */
extern u32 __service_ptr;
extern u32 __apt_appid;
extern u32 __heap_size;
extern u32 __linear_heap_size;
extern u32 __system_arglist;
extern u32 __system_runflags;

#define PARAM_BLOCK_MAGIC 0x6D72705F

enum {
  RUNFLAG_APTWORKAROUND = BIT(0),
  RUNFLAG_APTREINIT = BIT(1),
};

typedef struct {
  char name[8]; /* NUL-padded; 8 characters have no terminator */
  Handle handle;
} service_entry_t;

typedef struct {
  u32 num;
  service_entry_t services[];
} service_list_t;

static inline bool envIsHomebrew(void) {
  return __service_ptr != 0;
}
static inline u32 envGetHeapSize(void) {
  return __heap_size;
}
static inline u32 envGetLinearHeapSize(void) {
  return __linear_heap_size;
}
static inline u32 envGetSystemArgList(void) {
  return __system_arglist;
}
static inline u32 envGetSystemRunFlags(void) {
  return __system_runflags;
}
static inline u32 envGetAptAppId(void) {
  return __apt_appid;
}

/* A loader-provided handle by service name (at most 8 significant characters), or 0. */
Handle envGetHandle(const char* name);
/* Closes every loader-provided handle and empties the list. */
void envDestroyHandles(void);

QUILL_EXTERN_C_END
