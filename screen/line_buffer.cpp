/*
 * Formats text in the manner of printf, without the C library, into the one shared line_buffer,
 * which each call overwrites. vformat_line walks the format and sends all output through a
 * line_writer, which cuts off what does not fit. format_line leaves the result in the buffer;
 * print_at also shows it on the console.
 */
#include "screen/line_buffer.h"

#include "screen/console.h"

namespace {

// Leaves room for the ending zero, so the store at out.length stays inside the buffer even when
// text was cut.
constexpr int max_chars = line_buffer_size - 1;

struct line_writer {
    int length = 0;
    void put(char c) {
        if (length < max_chars) line_buffer[length++] = c;
    }
    // A negative count writes nothing, so a text longer than its field is written whole.
    void pad(int count, char c) {
        for (int i = 0; i < count; ++i) put(c);
    }
};

int text_length(const char* s) {
    int n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Writes a field of the given width, right-aligned unless left is set.
void put_field(line_writer& out, const char* text, int length, int width, bool left, char pad) {
    if (!left) out.pad(width - length, pad);
    for (int i = 0; i < length; ++i) out.put(text[i]);
    // Always spaces, as zeros after a number would change its value.
    if (left) out.pad(width - length, ' ');
}

// Stores the lowest digit first and returns the count; the caller reverses them. The do loop gives
// 0 its one digit.
int unsigned_digits(u32 value, u32 base, char* digits) {
    const char* symbols = "0123456789abcdef";
    int n = 0;
    do {
        digits[n++] = symbols[value % base];
        value /= base;
    } while (value != 0);
    return n;
}

void put_number(line_writer& out, i32 value, bool is_signed, u32 base, int width, bool left, bool zero) {
    char digits[12];
    bool negative = is_signed && value < 0;
    // Negating as unsigned also holds for -2147483648, whose magnitude does not fit an i32.
    u32 magnitude = negative ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    int n = unsigned_digits(magnitude, base, digits);
    char text[13];
    int length = 0;
    if (negative) text[length++] = '-';
    while (n > 0) text[length++] = digits[--n];
    // The sign goes before the zeros: -5 with %04d writes the minus, then 5 in a field of three,
    // giving -005.
    if (zero && !left && negative) {
        out.put('-');
        put_field(out, text + 1, length - 1, width - 1, false, '0');
    } else {
        put_field(out, text, length, width, left, zero && !left ? '0' : ' ');
    }
}

void vformat_line(const char* format, __builtin_va_list args) {
    line_writer out;
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        ++p;
        bool left = false;
        bool zero = false;
        // Takes the leading zero as a flag, so %05d has width 5 with zero padding.
        for (; *p == '-' || *p == '0'; ++p) {
            if (*p == '-') left = true;
            if (*p == '0') zero = true;
        }
        int width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
        switch (*p) {
            case 'c': {
                char c = static_cast<char>(__builtin_va_arg(args, int));
                put_field(out, &c, 1, width, left, ' ');
                break;
            }
            case 'd':
            case 'i':
                put_number(out, __builtin_va_arg(args, int), true, 10, width, left, zero);
                break;
            case 'u':
                // The cast only fits the parameter type; put_number turns the value back to u32,
                // so 4294967295 prints in full.
                put_number(out, static_cast<i32>(__builtin_va_arg(args, unsigned)), false, 10, width, left,
                           zero);
                break;
            case 'x':
                put_number(out, static_cast<i32>(__builtin_va_arg(args, unsigned)), false, 16, width, left,
                           zero);
                break;
            case 's': {
                const char* s = __builtin_va_arg(args, const char*);
                if (s == nullptr) s = "";
                put_field(out, s, text_length(s), width, left, ' ');
                break;
            }
            case '%':
                out.put('%');
                break;
            case 0:
                // Steps back so that the loop's increment lands on the ending zero and not past
                // it.
                --p;  // a lone % at the end prints nothing
                break;
            // Prints the percent sign and the letter, dropping flags and width, and takes no
            // argument.
            default:
                out.put('%');
                out.put(*p);
                break;
        }
    }
    line_buffer[out.length] = 0;
}

}  // namespace

void format_line(const char* format, ...) {
    __builtin_va_list args;
    __builtin_va_start(args, format);
    vformat_line(format, args);
    __builtin_va_end(args);
}

void print_at(i16 row, i16 column, const char* format, ...) {
    // Row and column count within the text window and are clamped to it.
    set_text_position(row, column);
    __builtin_va_list args;
    __builtin_va_start(args, format);
    vformat_line(format, args);
    __builtin_va_end(args);
    output_text(line_buffer);
}
