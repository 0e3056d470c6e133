// A test service whose commands exercise every part of IPC translation, registered beside the
// system services ("srv:", with "fs:USER" refused) and reachable as the port "test:echo".
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "sim/kernel/shared_memory.h"
#include "sim/services/service.h"
#include "tests/kernel/harness.h"

namespace quill::test {

class EchoService final : public sim::Service {
 public:
  // Commands (id, normal words, translate words):
  //   0x1 Echo     3, 0  its normal words back after the result
  //   0x2 Mirror   0, 4  one copied handle and static buffer 1 back: the handle as a copy,
  //                      the buffer in reply static buffer 0
  //   0x3 GetBlock 1, 0  a new shared memory block, writable for the process when word 1 is set
  //   0x4 Fill     0, 2  fills the lent buffer with 0xAB
  //   0x5 Take     0, 2  takes whatever the two translate words pass, answers nothing
  EchoService();
  void sessionClosed(sim::KSession&) override { ++closedSessions; }

  std::shared_ptr<sim::KSharedMemory> block;  // the last one GetBlock made
  int closedSessions = 0;
};

// The echo service of the running test.
extern std::shared_ptr<EchoService> gEcho;

// Options that register the services; `trace` as in KernelRunOptions.
KernelRunOptions withServices(FILE* trace = nullptr);

// Writes `words` at the start of the calling thread's command buffer.
void setWords(std::initializer_list<uint32_t> words);

}  // namespace quill::test
