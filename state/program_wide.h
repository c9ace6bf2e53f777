// Every program-wide variable of cardsetup, in one place: each subsystem's
// struct, in a header of its own beside this one, all inside
// program_variables, whose one instance holds them for the whole run. They
// stand below every subsystem: the console and the game port reach their own
// here, not in setup/, which uses them. The program starts with them at
// their initial values;
//   program_wide = program_variables{};
// gives every one of them its initial value again (the tests do it before
// each case). kxvalue, which shares nothing with cardsetup at run time, has
// its one variable in loader/kxvalue.h.
#pragma once

#include "state/console.h"
#include "state/game_port.h"
#include "state/joystick_test.h"
#include "state/line_buffer.h"
#include "state/messages.h"
#include "state/program.h"
#include "state/speed_probe.h"

struct program_variables {
    console_state console;
    char line_buffer[line_buffer_size] = {};
    joystick_result joystick;
    probe_state probe;
    program_state state;
    message_catalogue catalogue;
    joystick_test_state test_screen;
    joystick_plot_state plots;
};
extern program_variables program_wide;

// The names the system's code uses for them.
inline constexpr console_state& console = program_wide.console;
inline constexpr char (&line_buffer)[line_buffer_size] = program_wide.line_buffer;
inline constexpr joystick_result& joystick = program_wide.joystick;
inline constexpr probe_state& probe = program_wide.probe;
inline constexpr program_state& state = program_wide.state;
inline constexpr message_catalogue& catalogue = program_wide.catalogue;
inline constexpr joystick_test_state& test_screen = program_wide.test_screen;
inline constexpr joystick_plot_state& plots = program_wide.plots;
