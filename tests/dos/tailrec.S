// TAILREC.COM, a tool of the DOSBox tests that stands in for the command
// interpreter: it appends its command tail (without the length byte and the
// carriage return) and CR LF to C:\TAILS.TXT.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw    $0x3d01, %ax        // open for writing
    movw    $name, %dx
    int     $0x21
    jnc     1f
    movb    $0x3c, %ah          // or create
    xorw    %cx, %cx
    int     $0x21
    jc      done
1:  movw    %ax, %bx
    movw    $0x4202, %ax        // to the end
    xorw    %cx, %cx
    xorw    %dx, %dx
    int     $0x21
    movb    $0x40, %ah
    movb    0x80, %cl
    xorb    %ch, %ch
    movw    $0x81, %dx
    int     $0x21
    movb    $0x40, %ah
    movw    $2, %cx
    movw    $crlf, %dx
    int     $0x21
    movb    $0x3e, %ah
    int     $0x21
done:
    movw    $0x4c00, %ax
    int     $0x21

name:
    .asciz  "C:\\TAILS.TXT"
crlf:
    .ascii  "\r\n"

    .section .note.GNU-stack, "", @progbits
