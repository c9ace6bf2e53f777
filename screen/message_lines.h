// Shows the first lines of a multi-line message text, one line a row.
#pragma once

#include "platform/types.h"

void print_message_lines(const char* text, i16 first_row, i16 column, i16 base_row, i16 row_step, i16 skip,
                         i16 line_count);
