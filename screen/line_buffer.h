// The shared scratch line and the formatted output that every screen uses.
#pragma once

#include "platform/types.h"
#include "state/program_wide.h"  // line_buffer, among the program-wide variables

// Formats into line_buffer (printf-style: %c, %d, %u, %x, %s with an optional
// width, and %%), cutting the result at 79 characters.
void format_line(const char* format, ...);
// set_text_position(row, column), format_line, output_text(line_buffer).
void print_at(i16 row, i16 column, const char* format, ...);
