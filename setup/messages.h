// The message catalogue: the texts of the 66 message files, loaded once.
#pragma once

#include "platform/types.h"
#include "state/program_wide.h"  // catalogue, among the program-wide variables

// Reads every message file into its slot, reporting each one that is missing.
void load_messages();
// The text of message file msgN (41 to 104, or 201), zero-terminated; an
// empty text for any other number.
const char* message(int file_number);
// The slot that holds message file msgN, or -1 for a number with no slot.
int message_slot(int file_number);
