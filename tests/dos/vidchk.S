// VIDCHK.COM, a tool of the DOSBox tests. "VIDCHK S" sets video mode 1 (40
// columns) and the cursor shape 0105h, so that a program can be seen to give
// back a start-up mode other than its own; "VIDCHK M" sets mode 7 (a VGA
// with a monochrome monitor); "VIDCHK" prints the mode and the cursor shape
// as "MODE 01 CURSOR 0105" and CR LF.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movb    0x80, %cl           // the command tail's length
    movw    $0x81, %si
1:  testb   %cl, %cl
    jz      report
    lodsb
    decb    %cl
    andb    $0xdf, %al
    cmpb    $'M', %al
    je      mono
    cmpb    $'S', %al
    jne     1b
    movw    $0x0001, %ax
    int     $0x10
    movw    $0x0100, %ax
    movw    $0x0105, %cx
    int     $0x10
    jmp     done
mono:
    movw    $0x0007, %ax
    int     $0x10
    jmp     done
report:
    movb    $0x0f, %ah
    int     $0x10
    movw    $text + 5, %di
    call    hex_byte
    movb    $0x03, %ah
    movb    $0, %bh
    int     $0x10
    movw    $text + 15, %di
    movb    %ch, %al
    call    hex_byte
    movb    %cl, %al
    call    hex_byte
    movw    $0x4000, %ax
    movw    $1, %bx
    movw    $text_end - text, %cx
    movw    $text, %dx
    int     $0x21
done:
    movw    $0x4c00, %ax
    int     $0x21

// AL as two hexadecimal digits at DI, DI moves on by two.
hex_byte:
    pushw   %ax
    shrb    $4, %al
    call    hex_digit
    popw    %ax
hex_digit:
    andb    $0x0f, %al
    addb    $'0', %al
    cmpb    $'9', %al
    jbe     2f
    addb    $7, %al
2:  stosb
    ret

text:
    .ascii  "MODE xx CURSOR xxxx\r\n"
text_end:

    .section .note.GNU-stack, "", @progbits
