// placeholder: being written
#include "loader/kxvalue.h"

int kxvalue_main() { return 0; }
