// KXVALUE.COM: the loader (loader/, on hardware/) on the DOS platform.
#include "loader/kxvalue.h"

#include "platform/dos/dos.h"

extern "C" [[noreturn]] void dos_main() { dos::run(kxvalue_main, nullptr); }
