// Game controllers as gamepad sticks: SDL's virtual controllers, attached in
// this process, read through the host's controller source, the simulated game
// port and the system's own joystick code and screens.
#if KX_HAVE_SDL2

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hardware/game_port.h"
#include "platform/host/sim/gamepad_source.h"
#include "setup/program.h"
#include "state/program_wide.h"
#include "tests/unit/core_fixtures.h"
#include "tests/support/headless.h"

namespace {

// One virtual game controller with every axis and button, or a joystick
// that SDL has no mapping for; gone with the object.
class virtual_pad {
  public:
    explicit virtual_pad(const char* name = "Virtual pad")
        : virtual_pad(name, SDL_JOYSTICK_TYPE_GAMECONTROLLER) {}
    virtual_pad(const char* name, SDL_JoystickType type, int axes = SDL_CONTROLLER_AXIS_MAX,
                int buttons = SDL_CONTROLLER_BUTTON_MAX) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = static_cast<Uint16>(type);
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.name = name;
        int index = SDL_JoystickAttachVirtualEx(&d);
        if (index < 0) {
            ADD_FAILURE() << "no virtual controller: " << SDL_GetError();
            return;
        }
        id_ = SDL_JoystickGetDeviceInstanceID(index);
        joystick_ = SDL_JoystickOpen(index);
    }
    ~virtual_pad() { unplug(); }
    void axis(int a, int value) { SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(value)); }
    void button(int b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
    void unplug() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }

  private:
    SDL_JoystickID id_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class Gamepad : public ::testing::Test {
  protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        source = host::make_gamepad_source();
        ASSERT_TRUE(source);
    }
    void TearDown() override {
        headless::machine().source = nullptr;
        source.reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    sim::pad_reading read(int number, sim::pad_side side, bool expect_there = true) {
        source->poll();
        sim::pad_reading r;
        EXPECT_EQ(source->read(number, side, r), expect_there) << "controller " << number;
        return r;
    }
    std::unique_ptr<host::gamepad_source> source;
};

TEST_F(Gamepad, EachStickHasItsAxesAndTwoButtonsByPlace) {
    virtual_pad pad;
    struct row {
        sim::pad_side side;
        SDL_GameControllerAxis x, y;
        SDL_GameControllerButton button1, button2;
    };
    const row rows[] = {
        {sim::pad_side::left, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_BUTTON_A,
         SDL_CONTROLLER_BUTTON_B},
        {sim::pad_side::right, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY,
         SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.side == sim::pad_side::left ? "left" : "right");
        pad.axis(r.x, -20000);
        pad.axis(r.y, 30000);
        pad.button(r.button1, true);
        sim::pad_reading got = read(1, r.side);
        EXPECT_EQ(got.x, -20000);
        EXPECT_EQ(got.y, 30000);
        EXPECT_TRUE(got.button1_down);
        EXPECT_FALSE(got.button2_down);
        pad.button(r.button1, false);
        pad.button(r.button2, true);
        got = read(1, r.side);
        EXPECT_FALSE(got.button1_down);
        EXPECT_TRUE(got.button2_down);
        pad.button(r.button2, false);
        pad.axis(r.x, 0);
        pad.axis(r.y, 0);
    }
    // The other stick's buttons and the shoulder buttons do not count.
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    pad.button(SDL_CONTROLLER_BUTTON_X, true);
    sim::pad_reading left = read(1, sim::pad_side::left);
    EXPECT_FALSE(left.button1_down || left.button2_down);
}

TEST_F(Gamepad, ControllersAreNumberedFromOneAndAnUnpluggedOneKeepsItsNumberFree) {
    read(1, sim::pad_side::left, false);
    EXPECT_TRUE(source->controllers().empty());
    auto first = std::make_unique<virtual_pad>("First pad");
    auto second = std::make_unique<virtual_pad>("Second pad");
    read(2, sim::pad_side::left);
    std::vector<host::gamepad_source::controller> list = source->controllers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, 1);
    EXPECT_EQ(list[0].name, "First pad");
    EXPECT_TRUE(list[0].mapped);
    EXPECT_EQ(list[1].number, 2);
    EXPECT_EQ(list[1].name, "Second pad");

    first->unplug();
    read(1, sim::pad_side::left, false);
    second->axis(SDL_CONTROLLER_AXIS_LEFTX, 1234);
    EXPECT_EQ(read(2, sim::pad_side::left).x, 1234) << "the second keeps its number";
    first = std::make_unique<virtual_pad>("First pad");
    first->axis(SDL_CONTROLLER_AXIS_LEFTX, -777);
    EXPECT_EQ(read(1, sim::pad_side::left).x, -777) << "plugged in again, it is number 1 again";
    EXPECT_EQ(read(2, sim::pad_side::left).x, 1234);
}

TEST_F(Gamepad, AJoystickWithoutAMappingGivesItsFirstAxesAndButtons) {
    virtual_pad stick("Flight stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 4);
    virtual_pad small("Two-axis stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2);
    for (int i = 0; i < 4; ++i) stick.axis(i, 1000 * (i + 1));
    stick.button(1, true);
    stick.button(2, true);
    sim::pad_reading left = read(1, sim::pad_side::left);
    sim::pad_reading right = read(1, sim::pad_side::right);
    EXPECT_EQ(left.x, 1000);
    EXPECT_EQ(left.y, 2000);
    EXPECT_FALSE(left.button1_down);
    EXPECT_TRUE(left.button2_down);
    EXPECT_EQ(right.x, 3000);
    EXPECT_EQ(right.y, 4000);
    EXPECT_TRUE(right.button1_down);
    EXPECT_FALSE(right.button2_down);
    read(2, sim::pad_side::left);
    read(2, sim::pad_side::right, false);  // it has no axes 2 and 3
    std::vector<host::gamepad_source::controller> list = source->controllers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].mapped);
    EXPECT_EQ(list[0].name, "Flight stick");
}

