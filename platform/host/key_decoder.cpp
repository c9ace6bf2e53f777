// The terminal's key bytes to the PC's key bytes.
#include "platform/host/key_decoder.h"

#include "platform/host/cp437.h"

namespace host {
namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char ctrl_c = 3;
constexpr unsigned char enter = 13;
constexpr unsigned char backspace = 8;
constexpr unsigned char shift_tab_scan = 15;
constexpr unsigned char alt_o_scan = 24;
// A sequence longer than this is not a key; it is dropped.
constexpr std::size_t longest_sequence = 32;

// Scan codes of the letter keys, a to z, as Alt+letter gives them.
constexpr unsigned char letter_scan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a to m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n to z
};

// The keys of "Escape [ number ~": the VT220 editing keys and function keys.
struct numbered_key {
    int number;
    unsigned char scan_code;
};
constexpr numbered_key numbered_keys[] = {
    {1, scan::home}, {2, scan::insert},  {3, scan::del},
    {4, scan::end},  {5, scan::page_up}, {6, scan::page_down},
    {7, scan::home}, {8, scan::end},     {11, 59},
    {12, 60},        {13, 61},           {14, 62},
    {15, 63},        {17, 64},           {18, 65},
    {19, 66},        {20, 67},           {21, 68},
    {23, scan::f11}, {24, scan::f12},
};

// The keys named by the last byte of "Escape [ ... x" and "Escape O ... x".
struct final_key {
    char final;
    unsigned char scan_code;
};
constexpr final_key cursor_keys[] = {
    {'A', scan::up},  {'B', scan::down}, {'C', scan::right}, {'D', scan::left}, {'H', scan::home},
    {'F', scan::end}, {'P', 59},         {'Q', 60},          {'R', 61},         {'S', 62},
    {'a', scan::up},  {'b', scan::down}, {'c', scan::right}, {'d', scan::left}, {'Z', shift_tab_scan},
};

// The numeric keypad in application mode, "Escape O x": the character that
// the key carries.
struct keypad_key {
    char final;
    unsigned char code;
};
constexpr keypad_key keypad_keys[] = {
    {'M', enter}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'},   {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'},   {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='},
};

bool is_letter(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
bool is_parameter(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }

// The leading number of a parameter string ("3;5" gives 3), or -1.
int first_number(const std::string& params) {
    int value = -1;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        value = (value < 0 ? 0 : value * 10) + (c - '0');
        if (value > 1000) return -1;
    }
    return value;
}

}  // namespace

void key_decoder::add_sequence(const std::string& bytes, unsigned char scan_code) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != esc) return;
    learned_.emplace_back(bytes, scan_code);
}

void key_decoder::feed(const std::string& bytes, long now_ms) {
    for (char c : bytes) feed(static_cast<unsigned char>(c), now_ms);
}

void key_decoder::feed(unsigned char byte, long now_ms) {
    elapsed(now_ms);
    last_byte_ms_ = now_ms;
    if (pending_.empty()) {
        ground(byte);
    } else if (utf8_left_ > 0) {
        in_utf8(byte);
    } else {
        in_escape(byte);
    }
}

void key_decoder::elapsed(long now_ms) {
    if (!pending_.empty() && now_ms - last_byte_ms_ >= escape_wait_ms) settle();
}

long key_decoder::deadline() const { return pending_.empty() ? -1 : last_byte_ms_ + escape_wait_ms; }

unsigned char key_decoder::take_key() {
    if (keys_.empty()) return 0;
    unsigned char key = keys_.front();
    keys_.pop_front();
    return key;
}

void key_decoder::ground(unsigned char byte) {
    if (byte == esc) {
        pending_.assign(1, static_cast<char>(esc));
    } else if (byte == ctrl_c) {
        break_typed_ = true;
    } else if (byte == '\r') {
        keys_.push_back(enter);
    } else if (byte == 127 || byte == backspace) {
        keys_.push_back(backspace);
    } else if (byte == 0) {
        // Ctrl+Space: no key of its own.
    } else if (byte < 0x80) {
        keys_.push_back(byte);
    } else if (byte >= 0xc2 && byte <= 0xf4) {
        pending_.assign(1, static_cast<char>(byte));
        utf8_left_ = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
    }
    // Any other byte above 127 cannot begin a UTF-8 character: dropped.
}

