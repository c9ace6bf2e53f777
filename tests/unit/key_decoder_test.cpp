#include "platform/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/table_case.h"

namespace {

std::vector<int> drain(host::key_decoder& decoder) {
    std::vector<int> out;
    while (decoder.has_key()) out.push_back(decoder.take_key());
    return out;
}

// Feeds the bytes at once, then lets the Escape wait run out.
std::vector<int> decode(const std::string& bytes, host::key_decoder decoder = {}) {
    decoder.feed(bytes, 1000);
    decoder.elapsed(1000 + host::key_decoder::escape_wait_ms);
    return drain(decoder);
}

struct key_case {
    const char* what;
    std::string input;
    std::vector<int> keys;
};

TEST(KeyDecoder, TerminalBytesGiveThePcKeyBytes) {
    const std::vector<key_case> cases = {
        {"printable", "aZ+-~", {'a', 'Z', '+', '-', '~'}},
        {"carriage return is Enter", "\r", {13}},
        {"Ctrl+J is the line feed, not Enter", "\n", {10}},
        {"DEL is Backspace", "\x7f", {8}},
        {"Ctrl+H is Backspace", "\x08", {8}},
        {"Tab", "\t", {9}},
        {"Ctrl+A and Ctrl+Z", "\x01\x1a", {1, 26}},
        {"Escape alone", "\x1b", {27}},
        {"two Escapes", "\x1b\x1b", {27, 27}},
        {"CSI Up", "\x1b[A", {0, 72}},
        {"SS3 Up (keypad transmit)", "\x1bOA", {0, 72}},
        {"CSI Down Right Left", "\x1b[B\x1b[C\x1b[D", {0, 80, 0, 77, 0, 75}},
        {"Home End CSI", "\x1b[H\x1b[F", {0, 71, 0, 79}},
        {"Home End SS3", "\x1bOH\x1bOF", {0, 71, 0, 79}},
        {"Home End VT", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79}},
        {"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
        {"F1 to F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
        {"F1 to F5 VT", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
        {"F6 to F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
        {"F11 F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
        {"Linux console F1 F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
        {"keypad plus minus enter", "\x1bOk\x1bOm\x1bOM", {'+', '-', 13}},
        {"Alt+X", "\x1bx", {0, 45}},
        {"Alt+Q Alt+P", "\x1bq\x1bp", {0, 16, 0, 25}},
        {"Alt+A Alt+L",
         "\x1b"
         "a\x1bl",
         {0, 30, 0, 38}},
        {"Alt+Z Alt+M", "\x1bz\x1bm", {0, 44, 0, 50}},
        {"Alt+Shift+Q", "\x1bQ", {0, 16}},
        {"Alt+Shift+O alone", "\x1bO", {0, 24}},
        {"e acute", "\xc3\xa9", {130}},
        {"a grave and full block", "\xc3\xa0\xe2\x96\x88", {133, 219}},
        {"euro sign has no code", "\xe2\x82\xac", {}},
        {"typed arrow is no control key", "\xe2\x86\x92", {}},
        {"overlong A", "\xc1\x81", {}},
        {"broken UTF-8 keeps the next key",
         "\xc3"
         "a",
         {'a'}},
        {"unknown CSI dropped whole", "\x1b[99~x", {'x'}},
        {"unknown final dropped whole", "\x1b[1;5Xy", {'y'}},
        {"mouse-like CSI dropped", "\x1b[<0;10;5Mz", {'z'}},
        {"unknown SS3 dropped", "\x1bOzw", {'w'}},
        {"control byte ends a sequence", "\x1b[1\r", {13}},
        {"Shift+Up is Up", "\x1b[1;2A", {0, 72}},
        {"Ctrl+Space gives nothing", std::string(1, '\0'), {}},
    };
    for (const key_case& c : cases) {
        TABLE_CASE(cases, c);
        EXPECT_EQ(decode(c.input), c.keys) << c.what;
    }
}

// The PC's codes for keys with modifiers, as xterm (and terminals like it)
// and a terminal that sends Alt as an Escape prefix give them.
TEST(KeyDecoder, KeysWithModifiersGiveThePcCodesOrNothing) {
    const std::vector<key_case> cases = {
        // Alt as an Escape prefix (xterm's metaSendsEscape, the Linux console).
        {"Alt+1",
         "\x1b"
         "1",
         {0, 120}},
        {"Alt+9 Alt+0",
         "\x1b"
         "9\x1b"
         "0",
         {0, 128, 0, 129}},
        {"Alt+-", "\x1b-", {0, 130}},
        {"Alt+=", "\x1b=", {0, 131}},
        {"Alt+punctuation gives nothing", "\x1b,\x1b.\x1b/\x1b;\x1b'\x1b ", {}},
        {"Alt+[ alone gives nothing", "\x1b[", {}},
        {"Alt+Enter Alt+Tab Alt+Backspace give nothing", "\x1b\r\x1b\t\x1b\x7f", {}},
        {"Alt+Ctrl+A gives nothing", "\x1b\x01", {}},
        {"Alt+e acute gives nothing, the next key counts", "\x1b\xc3\xa9x", {'x'}},
        // xterm's modifier parameter: 2 Shift, 3 Alt, 5 Ctrl, 7 Ctrl+Alt.
        {"Shift+F1 to F10", "\x1b[1;2P\x1b[1;2S\x1b[15;2~\x1b[21;2~", {0, 84, 0, 87, 0, 88, 0, 93}},
        {"Ctrl+F1 to F10", "\x1b[1;5P\x1b[1;5Q\x1b[17;5~\x1b[21;5~", {0, 94, 0, 95, 0, 99, 0, 103}},
        {"Alt+F1 to F10", "\x1b[1;3P\x1b[1;3R\x1b[18;3~\x1b[21;3~", {0, 104, 0, 106, 0, 110, 0, 113}},
        {"Shift Ctrl Alt + F11 F12",
         "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
         {0, 135, 0, 136, 0, 137, 0, 138, 0, 139, 0, 140}},
        {"Ctrl+Shift+F1 counts as Ctrl+F1", "\x1b[1;6P", {0, 94}},
        {"Ctrl+Alt+F1 gives nothing", "\x1b[1;7P", {}},
        {"Ctrl+Left Right", "\x1b[1;5D\x1b[1;5C", {0, 115, 0, 116}},
        {"Ctrl+End PgDn Home PgUp", "\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~", {0, 117, 0, 118, 0, 119, 0, 132}},
        {"Ctrl+Up Down Insert Delete give nothing", "\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~", {}},
        {"Alt+arrows give nothing", "\x1b[1;3A\x1b[1;3D\x1b[5;3~", {}},
        {"Shift+Tab", "\x1b[Z", {0, 15}},
        {"Shift+arrows PgUp Delete give the plain key",
         "\x1b[1;2A\x1b[1;2D\x1b[5;2~\x1b[3;2~",
         {0, 72, 0, 75, 0, 73, 0, 83}},
        {"unknown modifier parameter dropped", "\x1b[1;99A", {}},
        {"a cursor report off the first row is no key", "\x1b[2;3R\x1b[2;2Rx", {'x'}},
        // Meta (8 in the parameter's bits, 9 to 16) counts as Alt.
        {"Meta+F1 Meta+F3 Meta+F12", "\x1b[1;9P\x1b[1;9R\x1b[24;9~", {0, 104, 0, 106, 0, 140}},
        {"Meta+Shift+F1 Meta+Alt+F2", "\x1b[1;10P\x1b[1;11Q", {0, 104, 0, 105}},
        {"Meta+Ctrl+F1 Meta+Ctrl+Alt+Shift+F1 give nothing", "\x1b[1;13P\x1b[1;16P", {}},
        {"Meta+x Meta+1 in both forms", "\x1b[120;9u\x1b[27;9;49~", {0, 45, 0, 120}},
        {"Meta+Ctrl+x gives nothing", "\x1b[120;13u\x1b[27;13;120~", {}},
        {"old xterm SS3 with Ctrl", "\x1bO5B", {}},
        {"old xterm SS3 with Shift", "\x1bO2P", {0, 84}},
        // rxvt: lower-case finals and ^ $ @ for the modifiers.
        {"rxvt Shift+Up Ctrl+Left", "\x1b[a\x1bOd", {0, 72, 0, 115}},
        {"rxvt Ctrl+F1 Shift+Home", "\x1b[11^\x1b[7$", {0, 94, 0, 71}},
        // xterm's modifyOtherKeys and the "code ; modifiers u" form.
        {"modifyOtherKeys Alt+1 Ctrl+A", "\x1b[27;3;49~\x1b[27;5;97~", {0, 120, 1}},
        {"modifyOtherKeys Alt+. gives nothing", "\x1b[27;3;46~", {}},
        {"CSI u Alt+- Alt+x Shift+Tab", "\x1b[45;3u\x1b[120;3u\x1b[9;2u", {0, 130, 0, 45, 0, 15}},
        {"CSI u Escape is the Escape key", "\x1b[27u", {27}},
        {"CSI u Alt+Escape gives nothing", "\x1b[27;3u", {}},
        // Ctrl+Alt (7) and Ctrl+Alt+Shift (8) with a letter or a digit: the PC
        // has no code for them, though Alt alone has one.
        {"CSI u Ctrl+Alt+x Ctrl+Alt+1 give nothing", "\x1b[120;7u\x1b[49;7u", {}},
        {"modifyOtherKeys Ctrl+Alt+a Ctrl+Alt+Shift+A give nothing", "\x1b[27;7;97~\x1b[27;8;65~", {}},
    };
    for (const key_case& c : cases) {
        TABLE_CASE(cases, c);
        EXPECT_EQ(decode(c.input), c.keys) << c.what;
    }
}

// Whatever bytes come, only the Escape key itself gives a 27, and no
// extended key has the scan code 27.
TEST(KeyDecoder, NoCombinationGivesAnEscapeByte) {
    const std::string pieces[] = {"\x1b", "[", "O",  "1",    ";",    "3",  "5", "~", "u", "A", "P",
                                  "-",    "=", "27", "\xc3", "\xa9", "\r", "a", "^", "$", "9", "0"};
    std::mt19937 random(9);
    for (int run = 0; run < 20000; ++run) {
        std::string input;
        const int length = 2 + static_cast<int>(random() % 8);
        for (int i = 0; i < length; ++i) input += pieces[random() % std::size(pieces)];
        host::key_decoder decoder;
        // Every byte at once: no Escape in it stands alone long enough to be
        // the Escape key, except one left at the very end.
        decoder.feed(input, 1000);
        const bool ends_in_escape = input.back() == '\x1b';
        decoder.elapsed(1000 + host::key_decoder::escape_wait_ms);
        const std::vector<int> keys = drain(decoder);
        int escapes = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0 && i + 1 < keys.size()) {
                EXPECT_NE(keys[i + 1], 27) << testing::PrintToString(input);
                ++i;
            } else if (keys[i] == 27) {
                ++escapes;
            }
        }
        // Escape twice is the Escape key and the start of what follows;
        // "Escape [ 27 u" is the Escape key in the form with modifiers.
        int typed = ends_in_escape ? 1 : 0;
        for (std::size_t i = 0; i + 1 < input.size(); ++i) {
            if (input[i] == '\x1b' && input[i + 1] == '\x1b') ++typed;
            if (input.compare(i, 5, "\x1b[27u") == 0) ++typed;
        }
        EXPECT_LE(escapes, typed) << testing::PrintToString(input);
    }
}

TEST(KeyDecoder, EscapeWaitsForTheRestOfASequence) {
    host::key_decoder decoder;
    decoder.feed(0x1b, 100);
    decoder.elapsed(100 + host::key_decoder::escape_wait_ms - 1);
    EXPECT_FALSE(decoder.has_key());
    EXPECT_EQ(decoder.deadline(), 100 + host::key_decoder::escape_wait_ms);
    decoder.feed("[A", 110);
    EXPECT_EQ(drain(decoder), (std::vector<int>{0, 72}));
    EXPECT_EQ(decoder.deadline(), -1);

    decoder.feed(0x1b, 200);
    decoder.elapsed(200 + host::key_decoder::escape_wait_ms);
    EXPECT_EQ(drain(decoder), (std::vector<int>{27}));

    // A letter long after the Escape is Escape and then the letter, not Alt.
    decoder.feed(0x1b, 300);
    decoder.feed('x', 300 + host::key_decoder::escape_wait_ms + 5);
    EXPECT_EQ(drain(decoder), (std::vector<int>{27, 'x'}));
}

TEST(KeyDecoder, CtrlCIsTheBreakNotAKey) {
    for (const std::string input : {"\x03", "\x1b[1\x03", "\x1b\x03"}) {
        host::key_decoder decoder;
        decoder.feed(input, 0);
        EXPECT_TRUE(decoder.break_typed()) << input.size();
        for (int key : drain(decoder)) EXPECT_NE(key, 3);
    }
}

TEST(KeyDecoder, LearnsTheTerminalsOwnSequences) {
    host::key_decoder decoder;
    decoder.add_sequence("\x1b|", 59);
    decoder.add_sequence("\x1b[E", host::scan::home);
    decoder.add_sequence("\x08", host::scan::left);  // not an Escape sequence: Backspace stays
    EXPECT_EQ(decode("\x1b|\x1b[E\x08", decoder), (std::vector<int>{0, 59, 0, 71, 8}));
    // Not learned, the same bytes are Alt+| and an unknown key: nothing.
    EXPECT_EQ(decode("\x1b|\x1b[E"), (std::vector<int>{}));
}

}  // namespace