TEST_F(Gamepad, TheGamePortMeasuresTheControllersSticksAndShowsItsButtons) {
    headless::reset();
    headless::machine().source = source.get();
    headless::machine().state.a = {sim::stick_mode::gamepad, 0, 0, 1, sim::pad_side::left};
    headless::machine().state.b = {sim::stick_mode::gamepad, 0, 0, 1, sim::pad_side::right};
    virtual_pad pad;
    struct row {
        int left_x, left_y, right_x;
        int a_x, a_y, b_x;  // readings: 5 at one end, 40 in the middle, 80 at the other
    };
    const row rows[] = {
        {0, 0, 0, 40, 40, 40},
        {-32768, 32767, 32767, 5, 80, 80},
        {-16384, 16384, -1, 22, 60, 40},
        {1000, -1000, -32768, 41, 39, 5},
    };
    for (const row& r : rows) {
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, r.left_x);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, r.left_y);
        pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, r.right_x);
        read_joystick(joystick_axes);
        EXPECT_EQ(joystick.joy_a_x, r.a_x) << r.left_x;
        EXPECT_EQ(joystick.joy_a_y, r.a_y) << r.left_y;
        EXPECT_EQ(joystick.joy_b_x, r.b_x) << r.right_x;
        EXPECT_EQ(joystick.joy_b_y, 40);
    }
    // Buttons as sampled at the last start of the one-shots: A1 A2 B1 B2 are
    // south, east, west and north.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_Y, true);
    read_joystick(joystick_buttons);
    EXPECT_EQ(joystick.joy_a_x, 0xF0) << "not sampled yet";
    read_joystick(joystick_axes);
    read_joystick(joystick_buttons);
    EXPECT_EQ(joystick.joy_a_x, 0x60);

    // Unplugged: both sticks time out and the buttons read up.
    pad.unplug();
    read_joystick(joystick_axes);
    EXPECT_EQ(joystick.joy_a_x, 0);
    EXPECT_EQ(joystick.joy_b_y, 0);
    read_joystick(joystick_buttons);
    EXPECT_EQ(joystick.joy_a_x, 0xF0);
}

// cardsetup as a user runs it, with joystick A on a controller's left stick:
// the status screen at start-up, then stage A of the joystick test.
TEST_F(Gamepad, CardsetupShowsTheControllerOnTheStatusScreenAndInTheJoystickTest) {
    headless::reset();
    core_fixtures::write_message_files();
    headless::machine().source = source.get();
    headless::machine().state.a = {sim::stick_mode::gamepad, 0, 0, 1, sim::pad_side::left};
    virtual_pad pad;
    std::string status;
    headless::on_key_wait([&] {
        if (status.empty()) status = headless::text_at(15, 62, 7);
    });
    auto letter_at = [](int row, int col) { return headless::glyph_at(row, col) == 'A'; };
    auto a1_pressed = [] { return headless::background_at(18, 42) == 4; };
    auto a2_pressed = [] { return headless::background_at(19, 42) == 4; };
    headless::keys("\x1b");                   // the status screen
    headless::keys(std::string("\0P\r", 3));  // Down, Enter: the joystick test
    headless::idle(2);
    headless::act([&] {
        EXPECT_TRUE(letter_at(10, 48)) << headless::screen_dump();
        EXPECT_EQ(headless::text_at(17, 34, 3), " 40");
        EXPECT_EQ(headless::text_at(17, 42, 3), " 40");
        EXPECT_FALSE(a1_pressed());
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);  // right: reading 80
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 16384);  // down: reading 60
    });
    headless::idle(2);
    headless::act([&] {
        EXPECT_TRUE(letter_at(15, 68)) << headless::screen_dump();  // (80-40)/2+48, (60-40)/4+10
        EXPECT_FALSE(letter_at(10, 48));
        EXPECT_EQ(headless::text_at(17, 34, 3), " 80");
        EXPECT_EQ(headless::text_at(17, 42, 3), " 60");
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);  // left: reading 5, the maxima stay
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
    });
    headless::idle(2);
    headless::act([&] {
        EXPECT_TRUE(letter_at(15, 31)) << headless::screen_dump();  // (5-40)/2+48, truncated
        EXPECT_EQ(headless::text_at(17, 34, 3), " 80");
        EXPECT_TRUE(a1_pressed());
        EXPECT_FALSE(a2_pressed());
        pad.button(SDL_CONTROLLER_BUTTON_A, false);
        pad.button(SDL_CONTROLLER_BUTTON_B, true);
    });
    headless::idle(2);
    headless::act([&] {
        EXPECT_FALSE(a1_pressed());
        EXPECT_TRUE(a2_pressed());
    });
    headless::keys("\r\r\r\x1b");  // through the stages, then out of the menu
    cardsetup_main();
    EXPECT_EQ(status, "text 51") << "joystick A alone is connected";
    EXPECT_EQ(headless::keys_left(), 0u);
}

}  // namespace

#endif
