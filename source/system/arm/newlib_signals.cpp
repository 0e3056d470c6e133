// Signals within the process, in place of newlib's signal(), raise() and abort(), with one
// thing added: the address of the app's call, so the report of a signal nothing handles can
// name the function and line that raised it (newlib's own code is built without the tables
// that would let anyone unwind through it).
//
// As in newlib, the process keeps one handler per signal: SIG_DFL ends the process through
// _kill_r, SIG_IGN drops the signal, and a handler of the app's runs once, the signal's
// disposition going back to SIG_DFL first.
#include "internal.h"

#include <errno.h>
#include <reent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

_sig_func_ptr handlers[NSIG];

}  // namespace

extern "C" {

// The call that raised the signal being delivered. One for the process, like errno here.
const void* __quillrt_signalCaller;

}  // extern "C"

namespace {

// The call instruction itself, not the one after it: a call of a function that does not return
// may be the last of its function, and the next address another function's.
#define CALL_SITE() (static_cast<const char*>(__builtin_return_address(0)) - 4)

}  // namespace

extern "C" {

_sig_func_ptr _signal_r(struct _reent* r, int sig, _sig_func_ptr handler) {
  if (sig <= 0 || sig >= NSIG) {
    r->_errno = EINVAL;
    return SIG_ERR;
  }
  const _sig_func_ptr old = handlers[sig];
  handlers[sig] = handler;
  return old;
}

_sig_func_ptr signal(int sig, _sig_func_ptr handler) {
  return _signal_r(_REENT, sig, handler);
}

int _raise_r(struct _reent* r, int sig) {
  if (sig <= 0 || sig >= NSIG) {
    r->_errno = EINVAL;
    return -1;
  }
  const _sig_func_ptr handler = handlers[sig];
  if (handler == SIG_DFL) return _kill_r(r, _getpid_r(r), sig);
  if (handler == SIG_IGN) return 0;
  handlers[sig] = SIG_DFL;
  handler(sig);
  return 0;
}

int raise(int sig) {
  __quillrt_signalCaller = CALL_SITE();
  return _raise_r(_REENT, sig);
}

// A handler for SIGABRT that returns does not stop abort: the process still ends.
void abort(void) {
  __quillrt_signalCaller = CALL_SITE();
  _raise_r(_REENT, SIGABRT);
  _exit(1);
}

// newlib's message, on standard error and, since that may be no terminal at all, in the
// debug output too.
void __assert_func(const char* file, int line, const char* func, const char* expr) {
  char text[256];
  const int length =
      snprintf(text, sizeof text, "assertion \"%s\" failed: file \"%s\", line %d%s%s", expr, file,
               line, func ? ", function: " : "", func ? func : "");
  fprintf(stderr, "%s\n", text);
  const int shown = length < 0                               ? 0
                    : length < static_cast<int>(sizeof text) ? length
                                                             : sizeof text - 1;
  svcOutputDebugString(text, shown);
  __quillrt_signalCaller = CALL_SITE();
  _raise_r(_REENT, SIGABRT);
  _exit(1);
}

}  // extern "C"
