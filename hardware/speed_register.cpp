// placeholder: being written
#include "hardware/speed_register.h"

void setport(i16) {}
i16 getport() { return 0; }
card_test_result test_card() { return {false, 0}; }
