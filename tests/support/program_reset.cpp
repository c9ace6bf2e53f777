/*
 * Replaces the program's global variables with newly built objects, so their members start again
 * from their initialisers, and zeroes line_buffer in place. Values set earlier in them are lost.
 */
#include "tests/support/program_reset.h"

#include <cstring>

#include "hardware/game_port.h"
#include "hardware/speed_probe.h"
#include "loader/kxvalue.h"
#include "screen/console.h"
#include "screen/line_buffer.h"
#include "setup/joystick_test.h"
#include "setup/messages.h"
#include "setup/state.h"

void reset_program_variables() {
    state = program_state{};
    console = console_state{};
    std::memset(line_buffer, 0, sizeof line_buffer);
    catalogue = message_catalogue{};
    joystick = joystick_result{};
    probe = probe_state{};
    loader = loader_state{};
    test_screen = joystick_test_state{};
    plots = joystick_plot_state{};
}
