/* IPC message words: the header and the descriptor words of a request.
 *
 * A request fills the calling thread's command buffer (getThreadCommandBuffer) in this order:
 *
 *   word 0      header: command id in bits 16-31, normal word count in bits 6-11,
 *               translate word count (descriptors plus their payloads) in bits 0-5
 *   words 1..   normal parameters, one word each
 *   then        translate parameters: each descriptor word followed by its payload words
 *
 * The reply comes back in the same buffer: word 1 is the service's result, the command's
 * outputs follow at positions fixed per command.
 *
 * The functions are constant expressions in C++, so command encodings can be checked at
 * compile time. */
#pragma once

#include <3ds/types.h>

#ifdef __cplusplus
#define IPC_CONSTEXPR constexpr
#else
#define IPC_CONSTEXPR
#endif

QUILL_EXTERN_C_BEGIN

/* The service's rights on a buffer lent with IPC_Desc_Buffer. */
typedef enum {
  IPC_BUFFER_R = BIT(1), /* the service reads it */
  IPC_BUFFER_W = BIT(2), /* the service writes it */
  IPC_BUFFER_RW = IPC_BUFFER_R | IPC_BUFFER_W,
} IPC_BufferRights;

static inline IPC_CONSTEXPR u32 IPC_MakeHeader(u16 command_id, unsigned int normal_params,
                                               unsigned int translate_params) {
  return ((u32)command_id << 16) | (((u32)normal_params & 0x3F) << 6) |
         ((u32)translate_params & 0x3F);
}

/* Followed by one word the kernel fills with the calling process's id. */
static inline IPC_CONSTEXPR u32 IPC_Desc_CurProcessHandle(void) {
  return 0x20;
}

/* Followed by `number` handles, which the service receives as copies. */
static inline IPC_CONSTEXPR u32 IPC_Desc_SharedHandles(unsigned int number) {
  return ((u32)(number - 1) << 26);
}

/* Followed by `number` handles, which leave this process for the service. */
static inline IPC_CONSTEXPR u32 IPC_Desc_MoveHandles(unsigned int number) {
  return ((u32)(number - 1) << 26) | 0x10;
}

/* Followed by the address of `size` bytes, copied into the receiver's static buffer
 * `buffer_id`. */
static inline IPC_CONSTEXPR u32 IPC_Desc_StaticBuffer(size_t size, unsigned int buffer_id) {
  return ((u32)size << 14) | (((u32)buffer_id & 0xF) << 10) | 0x2;
}

/* Followed by the address of `size` bytes the service may access with `rights`. */
static inline IPC_CONSTEXPR u32 IPC_Desc_Buffer(size_t size, IPC_BufferRights rights) {
  return ((u32)size << 4) | 0x8 | (u32)rights;
}

QUILL_EXTERN_C_END
