// placeholder: being written
#include "platform/platform.h"

int main() { return program_main(); }
