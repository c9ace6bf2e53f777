// The texts of the 66 message files, loaded once (setup/messages).
#pragma once

constexpr int message_slots = 66;
constexpr int message_slot_size = 250;
struct message_catalogue {
    char message_table[message_slots][message_slot_size] = {};
};
