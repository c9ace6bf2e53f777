// Start-up (with its checks of the processor and the memory) and the few
// routines that need exact control of the registers: the interrupt calls,
// EXEC, the critical-error handler and the break handler. The program is a
// .COM file: DOS loads it at offset 0x100 of one segment and CS = DS = ES =
// SS.
// The C++ code is GCC's 16-bit code with 32-bit offsets, so the upper half
// of ESP must be zero and the direction flag clear whenever it runs.

    .code16
    .section .text.start, "ax"
    .globl _start
// Until dos_startup_checked, every instruction is one that an 8086 runs
// (link.sh checks it), so that an older processor gets its one line instead
// of hanging. The stack that DOS gives a .COM program may lie beyond the
// memory it got, so these steps run on a small stack in the PSP's command
// tail (0x80 to 0xFF), which the programs do not read.
_start:
    cli
    movw    %cs, %ax
    movw    %ax, %ss
    movw    $0x100, %sp
    sti
    cld
    // The processor: FLAGS bits 12 to 15 cannot be cleared on an 8086 or
    // 8088 and cannot be set in real mode on a 286; a 386 can set them.
    pushf
    popw    %bx                     // the flags as they were
    movw    %bx, %ax
    andw    $0x0fff, %ax
    pushw   %ax
    popf
    pushf
    popw    %ax
    andw    $0xf000, %ax
    cmpw    $0xf000, %ax
    je      old_processor
    movw    %bx, %ax
    orw     $0x7000, %ax
    pushw   %ax
    popf
    pushf
    popw    %ax
    pushw   %bx
    popf
    testw   $0x7000, %ax
    jz      old_processor
    // The memory: the PSP's word 2 is the segment just past the block that
    // DOS gave the program; code, data, zeroed data and stack must fit in it.
    movw    %cs:2, %ax
    movw    %cs, %dx
    subw    %dx, %ax
    jb      too_little_memory
    cmpw    $__paragraphs, %ax
    jb      too_little_memory
    // Give back the memory above the stack, so that the programs this one
    // starts have room (ES is the PSP's segment).
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    $__paragraphs, %bx
    movb    $0x4a, %ah
    int     $0x21
    jc      too_little_memory
    jmp     dos_startup_checked

old_processor:
    movw    $processor_text, %dx
    jmp     refuse

// "NAME needs N KB of free memory.": the need in kilobytes, rounded up, as
// free memory before the start (what MEM shows as the largest program): the
// program's own block and the copy of the environment that DOS made for it
// from the same memory, each with its header paragraph.
too_little_memory:
    xorw    %ax, %ax
    movw    %cs:0x2c, %bx
    testw   %bx, %bx
    jz      1f
    decw    %bx
    movw    %bx, %es
    movb    %es:0, %cl
    cmpb    $'M', %cl
    je      2f
    cmpb    $'Z', %cl
    jne     1f
2:  movw    %es:3, %ax
    incw    %ax
1:  addw    $__paragraphs + 1 + 63, %ax
    movb    $6, %cl
    shrw    %cl, %ax
    movw    $memory_digits, %di
    movw    $10, %cx
3:  xorw    %dx, %dx
    divw    %cx
    addb    $'0', %dl
    decw    %di
    movb    %dl, %cs:(%di)
    testw   %ax, %ax
    jnz     3b
    movw    $memory_text, %dx
    call    print
    movw    %di, %dx
    jmp     refuse

// The text at DX on standard output, up to its "$"; then status 1.
refuse:
    call    print
    movw    $0x4c01, %ax
    int     $0x21
print:
    movw    %cs, %ax
    movw    %ax, %ds
    movb    $0x09, %ah
    int     $0x21
    ret

dos_startup_checked:
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    cli
    movw    %ax, %ss
    movl    $__stack_top, %esp
    sti
    // Zero the zeroed data.
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb
    calll   dos_main
    // dos_main does not return; end with its status all the same.
    movb    $0x4c, %ah
    int     $0x21

    .text

// The refusals' texts (their digits filled in).
    .data
processor_text:
    .ascii  KX_PROGRAM_NAME
    .ascii  " needs a 386 or later.\r\n$"
memory_text:
    .ascii  KX_PROGRAM_NAME
    .ascii  " needs $"
    .ascii  "   "
memory_digits:
    .ascii  " KB of free memory.\r\n$"

    .text

// void dos_int21(dos_regs* r)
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

// The critical-error handler (INT 24h): DOS calls it when a disk or device
// fails (a write-protected disk, an open drive door, a bad sector) instead of
// asking "Abort, Retry, Fail?" over the screen. Every error is answered
// "fail" (AL = 3), so the DOS call returns its error and the file operation
// fails as any other.
    .globl dos_critical_error_handler
dos_critical_error_handler:
    movb    $3, %al
    iret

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
