// The terminal's key bytes to the PC's key bytes.
#include "platform/host/terminal/key_decoder.h"

#include "platform/host/terminal/cp437.h"

namespace host {
namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char ctrl_c = 3;
constexpr unsigned char enter = 13;
constexpr unsigned char backspace = 8;
constexpr unsigned char shift_tab_scan = 15;
constexpr unsigned char alt_o_scan = 24;
constexpr unsigned char alt_1_scan = 120;  // Alt+1 ... Alt+9, Alt+0: 120 ... 129
constexpr unsigned char alt_minus_scan = 130;
constexpr unsigned char alt_equals_scan = 131;

// The modifiers of a key as xterm numbers them in its sequences ("Escape [ 1
// ; m A" with m - 1 the sum of these).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;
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

// The PC's codes for an extended key with modifiers, by the base key's scan
// code: Shift, Ctrl and Alt with a function key, Ctrl with some editing keys.
struct modified_key {
    unsigned char scan_code, with_shift, with_ctrl, with_alt;  // 0: none
};
constexpr modified_key modified_keys[] = {
    {59, 84, 94, 104},
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {scan::f11, 135, 137, 139},
    {scan::f12, 136, 138, 140},
    {scan::left, scan::left, 115, 0},
    {scan::right, scan::right, 116, 0},
    {scan::end, scan::end, 117, 0},
    {scan::page_down, scan::page_down, 118, 0},
    {scan::home, scan::home, 119, 0},
    {scan::page_up, scan::page_up, 132, 0},
    {shift_tab_scan, shift_tab_scan, 0, 0},
};

// The scan code an extended key has with the modifiers (xterm's bits), or 0
// when the PC has no code for the combination. Shift alone keeps the plain
// key; Shift with Ctrl or Alt counts as Ctrl or Alt; Ctrl with Alt has none.
unsigned char with_modifiers(unsigned char scan_code, int mods) {
    if (mods & mod_meta) mods = (mods & ~mod_meta) | mod_alt;
    const bool alt = mods & mod_alt, ctrl = mods & mod_ctrl, shift = mods & mod_shift;
    if (!alt && !ctrl && !shift) return scan_code;
    if (alt && ctrl) return 0;
    for (const modified_key& key : modified_keys) {
        if (key.scan_code != scan_code) continue;
        return alt ? key.with_alt : ctrl ? key.with_ctrl : key.with_shift;
    }
    return alt || ctrl ? 0 : scan_code;
}

bool is_letter(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
bool is_parameter(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }

// The numbers of a parameter string separated by ';' ("1;5" gives 1 and 5),
// -1 for an empty or unreadable one; at most three are read.
struct numbers {
    int value[3] = {-1, -1, -1};
    int count = 0;
};
numbers parameters(const std::string& params) {
    numbers out;
    if (params.empty()) return out;
    out.count = 1;
    for (char c : params) {
        if (c == ';') {
            if (++out.count > 3) return numbers{};
        } else if (c >= '0' && c <= '9') {
            int& v = out.value[out.count - 1];
            v = (v < 0 ? 0 : v * 10) + (c - '0');
            if (v > 0x10ffff) return numbers{};
        } else {
            return numbers{};
        }
    }
    return out;
}

// xterm's modifier parameter (1 + the modifier bits) as the bits; -1 when it
// is not one.
int modifier_bits(int parameter) {
    if (parameter < 0) return 0;
    if (parameter < 1 || parameter > 16) return -1;
    return parameter - 1;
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
        drop_utf8_ = false;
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
    const bool with_alt = drop_utf8_;
    drop_utf8_ = false;
    if (with_alt) return;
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
        } else if (byte == esc) {
            // Escape twice: the first was the Escape key.
            keys_.push_back(esc);
            pending_.assign(1, static_cast<char>(esc));
        } else {
            // Escape and a key at once: that key with Alt.
            pending_.clear();
            if (byte == ctrl_c) {
                break_typed_ = true;
            } else if (byte >= 0xc2 && byte <= 0xf4) {
                ground(byte);
                drop_utf8_ = true;  // Alt with a character the PC has no code for
            } else if (byte < 0x80) {
                typed(byte, mod_alt);
            }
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
    const bool csi = sequence[1] == '[';
    if (sequence.compare(0, 3, "\x1b[[") == 0) {
        if (sequence.size() == 4 && final >= 'A' && final <= 'E') extended(59 + (final - 'A'));
        return;
    }
    const numbers p = parameters(sequence.substr(2, sequence.size() - 3));
    if (csi && (final == '~' || final == '^' || final == '$' || final == '@')) {
        // xterm's "Escape [ 27 ; m ; code ~" for a key with modifiers.
        if (p.value[0] == 27 && p.count == 3) {
            const int mods = modifier_bits(p.value[1]);
            if (mods >= 0) typed(static_cast<char32_t>(p.value[2]), mods);
            return;
        }
        int mods = modifier_bits(p.count >= 2 ? p.value[1] : -1);
        // rxvt marks the modifiers by the last byte.
        if (final == '^') mods |= mod_ctrl;
        if (final == '$') mods |= mod_shift;
        if (final == '@') mods |= mod_ctrl | mod_shift;
        if (mods < 0 || p.count > 2) return;
        for (const numbered_key& key : numbered_keys) {
            if (key.number == p.value[0]) extended(with_modifiers(key.scan_code, mods));
        }
        return;
    }
    if (csi && final == 'u') {
        // "Escape [ code ; m u", the form of some terminals for keys with
        // modifiers.
        const int mods = modifier_bits(p.count >= 2 ? p.value[1] : -1);
        if (mods >= 0 && p.count <= 2 && p.value[0] >= 0) typed(static_cast<char32_t>(p.value[0]), mods);
        return;
    }
    // "Escape [ 1 ; m A", and the older "Escape O m A". Another first number
    // is no key: "Escape [ row ; column R" is the terminal's cursor report.
    int mods = csi ? modifier_bits(p.count >= 2 ? p.value[1] : -1) : modifier_bits(p.value[0]);
    if (mods < 0 || p.count > 2 || (!csi && p.count > 1)) return;
    if (csi && p.count == 2 && p.value[0] != 1 && p.value[0] != -1) return;
    for (const final_key& key : cursor_keys) {
        if (key.final != final) continue;
        // rxvt: "Escape [ a" is Shift+Up, "Escape O a" Ctrl+Up.
        if (final >= 'a' && final <= 'd') mods |= csi ? mod_shift : mod_ctrl;
        extended(with_modifiers(key.scan_code, mods));
        return;
    }
    if (!csi && mods == 0) {
        for (const keypad_key& key : keypad_keys) {
            if (key.final == final) keys_.push_back(key.code);
        }
    }
    // Anything else is a sequence for a key the PC does not have: dropped.
}

void key_decoder::typed(char32_t code, int mods) {
    if (mods & mod_meta) mods = (mods & ~mod_meta) | mod_alt;
    const bool alt = mods & mod_alt, ctrl = mods & mod_ctrl, shift = mods & mod_shift;
    if (alt && ctrl) return;
    const bool letter = code < 0x80 && is_letter(static_cast<unsigned char>(code));
    if (alt) {
        if (letter) {
            extended(letter_scan[(code | 0x20) - 'a']);
        } else if (code >= '1' && code <= '9') {
            extended(static_cast<unsigned char>(alt_1_scan + (code - '1')));
        } else if (code == '0') {
            extended(alt_1_scan + 9);
        } else if (code == '-') {
            extended(alt_minus_scan);
        } else if (code == '=') {
            extended(alt_equals_scan);
        }
        return;  // Alt with anything else has no code
    }
    if (ctrl) {
        if (letter) {
            const unsigned char control = static_cast<unsigned char>(code & 0x1f);
            if (control == ctrl_c) {
                break_typed_ = true;
            } else {
                keys_.push_back(control);
            }
        }
        return;
    }
    if (code == '\t' && shift) {
        extended(shift_tab_scan);
    } else if (code == 127 || code == backspace) {
        keys_.push_back(backspace);
    } else if (code == esc || code == '\r' || code == '\t' || (code >= 0x20 && code < 0x7f)) {
        keys_.push_back(static_cast<unsigned char>(code));
    } else if (code >= 0x80) {
        const int cp437 = unicode_to_cp437(code);
        if (cp437 >= 128) keys_.push_back(static_cast<unsigned char>(cp437));
    }
}

void key_decoder::extended(unsigned char scan_code) {
    if (scan_code == 0 || scan_code == esc) return;  // a combination the PC has no code for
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
    drop_utf8_ = false;
}

}  // namespace host
