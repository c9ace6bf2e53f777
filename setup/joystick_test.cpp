// placeholder: being written
#include "setup/screens.h"

void joystick_test() {}
