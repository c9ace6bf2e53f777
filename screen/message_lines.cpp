#include "screen/message_lines.h"

#include "screen/console.h"
#include "screen/line_buffer.h"

// Gathers the text line by line into line_buffer and prints each line when
// its line feed arrives. After a line feed, `skip` bytes are stepped over and
// the byte that follows is taken as it is, without the line-feed test, so with
// a skip of 1 an empty line becomes the head of the next line.
void print_message_lines(const char* text, i16 first_row, i16 column, i16 base_row, i16 row_step, i16 skip,
                         i16 line_count) {
    i16 length = 0;
    while (text[length] != 0) ++length;

    i16 i = 0;
    i16 k = 0;
    i16 n = 0;
    bool after_break = false;
    line_buffer[0] = 0;  // a text that starts with a line feed prints an empty line
    set_text_position(first_row, column);
    for (;;) {
        if (i >= length) {
            if (k > 0) output_text(line_buffer);
            return;
        }
        if (!after_break && text[i] == 10) {
            output_text(line_buffer);
            ++n;
            if (n == line_count) return;
            i = static_cast<i16>(i + skip);
            k = 0;
            set_text_position(static_cast<i16>(base_row + n * row_step), column);
            if (i >= length) return;
            after_break = true;
            continue;
        }
        after_break = false;
        if (k < line_buffer_size - 1) {  // a longer line is cut at 79 characters
            line_buffer[k] = text[i];
            line_buffer[k + 1] = 0;
        }
        ++i;
        ++k;
    }
}
