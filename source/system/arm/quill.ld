/* The executable's layout: linked at 0x00100000, where the loader puts it, with the entry
 * code and its 32-byte parameter block first (crt0.s). Code, read-only data and data each
 * start on a page of their own so the loader can map them with their own permissions.
 *
 * The thread-local data (.tdata, .tbss) also serves as the image of every thread's
 * thread-local block: __tdata_lma..__tdata_lma_end is the initial data each block starts
 * with, and __tls_start..__tls_end, in the zero-initialised data, is the main thread's block. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)
EXTERN(_start)
/* newlib's system layer comes from the runtime. newlib carries fallbacks of its own for some of
 * these, which must not win: naming them here makes the linker take the runtime's before it
 * ever searches newlib. */
EXTERN(_sbrk_r _exit _kill_r _getpid_r _gettimeofday_r)
EXTERN(_write_r _read_r _open_r _close_r _lseek_r _fstat_r _isatty_r)
EXTERN(__malloc_lock __malloc_unlock __env_lock __env_unlock __getreent)
EXTERN(_isatty _times _fork _execve _wait _remove_r posix_memalign getentropy)
/* The runtime's locked stream calls, which quill.specs wraps newlib's with
 * (newlib_stream_calls.cpp), and its printf and scanf cores in place of newlib's
 * (newlib_formats.cpp). */
EXTERN(__wrap_fwrite)
EXTERN(_vfprintf_r _svfprintf_r __svfscanf_r __ssvfscanf_r)

PHDRS
{
  text   PT_LOAD FLAGS(5);
  rodata PT_LOAD FLAGS(4);
  data   PT_LOAD FLAGS(6);
  tls    PT_TLS;
}

SECTIONS
{
  . = 0x00100000;

  .text : ALIGN(4)
  {
    KEEP (*(.crt0))
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *(.text.exit .text.exit.*)
    *(.text.startup .text.startup.*)
    *(.text.hot .text.hot.*)
    *(.text .stub .text.* .gnu.linkonce.t.*)
    *(.glue_7) *(.glue_7t) *(.vfp11_veneer) *(.v4_bx)
  } :text

  .init : { KEEP (*(SORT_NONE(.init))) } :text
  .fini : { KEEP (*(SORT_NONE(.fini))) } :text

  . = ALIGN(0x1000);

  .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) } :rodata
  .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } :rodata
  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } :rodata
  .eh_frame : { KEEP (*(.eh_frame)) } :rodata
  .gcc_except_table : { *(.gcc_except_table .gcc_except_table.*) } :rodata

  .preinit_array :
  {
    PROVIDE_HIDDEN (__preinit_array_start = .);
    KEEP (*(.preinit_array))
    PROVIDE_HIDDEN (__preinit_array_end = .);
  } :rodata
  .init_array :
  {
    PROVIDE_HIDDEN (__init_array_start = .);
    KEEP (*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP (*(.init_array .ctors))
    PROVIDE_HIDDEN (__init_array_end = .);
  } :rodata
  .fini_array :
  {
    PROVIDE_HIDDEN (__fini_array_start = .);
    KEEP (*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
    KEEP (*(.fini_array .dtors))
    PROVIDE_HIDDEN (__fini_array_end = .);
  } :rodata

  . = ALIGN(0x1000);

  .data : { *(.data .data.* .gnu.linkonce.d.*) } :data

  .tdata : ALIGN(8)
  {
    __tdata_lma = .;
    *(.tdata .tdata.* .gnu.linkonce.td.*)
    __tdata_lma_end = .;
  } :data :tls
  .tbss : ALIGN(8)
  {
    *(.tbss .tbss.* .gnu.linkonce.tb.*)
    *(.tcommon)
  } :data :tls
  __tls_size = ADDR(.tbss) + SIZEOF(.tbss) - ADDR(.tdata);

  .bss (NOLOAD) : ALIGN(8)
  {
    __bss_start__ = .;
    *(.dynbss)
    *(.bss .bss.* .gnu.linkonce.b.*)
    *(COMMON)
    . = ALIGN(8);
    __tls_start = .;
    . += __tls_size;
    __tls_end = .;
    . = ALIGN(4);
    __bss_end__ = .;
  } :data

  __end__ = ABSOLUTE(.);
  end = __end__;

  .comment 0 : { *(.comment) }
  .ARM.attributes 0 : { KEEP (*(.ARM.attributes)) }
  .debug          0 : { *(.debug) }
  .debug_info     0 : { *(.debug_info .gnu.linkonce.wi.*) }
  .debug_abbrev   0 : { *(.debug_abbrev) }
  .debug_line     0 : { *(.debug_line .debug_line.* .debug_line_end) }
  .debug_frame    0 : { *(.debug_frame) }
  .debug_str      0 : { *(.debug_str) }
  .debug_loc      0 : { *(.debug_loc) }
  .debug_macinfo  0 : { *(.debug_macinfo) }
  .debug_aranges  0 : { *(.debug_aranges) }
  .debug_ranges   0 : { *(.debug_ranges) }
  .debug_pubnames 0 : { *(.debug_pubnames) }
  .debug_pubtypes 0 : { *(.debug_pubtypes) }
  .debug_line_str 0 : { *(.debug_line_str) }
  .debug_loclists 0 : { *(.debug_loclists) }
  .debug_rnglists 0 : { *(.debug_rnglists) }
  .debug_addr     0 : { *(.debug_addr) }
  .debug_str_offsets 0 : { *(.debug_str_offsets) }

  /DISCARD/ : { *(.note.GNU-stack) *(.gnu_debuglink) *(.gnu.lto_*) }
}
