// Turns the bytes that a terminal sends for its keys into the PC's key bytes:
// an ordinary key gives its character code, an extended key 0 and then its
// scan code, a character typed in UTF-8 its code-page-437 code.
//
// The decoder knows the common ANSI and xterm key sequences by itself (both
// with keypad transmit on and off, with or without modifiers) and learns the
// terminal's own ones with add_sequence. A sequence it does not know is dropped
// whole. Keys with Shift, Ctrl or Alt give the PC's codes for them, or
// nothing where the PC has none; only the Escape key itself gives 27. It
// works on bytes and times only, so it needs no terminal.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace host {

// PC scan codes of the extended keys.
namespace scan {
constexpr unsigned char home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79, down = 80,
                        page_down = 81, insert = 82, del = 83, f1 = 59, f10 = 68, f11 = 133, f12 = 134;
}

class key_decoder {
  public:
    // How long an Escape waits for the rest of a sequence before it counts
    // as the Escape key alone.
    static constexpr long escape_wait_ms = 25;

    // Teaches the decoder one sequence of the terminal (from terminfo) for an
    // extended key. Sequences that do not begin with Escape are ignored, so
    // that a terminal whose cursor-left is Ctrl+H keeps its Backspace.
    void add_sequence(const std::string& bytes, unsigned char scan_code);

    // One byte from the terminal, received at time now_ms (any monotonic
    // clock in milliseconds).
    void feed(unsigned char byte, long now_ms);
    void feed(const std::string& bytes, long now_ms);
    // Tells the decoder the time; a sequence still incomplete escape_wait_ms
    // after its last byte is settled (a lone Escape becomes the Escape key).
    void elapsed(long now_ms);
    // When elapsed() next has something to settle, or -1 when nothing waits.
    long deadline() const;

    // The decoded key bytes, oldest first.
    bool has_key() const { return !keys_.empty(); }
    unsigned char take_key();
    // Drops every decoded key byte (keys typed while nothing can be shown).
    void drop_keys() { keys_.clear(); }

    // True once Ctrl+C has been typed; it gives no key byte.
    bool break_typed() const { return break_typed_; }

  private:
    void ground(unsigned char byte);
    void in_escape(unsigned char byte);
    void in_utf8(unsigned char byte);
    void finish_sequence();
    // A scan code of 0 is a combination without a code: nothing.
    void extended(unsigned char scan_code);
    // A character typed with modifiers (bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
    void typed(char32_t code, int mods);
    void settle();
    bool prefix_of_learned(const std::string& bytes) const;

    std::vector<std::pair<std::string, unsigned char>> learned_;
    std::deque<unsigned char> keys_;
    std::string pending_;  // an unfinished Escape sequence or UTF-8 character
    unsigned utf8_left_ = 0;
    bool drop_utf8_ = false;  // the UTF-8 character under way came with Alt
    long last_byte_ms_ = 0;
    bool break_typed_ = false;
};

}  // namespace host
