#include "sim/arm/fiber.h"

#include <boost/context/protected_fixedsize_stack.hpp>

namespace quill::sim::arm {

namespace {
// Kernel calls run here, services and devices included (a deadline that falls due during a
// call fires on the caller's stack); an inaccessible page under it stops an overflow.
constexpr size_t kStackSize = 512u << 10;
}  // namespace

Fiber::Fiber(std::function<void()> body) : body_(std::move(body)) {
  fiber_ = boost::context::fiber(std::allocator_arg,
                                 boost::context::protected_fixedsize_stack(kStackSize),
                                 [this](boost::context::fiber&& caller) {
                                   caller_ = std::move(caller);
                                   body_();
                                   finished_ = true;
                                   return std::move(caller_);
                                 });
}

void Fiber::resume() {
  fiber_ = std::move(fiber_).resume();
}

void Fiber::suspend() {
  caller_ = std::move(caller_).resume();
}

}  // namespace quill::sim::arm
