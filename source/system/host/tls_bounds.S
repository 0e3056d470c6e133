/* The bounds of the thread-local data, as the console's linker script provides them. Host
 * thread-local variables live in the host C library's own thread-local storage, so the block
 * the runtime lays out for each thread is empty here: both spans have length zero. */
        .section .data.quill_tls_bounds, "aw", @progbits
        .balign 8
        .global __tdata_lma
        .global __tdata_lma_end
        .global __tls_start
        .global __tls_end
__tdata_lma:
__tdata_lma_end:
__tls_start:
__tls_end:

        .section .note.GNU-stack, "", @progbits
