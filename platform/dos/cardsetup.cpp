// CARDSETU.COM: the setup program (setup/, on screen/ and hardware/) on the
// DOS platform.
#include "platform/dos/display.h"
#include "platform/dos/dos.h"
#include "setup/program.h"

extern "C" [[noreturn]] void dos_main() { dos::run(cardsetup_main, dos::keep_startup_display); }
