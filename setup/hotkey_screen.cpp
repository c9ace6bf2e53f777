/*
 * Lets the user move a highlight bar over ten choices and confirm one. run_hotkey_screen draws the
 * whole layout once, then repaints single lines through draw_hotkey_line as the arrow keys move
 * state.hotkey_choice. state.hotkey_saved keeps the confirmed choice, which the marker shows.
 * Colours are console state here, so a look has to be set before a line is drawn. Enter and Escape
 * both redraw the main screen before returning.
 */
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/line_buffer.h"
#include "screen/shapes.h"
#include "setup/messages.h"
#include "setup/screen_steps.h"
#include "setup/screens.h"
#include "setup/settings.h"
#include "state/program_wide.h"

namespace {

constexpr i16 choices = 10;
// The row of each choice line, 1 to 10; rows 12 and 13 separate the groups.
constexpr i16 choice_row[choices] = {7, 8, 9, 10, 11, 14, 15, 16, 17, 18};
constexpr int first_choice_file = 57;  // choice k shows message file 56 + k
constexpr i16 bar_column = 28;
constexpr i16 bar_width = 46;
constexpr i16 text_column = 29;
constexpr i16 marker_column = 23;
constexpr u8 group_end_arrow = 26;

// Guards the choice_row[k - 1] lookups: 0 or 11 would index outside the ten rows.
bool valid_choice(i16 k) { return k >= 1 && k <= choices; }

// The text of choice k at its row, choices 5 and 10 closing their group with
// an arrow. The text is data, never a format.
void print_choice_text(i16 k) {
    const char* text = message(first_choice_file + k - 1);
    if (k % 5 == 0)
        print_at(choice_row[k - 1], text_column, "%s%c", text, group_end_arrow);
    else
        print_at(choice_row[k - 1], text_column, "%s", text);
}

void print_choice_texts() {
    for (i16 k = 1; k <= choices; ++k) print_choice_text(k);
}

// The static layout after the sub-screen backdrop.
constexpr screen_step hotkey_screen_steps[] = {
    shape_step(black, cyan, 4, 20, draw_double_frame_55x17),
    run_step(magenta, magenta, 4, 21, 219, 21),  // title band
    shape_step(cyan, cyan, 6, 22, draw_choice_block),
    shape_step(light_grey, blue, 6, 23, draw_digits_1_to_5),
    shape_step(light_grey, blue, 13, 23, draw_digits_6_to_0),
    message_step(black, magenta, 4, 25, 44),  // title
    run_step(red, cyan, 5, 32, ' ', 31),
    message_step(red, cyan, 5, 34, 99),  // subtitle
    call_step(light_green, cyan, print_choice_texts),
    lines_step(black, cyan, 21, 20, 68),  // instructions
    run_step(black, red, 22, 50, ' ', 7),
    message_step(black, red, 22, 51, 102),
    run_step(black, red, 23, 38, ' ', 5),
    message_step(black, red, 23, 39, 101),
};

// Same colours as the print_choice_texts step, so a line the bar has left matches its untouched
// neighbours.
void set_normal_look() { set_colours(light_green, cyan); }
void set_highlight_look() { set_colours(yellow, light_grey); }

}  // namespace

void draw_hotkey_screen() {
    draw_subscreen_backdrop();
    draw_steps(hotkey_screen_steps);
    // The marker over the digit of the confirmed choice; choice 10 shows 0.
    if (valid_choice(state.hotkey_saved)) {
        set_colours(yellow, red);
        // Covers the three cells draw_digits filled: choice 7 prints " 7 " at row 15, column 23.
        print_at(choice_row[state.hotkey_saved - 1], marker_column, " %d ", state.hotkey_saved % 10);
    }
}

void draw_hotkey_line(i16 choice) {
    if (!valid_choice(choice)) return;
    // Fills columns 28 to 73 with the current background first, since the text alone would colour
    // only its own cells.
    print_run(choice_row[choice - 1], bar_column, ' ', bar_width);
    print_choice_text(choice);
}

void run_hotkey_screen() {
    draw_hotkey_screen();
    set_highlight_look();
    draw_hotkey_line(state.hotkey_choice);
    for (;;) {
        u8 key = read_key();
        if (key == key_up || key == key_down) {
            // The old line is repainted before the switch changes hotkey_choice, otherwise its bar
            // would stay on screen.
            set_normal_look();
            draw_hotkey_line(state.hotkey_choice);
        }
        set_highlight_look();
        switch (key) {
            case key_enter:
                write_settings();
                back_to_main_screen();
                // Assigned after both calls, so neither is passed the new value through
                // hotkey_saved.
                state.hotkey_saved = state.hotkey_choice;
                return;
            case key_escape:
                // Drops unconfirmed moves, so the bar starts on the confirmed choice next time.
                state.hotkey_choice = state.hotkey_saved;
                back_to_main_screen();
                return;
            case key_up:
                // Wraps at the top: 1 becomes 0, then 10.
                if (--state.hotkey_choice < 1) state.hotkey_choice = choices;
                draw_hotkey_line(state.hotkey_choice);
                break;
            case key_down:
                if (++state.hotkey_choice > choices) state.hotkey_choice = 1;
                draw_hotkey_line(state.hotkey_choice);
                break;
            // A key_extended prefix byte also lands here, and the next pass reads the code after
            // it.
            default:
                break;
        }
    }
}
