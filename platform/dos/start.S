// Start-up and the few routines that need exact control of the registers:
// the interrupt calls, EXEC and the break handler. The program is a .COM
// file: DOS loads it at offset 0x100 of one segment and CS = DS = ES = SS.
// The C++ code is GCC's 16-bit code with 32-bit offsets, so the upper half
// of ESP must be zero and the direction flag clear whenever it runs.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cli
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ax, %ss
    movl    $__stack_top, %esp
    sti
    cld
    // Zero the zeroed data.
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb
    // Give back the memory above the stack, so that the programs this one
    // starts have room (ES is the PSP's segment).
    movw    $__paragraphs, %bx
    movb    $0x4a, %ah
    int     $0x21
    calll   dos_main
    // dos_main does not return; end with its status all the same.
    movb    $0x4c, %ah
    int     $0x21

    .text

// void dos_int21(dos_regs* r) and void dos_int10(dos_regs* r)
// dos_regs: ax, bx, cx, dx, si, di, es, flags (16 bits each). The registers
// are loaded from the block, the interrupt is raised, and the block gets the
// registers and the flags that come back. ES is given back afterwards.
.macro interrupt_call name, vector
    .globl \name
\name:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %es
    movl    22(%esp), %ebp          // the block (4 words pushed + es + return)
    movw    12(%bp), %es
    movw    0(%bp), %ax
    movw    2(%bp), %bx
    movw    4(%bp), %cx
    movw    6(%bp), %dx
    movw    8(%bp), %si
    movw    10(%bp), %di
    pushw   %bp
    int     $\vector
    popw    %bp
    pushf
    popw    14(%bp)
    movw    %ax, 0(%bp)
    movw    %bx, 2(%bp)
    movw    %cx, 4(%bp)
    movw    %dx, 6(%bp)
    movw    %si, 8(%bp)
    movw    %di, 10(%bp)
    movw    %es, 12(%bp)
    popw    %es
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    cld
    retl
.endm

    interrupt_call dos_int21, 0x21
    interrupt_call dos_int10, 0x10

// u16 dos_exec(const char* program, void* parameter_block)
// INT 21h AX=4B00h. DOS does not keep SS:SP across EXEC everywhere, so they
// are kept in the code segment. Returns 0 on success, else the DOS error.
    .globl dos_exec
dos_exec:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    movl    20(%esp), %edx          // program path, DS:DX
    movl    24(%esp), %ebx          // parameter block, ES:BX
    movl    %esp, %cs:exec_esp
    movw    $0x4b00, %ax
    int     $0x21
    cli
    movw    %cs, %dx
    movw    %dx, %ss
    movl    %cs:exec_esp, %esp
    sti
    movw    %dx, %ds
    movw    %dx, %es
    cld
    jc      1f
    xorw    %ax, %ax
1:  movzwl  %ax, %eax
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl
exec_esp:
    .long   0

// The Ctrl+C / Ctrl+Break handler (INT 23h). DOS calls it on the program's
// own stack from inside a DOS call. It gives the screen back and returns
// with the carry set by a far return, which tells DOS to end the program as
// a break does.
    .globl dos_break_handler
dos_break_handler:
    pushal
    pushw   %ds
    pushw   %es
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movzwl  %sp, %esp
    cld
    calll   dos_on_break
    popw    %es
    popw    %ds
    popal
    stc
    lret

    .section .note.GNU-stack, "", @progbits
