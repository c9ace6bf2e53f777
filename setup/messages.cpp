// placeholder: being written
#include "setup/messages.h"

message_catalogue catalogue;
void load_messages() {}
const char* message(int) { return ""; }
int message_slot(int) { return -1; }
