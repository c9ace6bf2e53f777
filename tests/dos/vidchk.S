// VIDCHK.COM, a tool of the DOSBox tests. Each letter of its command line
// sets something, in order: "S" video mode 1 (40 columns) and the cursor
// shape 0105h, so that a program can be seen to give back a start-up mode
// other than its own; "M" mode 7 (a VGA with a monochrome monitor); "B"
// mode 2 (80 columns in black and white, as MODE BW80 does); "E" mode 3
// with 350 scan lines (a VGA's AX=1201h BL=30h first); "L" the 8-dot font in
// the current mode (50 rows on a VGA, 43 on an EGA or with "E"). Without a
// letter, "VIDCHK" prints the mode, the cursor shape, and the rows and
// character height of the BIOS data area (0040:0084 and 0040:0085, in
// decimal) as "MODE 03 CURSOR 0607 ROWS 25 FONT 16" and CR LF.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movb    0x80, %cl           // the command tail's length
    movw    $0x81, %si
    xorw    %bp, %bp            // 1 once something was set
1:  testb   %cl, %cl
    jz      2f
    lodsb
    decb    %cl
    andb    $0xdf, %al
    pushw   %cx
    pushw   %si
    call    setting
    popw    %si
    popw    %cx
    jmp     1b
2:  testw   %bp, %bp
    jnz     done
    jmp     report

// The setting of the letter in AL, if it names one (BP becomes 1).
setting:
    cmpb    $'M', %al
    je      mono
    cmpb    $'B', %al
    je      black_and_white
    cmpb    $'E', %al
    je      scan_lines_350
    cmpb    $'L', %al
    je      small_font
    cmpb    $'S', %al
    jne     3f
    movw    $0x0001, %ax
    int     $0x10
    movw    $0x0100, %ax
    movw    $0x0105, %cx
    jmp     4f
mono:
    movw    $0x0007, %ax
    jmp     4f
black_and_white:
    movw    $0x0002, %ax
    jmp     4f
scan_lines_350:
    movw    $0x1201, %ax
    movb    $0x30, %bl
    int     $0x10
    movw    $0x0003, %ax
    jmp     4f
small_font:
    movw    $0x1112, %ax
    movb    $0, %bl
4:  pushw   %bp
    int     $0x10
    popw    %bp
    movw    $1, %bp
3:  ret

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
    movw    $0x40, %ax
    movw    %ax, %es
    movw    %es:0x84, %bx       // BL rows less one, BH the character height
    pushw   %cs
    popw    %es
    movb    %bl, %al
    incb    %al
    movw    $text + 25, %di
    call    decimal
    movb    %bh, %al
    movw    $text + 33, %di
    call    decimal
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

// AL (0 to 99) as two decimal digits at DI.
decimal:
    aam
    xchgb   %al, %ah
    addw    $0x3030, %ax
    stosw
    ret

text:
    .ascii  "MODE xx CURSOR xxxx ROWS xx FONT xx\r\n"
text_end:

    .section .note.GNU-stack, "", @progbits
