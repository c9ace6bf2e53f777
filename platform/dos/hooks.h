// Seams for the DOS test build. The executables that ship link the empty
// versions (hooks_none.cpp); the test build (hooks_test.cpp) keeps the card's
// register in a file, records the adapter's text memory at every key wait,
// raises the break that the emulator's key read does not, and raises the
// critical errors of a failing disk, which the emulator never has, and the
// lost writes of one that lies.
#pragma once

#include "platform/types.h"

namespace dos::hooks {

// True when the hook took the port access (value set for a read).
bool port_read_word(u16 port, u16& value);
bool port_write_word(u16 port, u16 value);
// Called at every blocking key wait, after the display was presented.
void key_wait();
// Called after each copy of the cells to the adapter with the number of
// cells it wrote.
void cells_written(u16 count);
// Called on a CGA right after each access to its text memory, which is to
// have been made in a retrace.
void cga_accessed();
// Called with every key byte read.
void key_read(u8 byte);
// Called when a file written by the program is about to be put in place;
// true when a disk error is to make it fail.
bool disk_error();
// Called before the bytes of a replacement file are written; true when the
// write is to report success and write nothing, as a disk that lies does.
bool write_vanishes();
// Called before each read from a file opened by path; true when a disk
// error is to make the read fail.
bool disk_error_reading(const char* path);

}  // namespace dos::hooks
