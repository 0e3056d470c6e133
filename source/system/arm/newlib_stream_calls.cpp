// newlib's stdio calls on a stream, each with the stream's lock held (stream_locks.cpp). The
// console executable's link (quill.specs) wraps every one of them: a call of fwrite anywhere in
// the app, the runtime or newlib's other objects reaches __wrap_fwrite, which takes the lock and
// calls newlib's own, __real_fwrite. The list here and the specs' must be the same.
#include <stdio.h>

#include "system/arm/stream_locks.h"

#define LOCKED_CALL(result, name, stream, parameters, arguments) \
  result __real_##name parameters;                               \
  result __wrap_##name parameters {                              \
    HoldStream hold(stream);                                     \
    return __real_##name arguments;                              \
  }

extern "C" {

LOCKED_CALL(size_t, fwrite, f, (const void* p, size_t size, size_t n, FILE* f), (p, size, n, f))
LOCKED_CALL(size_t, fread, f, (void* p, size_t size, size_t n, FILE* f), (p, size, n, f))
LOCKED_CALL(int, fputs, f, (const char* s, FILE* f), (s, f))
LOCKED_CALL(int, fputc, f, (int c, FILE* f), (c, f))
LOCKED_CALL(int, putc, f, (int c, FILE* f), (c, f))
LOCKED_CALL(char*, fgets, f, (char* s, int n, FILE* f), (s, n, f))
LOCKED_CALL(int, fgetc, f, (FILE * f), (f))
LOCKED_CALL(int, getc, f, (FILE * f), (f))
LOCKED_CALL(int, ungetc, f, (int c, FILE* f), (c, f))
LOCKED_CALL(int, fflush, f, (FILE * f), (f))
LOCKED_CALL(int, fseek, f, (FILE * f, long offset, int whence), (f, offset, whence))
LOCKED_CALL(int, fseeko, f, (FILE * f, off_t offset, int whence), (f, offset, whence))
LOCKED_CALL(long, ftell, f, (FILE * f), (f))
LOCKED_CALL(off_t, ftello, f, (FILE * f), (f))
LOCKED_CALL(void, rewind, f, (FILE * f), (f))
LOCKED_CALL(int, fgetpos, f, (FILE * f, fpos_t* at), (f, at))
LOCKED_CALL(int, fsetpos, f, (FILE * f, const fpos_t* at), (f, at))
LOCKED_CALL(int, setvbuf, f, (FILE * f, char* buffer, int mode, size_t size),
            (f, buffer, mode, size))
LOCKED_CALL(int, fclose, f, (FILE * f), (f))
LOCKED_CALL(FILE*, freopen, f, (const char* path, const char* mode, FILE* f), (path, mode, f))
LOCKED_CALL(void, clearerr, f, (FILE * f), (f))
LOCKED_CALL(int, puts, stdout, (const char* s), (s))
LOCKED_CALL(int, putchar, stdout, (int c), (c))
LOCKED_CALL(int, getchar, stdin, (), ())

}  // extern "C"
