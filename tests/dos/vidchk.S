// VIDCHK.COM, a tool of the DOSBox tests. Each letter of its command line
// sets something, in order: "S" video mode 1 (40 columns) and the cursor
// shape 0105h, so that a program can be seen to give back a start-up mode
// other than its own; "M" mode 7 (a VGA with a monochrome monitor); "B"
// mode 2 (80 columns in black and white, as MODE BW80 does); "E" mode 3
// with 350 scan lines (a VGA's AX=1201h BL=30h first); "L" the 8-dot font in
// the current mode (50 rows on a VGA, 43 on an EGA or with "E"); "P" what a
// palette tool sets on a VGA: palette register 1 to 3Fh, DAC colour 2 to
// 10h 20h 30h, the border colour to 5 and bright backgrounds instead of
// blinking (AX=1003h BL=0); "G" page 1 as the active page, with its cursor
// at row 3, column 7 and "KX" written there; "V" the VESA text mode 108h
// (80 x 60). Without a letter, "VIDCHK" prints the mode, the cursor shape,
// and the rows and character height of the BIOS data area (0040:0084 and
// 0040:0085, in decimal) as "MODE 03 CURSOR 0607 ROWS 25 FONT 16" and CR
// LF; "X" prints that line with more: the active page, its cursor's place
// (row and column, hexadecimal), the 16-bit sum of its text memory's words
// (rows and columns of the BIOS data area), palette register 1, the border
// colour, DAC colour 2, the attribute controller's mode register (bit 3:
// blinking), the VESA mode (0000 for none) and on a VGA the 16-bit sum of
// the words of character "A" in font block 0 (plane 2), as " PAGE 00 POS
// 0300 TEXT 1A2B PAL 01 BORDER 00 DAC 2A2A2A ATC 0C VESA 0000 GLYPH 3C3C".
// "F" loads a font of the user's own for "A" (AX=1100h: stripes, as high
// as the BIOS data area's character height).
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movb    0x80, %cl           // the command tail's length
    movw    $0x81, %si
    xorw    %bp, %bp            // 1 once something was set
    movb    $0, long_report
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
    cmpb    $'X', %al
    jne     5f
    movb    $1, long_report
    ret
5:  cmpb    $'P', %al
    je      palette
    cmpb    $'G', %al
    je      page_one
    cmpb    $'V', %al
    je      vesa_text
    cmpb    $'F', %al
    je      user_font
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
    jmp     4f
palette:
    movw    $0x1000, %ax
    movw    $0x3f01, %bx
    int     $0x10
    movw    $0x1010, %ax
    movw    $0x0002, %bx
    movb    $0x10, %dh
    movw    $0x2030, %cx
    int     $0x10
    movw    $0x1001, %ax
    movb    $0x05, %bh
    int     $0x10
    movw    $0x1003, %ax
    movb    $0, %bl
    jmp     4f
page_one:
    movw    $0x0501, %ax
    int     $0x10
    movb    $0x02, %ah
    movb    $1, %bh
    movw    $0x0307, %dx
    int     $0x10
    movw    $0x0a4b, %ax        // "K" at the cursor, then "X" after it
    movb    $1, %bh
    movw    $1, %cx
    int     $0x10
    movb    $0x02, %ah
    movb    $1, %bh
    movw    $0x0308, %dx
    int     $0x10
    movw    $0x0a58, %ax
    movb    $1, %bh
    movw    $1, %cx
    int     $0x10
    movb    $0x02, %ah
    movb    $1, %bh
    movw    $0x0307, %dx
    jmp     4f
vesa_text:
    movw    $0x4f02, %ax
    movw    $0x0108, %bx
    jmp     4f
user_font:
    movw    $0x40, %ax
    movw    %ax, %es
    movb    %es:0x85, %bh       // bytes a character
    pushw   %cs
    popw    %es
    pushw   %bp
    movw    $stripes, %bp
    movw    $0x1100, %ax
    movb    $0, %bl
    movw    $1, %cx
    movw    $'A', %dx
    int     $0x10
    popw    %bp
    movw    $1, %bp
    ret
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
    movw    $basic_end - text, %cx
    movw    $text, %dx
    call    put
    cmpb    $0, long_report
    je      6f
    call    more
    movw    $extra_end - extra, %cx
    movw    $extra, %dx
    call    put
6:  movw    $2, %cx
    movw    $crlf, %dx
    call    put
done:
    movw    $0x4c00, %ax
    int     $0x21

// CX bytes from DX to standard output.
put:
    movw    $0x4000, %ax
    movw    $1, %bx
    int     $0x21
    ret

// The fields of the long report.
more:
    movw    $0x40, %ax
    movw    %ax, %es
    movb    %es:0x62, %al       // the active page
    movb    %al, %bh
    pushw   %cs
    popw    %es
    movw    $f_page, %di
    call    hex_byte
    movb    $0x03, %ah
    int     $0x10
    movw    $f_pos, %di
    movb    %dh, %al
    call    hex_byte
    movb    %dl, %al
    call    hex_byte
    // The sum of the page's text: segment B000h in mode 7, else B800h.
    movw    $0x40, %ax
    movw    %ax, %es
    movw    %es:0x4a, %ax       // columns
    movb    %es:0x84, %cl       // rows less one, 0 without an EGA BIOS
    movb    $0, %ch
    incw    %cx
    cmpw    $1, %cx
    jne     7f
    movw    $25, %cx
