// The keyboard through DOS: the unechoed read (INT 21h AH=08h) and the key
// test (AH=0Bh). Both let DOS check for Ctrl+C and Ctrl+Break, so a break at
// a key wait reaches the break handler; they also read a redirected
// standard input.
#include "platform/dos/display.h"
#include "platform/dos/dos.h"
#include "platform/dos/hooks.h"
#include "platform/platform.h"

namespace platform {

u8 read_key() {
    dos::present();
    dos::hooks::key_wait();
    dos_regs r;
    r.ax = 0x0800;
    dos_int21(&r);
    u8 byte = static_cast<u8>(r.ax & 0xff);
    dos::hooks::key_read(byte);
    return byte;
}

bool key_waiting() {
    dos::present_if_due();
    dos_regs r;
    r.ax = 0x0b00;
    dos_int21(&r);
    return (r.ax & 0xff) != 0;
}

}  // namespace platform
