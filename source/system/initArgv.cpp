// The loader's argument list (a 32-bit count, then that many NUL-terminated strings back to
// back) is copied to the bottom of the application heap: the pointer array first, with a null
// after the last argument, then the strings byte for byte, unaligned.
#include "internal.h"

#include <string.h>

#include <3ds/env.h>

extern "C" {

int __system_argc;
char** __system_argv;

void __system_initArgv(void) {
  __system_argc = 0;
  __system_argv = nullptr;
  if (__system_arglist == 0) return;

  const char* list = reinterpret_cast<const char*>(static_cast<uintptr_t>(__system_arglist));
  s32 count;
  memcpy(&count, list, sizeof count);
  // A negative count cannot describe any strings: it is taken as an empty list.
  if (count < 0) count = 0;

  const char* strings = list + 4;
  size_t length = 0;
  for (s32 i = 0; i < count; i++) length += strlen(strings + length) + 1;

  char** argv = reinterpret_cast<char**>(fake_heap_start);
  char* copy = reinterpret_cast<char*>(argv + count + 1);
  memcpy(copy, strings, length);
  for (s32 i = 0; i < count; i++) {
    argv[i] = copy;
    copy += strlen(copy) + 1;
  }
  argv[count] = nullptr;

  __system_argc = count;
  __system_argv = argv;
  fake_heap_start = copy;
}

}  // extern "C"
