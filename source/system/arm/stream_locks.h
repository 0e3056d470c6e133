// The C library's stream locks on the console build (stream_locks.cpp).
#pragma once

#include <stdio.h>

// Takes `stream`'s lock for the calling thread; a thread may take it again while it holds it.
// A string's stream (sprintf's, sscanf's) belongs to one call, and has none.
void lockStream(FILE* stream);
void unlockStream(FILE* stream);

// Holds a stream's lock for the life of the object.
class HoldStream {
 public:
  explicit HoldStream(FILE* stream) : stream_(stream) { lockStream(stream_); }
  ~HoldStream() { unlockStream(stream_); }
  HoldStream(const HoldStream&) = delete;
  HoldStream& operator=(const HoldStream&) = delete;

 private:
  FILE* stream_;
};
