/* The app's read-only file system (RomFS): the files its build put into the .hbx, read as
 * "romfs:/..." with the C library's calls. Opening for writing, creating, removing and renaming
 * are refused with EROFS. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Mounts the app's own RomFS as "romfs:" (romfsMountSelf("romfs")). */
Result romfsInit(void);
/* Unmounts "romfs:" (romfsUnmount("romfs")). */
Result romfsExit(void);

/* Mounts the RomFS of the app's own file, which its loader named as the first argument
 * (sdmc:/3ds/NAME.hbx), as device `name` (at most 15 bytes). The image is read through the
 * file-system service as it is needed; its tables are read once, here. Fails when the file has
 * no RomFS or its image is malformed, or the name is taken or too long. */
Result romfsMountSelf(const char* name);
/* Closes the files and directories open on device `name` and unmounts it. */
Result romfsUnmount(const char* name);

QUILL_EXTERN_C_END
