/* Everything an app of this runtime includes.
 *
 * On the host the executable's own main belongs to the simulator's front end, which runs the
 * app as a simulated process; the app's main is therefore renamed here, the way SDL renames
 * it, so app sources stay the same on both targets. The app's main must take (int, char**). */
#pragma once

#include <3ds/allocator/linear.h>
#include <3ds/allocator/mappable.h>
#include <3ds/allocator/vram.h>
#include <3ds/arch.h>
#include <3ds/env.h>
#include <3ds/ipc.h>
#include <3ds/libc_hooks.h>
#include <3ds/os.h>
#include <3ds/sdmc.h>
#include <3ds/services/fs.h>
#include <3ds/srv.h>
#include <3ds/svc.h>
#include <3ds/synchronization.h>
#include <3ds/thread.h>
#include <3ds/types.h>
#include <3ds/util/rbtree.h>

#if !defined(__arm__)
QUILL_EXTERN_C_BEGIN
int __quillrt_app_main(int argc, char** argv);
QUILL_EXTERN_C_END
#define main __quillrt_app_main
#endif
