// placeholder: being written
#include "screen/message_lines.h"

void print_message_lines(const char*, i16, i16, i16, i16, i16, i16) {}
