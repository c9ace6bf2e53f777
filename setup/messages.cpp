// The message catalogue: 66 slots of 250 bytes, filled once at start-up from
// the message files in the current directory, read in text mode. Slot s holds
// msg(41 + s) for s up to 63; slot 64 holds msg79 a second time (shown by
// nothing) and slot 65 holds msg201.
#include "setup/messages.h"

#include "platform/platform.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "setup/program.h"

namespace {

constexpr int first_numbered_file = 41;
constexpr int last_numbered_file = 104;
constexpr int second_msg79_slot = 64;
constexpr int msg201_slot = 65;
constexpr int end_of_text_byte = 255;

// The message file that fills a slot.
int slot_file(int slot) {
    if (slot == second_msg79_slot) return 79;
    if (slot == msg201_slot) return 201;
    return first_numbered_file + slot;
}

// "msg" followed by the decimal file number, zero-terminated.
void file_name(int number, char (&name)[8]) {
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < 4);
    int at = 0;
    name[at++] = 'm';
    name[at++] = 's';
    name[at++] = 'g';
    while (count > 0) name[at++] = digits[--count];
    name[at] = 0;
}

void report_missing_file() {
    platform::stdout_write("FILE ERROR\n");
    platform::stdout_write("Press any key to continue .");
    read_key();
    restore_console();
}

// Reads one file into its slot. A byte 255 ends the text like the end of the
// file. Reading stops once 249 bytes are stored: the zero fill always leaves
// a terminator inside the slot, and the rest of a longer file, however large,
// is never read.
void load_slot(int slot) {
    char name[8];
    file_name(slot_file(slot), name);
    int file = platform::file_open(name, platform::file_mode::read_text);
    if (file == platform::no_file) {
        report_missing_file();
        return;
    }
    char* text = catalogue.message_table[slot];
    int length = 0;
    while (length < message_slot_size - 1) {
        int byte = platform::file_get(file);
        if (byte < 0 || byte == end_of_text_byte) break;
        text[length++] = static_cast<char>(byte);
    }
    if (!platform::file_close(file)) {
        // A file that could not be read as far as its text goes (a disk
        // error) is reported as a missing one, and its slot stays empty.
        for (int i = 0; i < message_slot_size; ++i) text[i] = 0;
        report_missing_file();
    }
}

}  // namespace

void load_messages() {
    // The screen of the start-up mode, which the program has not changed yet:
    // setting that mode again clears it (on the PC through the video BIOS),
    // and the console's own cells are cleared with it.
    set_video_mode(-1);
    clear_screen();
    for (int slot = 0; slot < message_slots; ++slot) load_slot(slot);
}

int message_slot(int file_number) {
    if (file_number >= first_numbered_file && file_number <= last_numbered_file)
        return file_number - first_numbered_file;
    if (file_number == 201) return msg201_slot;
    return -1;
}

const char* message(int file_number) {
    int slot = message_slot(file_number);
    if (slot < 0) return "";
    return catalogue.message_table[slot];
}
