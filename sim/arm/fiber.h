// A fiber: a function running on a stack of its own, entered and left by switching stacks on
// one host thread (Boost.Context), so that waiting inside it only switches back to whoever
// entered it. The machine (machine.h) runs each simulated thread's kernel calls on a fiber.
#pragma once

#include <boost/context/fiber.hpp>
#include <functional>

namespace quill::sim::arm {

class Fiber {
 public:
  explicit Fiber(std::function<void()> body);
  // A fiber is left only finished: unwinding one that is not would run its frames' ends at the
  // wrong time.
  ~Fiber() = default;
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Runs the fiber until it suspends or its body returns. Called from outside the fiber.
  void resume();
  // Called inside the fiber: back to the resume() that entered it.
  void suspend();
  bool finished() const { return finished_; }

 private:
  std::function<void()> body_;
  boost::context::fiber fiber_;   // the fiber itself, while it is suspended
  boost::context::fiber caller_;  // who resumed it, while it runs
  bool finished_ = false;
};

}  // namespace quill::sim::arm
