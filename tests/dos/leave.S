// LEAVE.COM, a tool of the DOSBox tests: "LEAVE N" stays resident and keeps
// all of the largest free memory block but N KB, so that the next program
// finds N KB free (what MEM shows as free conventional memory). Ends with
// status 1, keeping nothing, when N is missing or more than is free.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    // N from the command tail, in decimal.
    movb    0x80, %cl
    xorb    %ch, %ch
    movw    $0x81, %si
    xorw    %bx, %bx            // N
    xorb    %dl, %dl            // digits seen
1:  jcxz    2f
    lodsb
    decw    %cx
    cmpb    $' ', %al
    je      1b
    subb    $'0', %al
    cmpb    $9, %al
    ja      refuse
    xorb    %ah, %ah
    xchgw   %ax, %bx
    movw    $10, %di
    mulw    %di
    addw    %ax, %bx
    incb    %dl
    jmp     1b
2:  testb   %dl, %dl
    jz      refuse
    // The block DOS gave this program runs from the PSP to PSP:2; of it,
    // N KB and the header of the free block that follows are given back.
    movw    %bx, %ax
    movb    $6, %cl
    shlw    %cl, %ax            // N KB in paragraphs
    incw    %ax
    movw    0x02, %dx
    movw    %cs, %cx
    subw    %cx, %dx
    subw    %ax, %dx
    jb      refuse
    cmpw    $(end - _start + 0x100 + 15) / 16, %dx
    jb      refuse
    movw    $0x3100, %ax
    int     $0x21
refuse:
    movw    $0x4c01, %ax
    int     $0x21
end:
    .section .note.GNU-stack, "", @progbits
