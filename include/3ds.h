/* Everything an app of this runtime includes.
 *
 * The app defines an ordinary main, in any form C or C++ allows, and its sources are the same
 * on both targets. On the host the executable's start belongs to the simulator's front end,
 * which runs the app as a simulated process: the link, not this header, hands the C library's
 * call of main to the front end, which calls the app's main once the process has started. */
#pragma once

#include <3ds/allocator/linear.h>
#include <3ds/allocator/mappable.h>
#include <3ds/allocator/vram.h>
#include <3ds/applets/error.h>
#include <3ds/applets/swkbd.h>
#include <3ds/arch.h>
#include <3ds/console.h>
#include <3ds/env.h>
#include <3ds/gfx.h>
#include <3ds/gpu/gx.h>
#include <3ds/ipc.h>
#include <3ds/libc_hooks.h>
#include <3ds/os.h>
#include <3ds/romfs.h>
#include <3ds/sdmc.h>
#include <3ds/services/ac.h>
#include <3ds/services/apt.h>
#include <3ds/services/cfgu.h>
#include <3ds/services/fs.h>
#include <3ds/services/gspgpu.h>
#include <3ds/services/hid.h>
#include <3ds/services/irrst.h>
#include <3ds/services/mcuhwc.h>
#include <3ds/services/ptmsysm.h>
#include <3ds/services/ptmu.h>
#include <3ds/srv.h>
#include <3ds/svc.h>
#include <3ds/synchronization.h>
#include <3ds/thread.h>
#include <3ds/types.h>
#include <3ds/util/rbtree.h>
