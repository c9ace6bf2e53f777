/*
 * Checks how host::key_decoder turns a terminal's bytes into PC key bytes, when it gives up
 * waiting and calls an Escape a key, how it reports Ctrl+C and how it takes on extra sequences.
 * Times are plain numbers in milliseconds handed to the decoder, so no test sleeps. Bytes go in
 * through feed, elapsed tells the decoder how late it is, and drain takes out the finished keys.
 * The table goes through decode, while the timing and Ctrl+C tests drive a decoder step by step.
 */
#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Empties the decoder, so a later drain of the same one returns just the keys finished since.
std::vector<int> drain(host::key_decoder& decoder) {
    std::vector<int> out;
    while (decoder.has_key()) out.push_back(decoder.take_key());
    return out;
}

// Feeds the bytes at once, then lets the Escape wait run out.
std::vector<int> decode(const std::string& bytes, host::key_decoder decoder = {}) {
    // The decoder is a copy that brings its learned sequences along, so the caller's own stays as
    // it was. What is still open after the last byte is settled by the elapsed call: Escape and O
    // alone become {0, 24}.
    decoder.feed(bytes, 1000);
    decoder.elapsed(1000 + host::key_decoder::escape_wait_ms);
    return drain(decoder);
}

struct key_case {
    const char* what;
    std::string input;
    // A key without a character takes two entries, 0 and then its scan code, so Up is {0, 72}. An
    // empty list means that the input gives no key.
    std::vector<int> keys;
};

TEST(KeyDecoder, TerminalBytesGiveThePcKeyBytes) {
    // Some literals are split because a hex escape swallows every hex digit after it: \x1b
    // followed directly by 1 would be read as one longer number.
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
        {"Escape then a digit",
         "\x1b"
         "1",
         {27, '1'}},
        {"CSI Up", "\x1b[A", {0, 72}},
        {"SS3 Up (keypad transmit)", "\x1bOA", {0, 72}},
        {"CSI Down Right Left", "\x1b[B\x1b[C\x1b[D", {0, 80, 0, 77, 0, 75}},
        {"Ctrl+Up is Up", "\x1b[1;5A", {0, 72}},
        {"SS3 with modifier", "\x1bO5B", {0, 80}},
        {"Home End CSI", "\x1b[H\x1b[F", {0, 71, 0, 79}},
        {"Home End SS3", "\x1bOH\x1bOF", {0, 71, 0, 79}},
        {"Home End VT", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79}},
        {"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
        {"Ctrl+Delete is Delete", "\x1b[3;5~", {0, 83}},
        {"F1 to F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
        {"Shift+F1 CSI", "\x1b[1;2P", {0, 59}},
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
        {"Ctrl+Space gives nothing", std::string(1, '\0'), {}},
    };
    for (const key_case& c : cases) {
        EXPECT_EQ(decode(c.input), c.keys) << c.what;
    }
}

TEST(KeyDecoder, EscapeWaitsForTheRestOfASequence) {
    host::key_decoder decoder;
    decoder.feed(0x1b, 100);
    decoder.elapsed(100 + host::key_decoder::escape_wait_ms - 1);
    EXPECT_FALSE(decoder.has_key());
    // The deadline is a point in time, the Escape's arrival at 100 plus the wait, and becomes -1
    // once nothing is pending.
    EXPECT_EQ(decoder.deadline(), 100 + host::key_decoder::escape_wait_ms);
    decoder.feed("[A", 110);
    EXPECT_EQ(drain(decoder), (std::vector<int>{0, 72}));
    EXPECT_EQ(decoder.deadline(), -1);

    decoder.feed(0x1b, 200);
    decoder.elapsed(200 + host::key_decoder::escape_wait_ms);
    EXPECT_EQ(drain(decoder), (std::vector<int>{27}));

    // A letter long after the Escape is Escape and then the letter, not Alt.
    decoder.feed(0x1b, 300);
    // No elapsed call comes between, so feed itself has to see from its time that the Escape is
    // overdue.
    decoder.feed('x', 300 + host::key_decoder::escape_wait_ms + 5);
    EXPECT_EQ(drain(decoder), (std::vector<int>{27, 'x'}));
}

TEST(KeyDecoder, CtrlCIsTheBreakNotAKey) {
    for (const std::string input : {"\x03", "\x1b[1\x03", "\x1b\x03"}) {
        host::key_decoder decoder;
        decoder.feed(input, 0);
        // The three inputs have 1, 4 and 2 bytes, so the size in the message tells which one
        // failed.
        EXPECT_TRUE(decoder.break_typed()) << input.size();
        for (int key : drain(decoder)) EXPECT_NE(key, 3);
    }
}

TEST(KeyDecoder, LearnsTheTerminalsOwnSequences) {
    host::key_decoder decoder;
    // The second argument is a scan code, which comes out behind a 0: here {0, 59}.
    decoder.add_sequence("\x1b|", 59);
    decoder.add_sequence("\x1b[E", host::scan::home);
    decoder.add_sequence("\x08", host::scan::left);  // not an Escape sequence: Backspace stays
    EXPECT_EQ(decode("\x1b|\x1b[E\x08", decoder), (std::vector<int>{0, 59, 0, 71, 8}));
    // Not learned, the same bytes are Escape and a bar, and an unknown key.
    EXPECT_EQ(decode("\x1b|\x1b[E"), (std::vector<int>{27, '|'}));
}

}  // namespace
