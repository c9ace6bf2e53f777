// placeholder: being written
#include "screen/line_buffer.h"

char line_buffer[line_buffer_size];
void format_line(const char*, ...) {}
void print_at(i16, i16, const char*, ...) {}
