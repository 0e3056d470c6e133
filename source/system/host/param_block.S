/* The parameter block of the host build: the console's 32-byte layout (see <3ds/env.h>), with
 * word 0 holding the address of the host entry point instead of a branch to it. The loader
 * reads and fills it before the call, so it lives in writable data. Host executables are
 * linked without position independence below 4 GiB, so the entry's address fits a word. */
        .section .data.quill_param_block, "aw", @progbits
        .balign 8
        .global __quill_param_block
        .type __quill_param_block, @object
__quill_param_block:
        .long __quill_host_entry
        .long 0x6D72705F                /* "_prm" */

        .global __service_ptr
__service_ptr:
        .long 0
        .global __apt_appid
__apt_appid:
        .long 0x300
        .global __heap_size
__heap_size:
        .long 0x01800000
        .global __linear_heap_size
__linear_heap_size:
        .long 0x02000000
        .global __system_arglist
__system_arglist:
        .long 0
        .global __system_runflags
__system_runflags:
        .long 0
        .size __quill_param_block, . - __quill_param_block

        .section .note.GNU-stack, "", @progbits