void key_decoder::in_utf8(unsigned char byte) {
    if ((byte & 0xc0) != 0x80) {
        pending_.clear();
        utf8_left_ = 0;
        ground(byte);
        return;
    }
    pending_ += static_cast<char>(byte);
    if (--utf8_left_ > 0) return;
    const unsigned char lead = static_cast<unsigned char>(pending_[0]);
    char32_t ch = lead & (pending_.size() == 2 ? 0x1f : pending_.size() == 3 ? 0x0f : 0x07);
    for (std::size_t i = 1; i < pending_.size(); ++i) ch = (ch << 6) | (pending_[i] & 0x3f);
    const char32_t smallest = pending_.size() == 2 ? 0x80 : pending_.size() == 3 ? 0x800 : 0x10000;
    pending_.clear();
    if (ch < smallest || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) return;
    // Only the characters of the upper half: a typed arrow or circle is not
    // a control key.
    const int code = unicode_to_cp437(ch);
    if (code >= 128) keys_.push_back(static_cast<unsigned char>(code));
}

bool key_decoder::prefix_of_learned(const std::string& bytes) const {
    for (const auto& [sequence, scan_code] : learned_) {
        if (sequence.size() > bytes.size() && sequence.compare(0, bytes.size(), bytes) == 0) return true;
    }
    return false;
}

void key_decoder::in_escape(unsigned char byte) {
    const std::string candidate = pending_ + static_cast<char>(byte);
    for (const auto& [sequence, scan_code] : learned_) {
        if (sequence == candidate) {
            pending_.clear();
            extended(scan_code);
            return;
        }
    }
    if (prefix_of_learned(candidate)) {
        pending_ = candidate;
        return;
    }

    if (pending_.size() == 1) {
        if (byte == '[' || byte == 'O') {
            pending_ = candidate;
        } else if (is_letter(byte)) {
            pending_.clear();
            extended(letter_scan[(byte | 0x20) - 'a']);
        } else {
            // Escape, then another key before the wait was over.
            pending_.clear();
            keys_.push_back(esc);
            ground(byte);
        }
        return;
    }

    const bool csi = pending_[1] == '[';
    if (csi && pending_ == "\x1b[" && byte == '[') {
        pending_ = candidate;  // the Linux console's "Escape [ [ A" to "E"
    } else if (is_parameter(byte) && !(csi && byte == '$' && pending_.size() > 2)) {
        pending_ = candidate;
        if (pending_.size() > longest_sequence) pending_.clear();
    } else if (is_final(byte) || byte == '$') {
        pending_ = candidate;
        finish_sequence();
    } else {
        // A control byte cannot be part of a key sequence: the sequence so
        // far is dropped and the byte counts on its own (Ctrl+C still breaks).
        pending_.clear();
        ground(byte);
    }
}

void key_decoder::finish_sequence() {
    const std::string sequence = pending_;
    pending_.clear();
    const char final = sequence.back();
    const std::string params = sequence.substr(2, sequence.size() - 3);
    if (sequence.compare(0, 3, "\x1b[[") == 0) {
        if (sequence.size() == 4 && final >= 'A' && final <= 'E') extended(59 + (final - 'A'));
        return;
    }
    if (sequence[1] == '[' && (final == '~' || final == '^' || final == '$')) {
        const int number = first_number(params);
        for (const numbered_key& key : numbered_keys) {
            if (key.number == number) extended(key.scan_code);
        }
        return;
    }
    for (const final_key& key : cursor_keys) {
        if (key.final == final) {
            extended(key.scan_code);
            return;
        }
    }
    if (sequence[1] == 'O') {
        for (const keypad_key& key : keypad_keys) {
            if (key.final == final) keys_.push_back(key.code);
        }
    }
    // Anything else is a sequence for a key the PC does not have: dropped.
}

void key_decoder::extended(unsigned char scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
}

void key_decoder::settle() {
    if (pending_ == "\x1b") {
        keys_.push_back(esc);
    } else if (pending_ == "\x1bO") {
        extended(alt_o_scan);  // Alt+Shift+O, not the start of a sequence
    }
    pending_.clear();
    utf8_left_ = 0;
}

}  // namespace host
