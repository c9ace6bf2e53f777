/* A DOS .COM program: one 64 KB segment holding the PSP (0x0000-0x00FF), the
   code from 0x0100, the constants, the initialised data, the zeroed data and
   the stack, in that order. CS, DS, ES and SS all point at it. The link fails
   when they do not fit. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

PROVIDE(STACK_SIZE = 0x1000);  /* --defsym=STACK_SIZE=N sets another */

SECTIONS
{
    . = 0x100;
    .text : {
        __code_start = .;
        KEEP(*(.text.start))
        *(.text .text.*)
        __code_end = .;
    }
    .rodata : {
        __rodata_start = .;
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : {
        __data_start = .;
        *(.data .data.*)
        __data_end = .;
    }
    __image_end = .;
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    . = ALIGN(16);
    __stack_bottom = .;
    . += STACK_SIZE;
    __stack_top = .;
    __paragraphs = (__stack_top + 15) / 16;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors)
        *(.gnu.*) *(.debug*) *(.got .got.plt .plt .rel.*)
    }
}

ASSERT(__image_end <= 0xFF00, "the program image does not fit a .COM file (64 KB less the PSP)")
ASSERT(__stack_top <= 0xFFF0, "code, data and stack do not fit one 64 KB real-mode segment")
