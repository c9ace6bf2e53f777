// The card's speed register at port 0x200, read and written 16 bits wide.
// A level code c is written as c XOR 7; the low four bits read back are the
// complement of the code.
#include "hardware/speed_register.h"

#include "hardware/port_access.h"

void setport(i16 level_code) {
    // No range check: whatever code is given is encoded and written, so
    // code -1 writes 0xFFF8.
    out_word(speed_register_port, static_cast<u16>(level_code ^ 7));
}

i16 getport() { return static_cast<i16>((in_word(speed_register_port) ^ 15) & 15); }

card_test_result test_card() {
    i16 remembered = getport();
    setport(1);
    i16 read_back = getport();
    // The earlier level goes back whether or not the card answered.
    setport(remembered);
    return {read_back == 1, remembered};
}