7:  mulw    %cx
    movw    %ax, %cx            // words
    movw    %es:0x4e, %si       // the page's offset
    movw    $0xb800, %ax
    cmpb    $7, %es:0x49
    jne     8f
    movw    $0xb000, %ax
8:  movw    %ax, %es
    xorw    %dx, %dx
9:  jcxz    10f
    addw    %es:(%si), %dx
    addw    $2, %si
    decw    %cx
    jmp     9b
10: pushw   %cs
    popw    %es
    movw    $f_text, %di
    movb    %dh, %al
    call    hex_byte
    movb    %dl, %al
    call    hex_byte
    movw    $0x1007, %ax        // palette register 1 in BH
    movw    $0x0001, %bx
    int     $0x10
    movw    $f_pal, %di
    movb    %bh, %al
    call    hex_byte
    movw    $0x1008, %ax        // the border colour in BH
    movb    $0, %bh
    int     $0x10
    movw    $f_border, %di
    movb    %bh, %al
    call    hex_byte
    movw    $0x1015, %ax        // DAC colour 2: DH red, CH green, CL blue
    movw    $0x0002, %bx
    xorw    %cx, %cx
    xorw    %dx, %dx
    int     $0x10
    movw    $f_dac, %di
    movb    %dh, %al
    call    hex_byte
    movb    %ch, %al
    call    hex_byte
    movb    %cl, %al
    call    hex_byte
    // The attribute controller's register 10h; reading the input status
    // register (the CRT controller's port of 0040:0063 plus 6: 3DAh, or
    // 3BAh in mode 7) makes its next write an index.
    movw    $0x40, %ax
    movw    %ax, %es
    movw    %es:0x63, %bx
    addw    $6, %bx
    pushw   %cs
    popw    %es
    movw    %bx, %dx
    inb     %dx, %al
    movw    $0x3c0, %dx
    movb    $0x30, %al
    outb    %al, %dx
    incw    %dx
    inb     %dx, %al
    movb    %al, %ah
    movw    %bx, %dx
    inb     %dx, %al
    movw    $0x3c0, %dx
    movb    $0x20, %al
    outb    %al, %dx
    movb    %ah, %al
    movw    $f_atc, %di
    call    hex_byte
    movw    $0x4f03, %ax        // the VESA mode in BX
    xorw    %bx, %bx
    int     $0x10
    cmpw    $0x004f, %ax
    je      11f
    xorw    %bx, %bx
11: movw    $f_vesa, %di
    movb    %bh, %al
    call    hex_byte
    movb    %bl, %al
    call    hex_byte
    // Character "A" of plane 2: plane 2 alone at A000:0000 (sequencer 2 and
    // 4, graphics controller 4, 5 and 6), then the registers of a text mode
    // (mode 7: B000h, else B800h).
    cli
    movw    $0x3c4, %dx
    movw    $0x0402, %ax
    outw    %ax, %dx
    movw    $0x0704, %ax
    outw    %ax, %dx
    movw    $0x3ce, %dx
    movw    $0x0204, %ax
    outw    %ax, %dx
    movw    $0x0005, %ax
    outw    %ax, %dx
    movw    $0x0406, %ax
    outw    %ax, %dx
    movw    $0xa000, %ax
    movw    %ax, %es
    movw    $'A' * 32, %si
    movw    $16, %cx
    xorw    %bx, %bx
12: addw    %es:(%si), %bx
    addw    $2, %si
    loop    12b
    movw    $0x3c4, %dx
    movw    $0x0302, %ax
    outw    %ax, %dx
    movw    $0x0304, %ax
    outw    %ax, %dx
    movw    $0x3ce, %dx
    movw    $0x0004, %ax
    outw    %ax, %dx
    movw    $0x1005, %ax
    outw    %ax, %dx
    movw    $0x40, %ax
    movw    %ax, %es
    movw    $0x0e06, %ax
    cmpb    $7, %es:0x49
    jne     13f
    movw    $0x0a06, %ax
13: outw    %ax, %dx
    sti
    pushw   %cs
    popw    %es
    movw    $f_glyph, %di
    movb    %bh, %al
    call    hex_byte
    movb    %bl, %al
    call    hex_byte
    ret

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
    .ascii  "MODE xx CURSOR xxxx ROWS xx FONT xx"
basic_end:
extra:
    .ascii  " PAGE "
f_page:
    .ascii  "xx POS "
f_pos:
    .ascii  "xxxx TEXT "
f_text:
    .ascii  "xxxx PAL "
f_pal:
    .ascii  "xx BORDER "
f_border:
    .ascii  "xx DAC "
f_dac:
    .ascii  "xxxxxx ATC "
f_atc:
    .ascii  "xx VESA "
f_vesa:
    .ascii  "xxxx GLYPH "
f_glyph:
    .ascii  "xxxx"
extra_end:
crlf:
    .ascii  "\r\n"
long_report:
    .byte   0
stripes:
    .byte   0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55

    .section .note.GNU-stack, "", @progbits
