/* Basic types shared by every module of the runtime. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

typedef volatile u8 vu8;
typedef volatile u16 vu16;
typedef volatile u32 vu32;
typedef volatile u64 vu64;
typedef volatile s32 vs32;

/* A kernel object handle; 0 means none. */
typedef u32 Handle;
/* Result of every kernel call and service command; negative means failure. */
typedef s32 Result;
/* Entry function of a thread. */
typedef void (*ThreadFunc)(void*);
/* A function without arguments and result: the loader's return address. */
typedef void (*voidfn)(void);

#define U64_MAX UINT64_MAX

#define BIT(n) (1U << (n))
#define R_SUCCEEDED(res) ((res) >= 0)
#define R_FAILED(res) ((res) < 0)

#ifdef __cplusplus
#define QUILL_EXTERN_C_BEGIN extern "C" {
#define QUILL_EXTERN_C_END }
#else
#define QUILL_EXTERN_C_BEGIN
#define QUILL_EXTERN_C_END
#endif
