// newlib's printf and scanf cores, replaced by the runtime's (util/format), which know every
// format C11 names: this newlib was built without C99's (%zu, %jd, %hhd, %a...). These define
// every symbol of newlib's vfprintf, svfprintf, vfscanf and svfscanf objects, so that the link
// takes none of them: printf, fprintf, sprintf, snprintf, asprintf, dprintf, their v-forms and
// the scanf family all come here. newlib's integer-only iprintf family is left as it is.
//
// Output goes to the stream through a buffer of the call's own, written out with newlib's fwrite
// when it fills and at the end, so an unbuffered stream (the console's) sees one write for a
// short printf, and a long piece goes out in one fwrite; a string's stream (sprintf's, and
// asprintf's growing one) takes the same way.
// Input is read with newlib's getc and given back with its ungetc. A stream's lock is held for
// the whole call (stream_locks.cpp).
#include <reent.h>
#include <stdio.h>
#include <string.h>

#include "system/arm/stream_locks.h"
#include "util/format/format.h"

namespace {

class StreamOutput {
 public:
  StreamOutput(struct _reent* r, FILE* stream) : r_(r), stream_(stream) {}

  static bool put(void* context, const char* bytes, size_t length) {
    auto* out = static_cast<StreamOutput*>(context);
    // A long piece (a %s of a whole text) goes to the stream as it is, after what came before.
    if (length >= sizeof out->buffer_) {
      return out->flush() && _fwrite_unlocked_r(out->r_, bytes, 1, length, out->stream_) == length;
    }
    while (length > 0) {
      if (out->used_ == sizeof out->buffer_ && !out->flush()) return false;
      const size_t n =
          length < sizeof out->buffer_ - out->used_ ? length : sizeof out->buffer_ - out->used_;
      memcpy(out->buffer_ + out->used_, bytes, n);
      out->used_ += n;
      bytes += n;
      length -= n;
    }
    return true;
  }

  bool flush() {
    const size_t n = used_;
    used_ = 0;
    return n == 0 || _fwrite_unlocked_r(r_, buffer_, 1, n, stream_) == n;
  }

 private:
  struct _reent* r_;
  FILE* stream_;
  char buffer_[256];
  size_t used_ = 0;
};

int print(struct _reent* r, FILE* stream, const char* format, va_list args) {
  HoldStream hold(stream);
  StreamOutput out(r, stream);
  const int n = format::print(format::Sink{StreamOutput::put, &out}, format, args);
  return out.flush() ? n : EOF;
}

struct StreamInput {
  struct _reent* r;
  FILE* stream;

  static int get(void* context) {
    auto* in = static_cast<StreamInput*>(context);
    return _getc_unlocked_r(in->r, in->stream);
  }

  static void unget(void* context, int c) {
    auto* in = static_cast<StreamInput*>(context);
    _ungetc_r(in->r, c, in->stream);
  }
};

int scan(struct _reent* r, FILE* stream, const char* format, va_list args) {
  HoldStream hold(stream);
  StreamInput in{r, stream};
  return format::scan(format::Source{StreamInput::get, StreamInput::unget, &in}, format, args);
}

}  // namespace

extern "C" {

int _vfprintf_r(struct _reent* r, FILE* stream, const char* format, va_list args) {
  return print(r, stream, format, args);
}

int vfprintf(FILE* stream, const char* format, va_list args) {
  return print(_REENT, stream, format, args);
}

int _svfprintf_r(struct _reent* r, FILE* stream, const char* format, va_list args) {
  return print(r, stream, format, args);
}

int __svfscanf_r(struct _reent* r, FILE* stream, const char* format, va_list args) {
  return scan(r, stream, format, args);
}

int __svfscanf(FILE* stream, const char* format, va_list args) {
  return scan(_REENT, stream, format, args);
}

int _vfscanf_r(struct _reent* r, FILE* stream, const char* format, va_list args) {
  return scan(r, stream, format, args);
}

int vfscanf(FILE* stream, const char* format, va_list args) {
  return scan(_REENT, stream, format, args);
}

int __ssvfscanf_r(struct _reent* r, FILE* stream, const char* format, va_list args) {
  return scan(r, stream, format, args);
}

}  // extern "C"
