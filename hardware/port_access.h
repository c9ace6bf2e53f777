// Port and interrupt access for the card, the game port and the timer.
#pragma once

#include "platform/types.h"

u16 in_word(u16 port);
void out_word(u16 port, u16 value);
u8 in_byte(u16 port);
void out_byte(u16 port, u8 value);
void disable_interrupts();
void enable_interrupts();

constexpr u16 speed_register_port = 0x200;
constexpr u16 game_port = 0x201;
constexpr u16 timer_channel0_port = 0x40;
constexpr u16 timer_control_port = 0x43;
