// The 16 colours of the PC's text palette. Backgrounds show only 0 to 7.
#pragma once

#include "platform/types.h"

constexpr i16 black = 0;
constexpr i16 blue = 1;
constexpr i16 green = 2;
constexpr i16 cyan = 3;
constexpr i16 red = 4;
constexpr i16 magenta = 5;
constexpr i16 brown = 6;
constexpr i16 light_grey = 7;
constexpr i16 dark_grey = 8;
constexpr i16 light_blue = 9;
constexpr i16 light_green = 10;
constexpr i16 light_cyan = 11;
constexpr i16 light_red = 12;
constexpr i16 light_magenta = 13;
constexpr i16 yellow = 14;
constexpr i16 white = 15;
