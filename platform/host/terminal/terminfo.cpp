// The terminal's capabilities from ncurses' terminfo database. Only this file
// includes term.h, whose short macros (lines, columns, clear_screen...) would
// clash with ordinary names.
#include "platform/host/terminal/terminfo.h"

#include <curses.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/host/files/folder_access.h"

namespace host {
namespace {

// The system's terminfo folders, where ncurses looks when nothing in the
// environment says otherwise (Debian's list, as infocmp -D shows it).
constexpr const char* system_terminfo_folders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// The system folder whose entry for the terminal type ncurses would read
// first, when that entry is a regular file; nothing when the first one
// found is anything else (a FIFO would hold the program in open), or there
// is none. Both spellings of an entry's folder are looked at: its first
// letter, and that letter's code in hexadecimal.
std::optional<std::string> system_entry_folder(const std::string& type) {
    if (type.empty() || type == "." || type == ".." || type.find('/') != std::string::npos) return {};
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(type[0]));
    for (const char* folder : system_terminfo_folders) {
        for (const std::string& letter : {type.substr(0, 1), std::string(hex)}) {
            struct stat st;
            if (::stat((std::string(folder) + "/" + letter + "/" + type).c_str(), &st) != 0) continue;
            if (!S_ISREG(st.st_mode)) return {};
            return std::string(folder);
        }
    }
    return {};
}

// While one lives, ncurses finds terminal descriptions in one system folder
// and then the system's own list only: the variables that would lead it
// elsewhere (TERMINFO, TERMINFO_DIRS, TERMCAP, and HOME for ~/.terminfo)
// are set aside and put back after.
class system_terminfo_only {
  public:
    explicit system_terminfo_only(const std::string& folder) {
        for (saved& s : saved_) {
            const char* value = std::getenv(s.name);
            s.had = value != nullptr;
            if (s.had) s.value = value;
        }
        std::string list;
        for (const char* f : system_terminfo_folders) list += (list.empty() ? "" : ":") + std::string(f);
        ::setenv("TERMINFO", folder.c_str(), 1);
        ::setenv("TERMINFO_DIRS", list.c_str(), 1);
        ::unsetenv("TERMCAP");
        ::unsetenv("HOME");
    }
    ~system_terminfo_only() {
        for (const saved& s : saved_) {
            if (s.had)
                ::setenv(s.name, s.value.c_str(), 1);
            else
                ::unsetenv(s.name);
        }
    }
    system_terminfo_only(const system_terminfo_only&) = delete;
    system_terminfo_only& operator=(const system_terminfo_only&) = delete;

  private:
    struct saved {
        const char* name;
        bool had = false;
        std::string value;
    };
    saved saved_[4] = {
        {"TERMINFO", false, {}}, {"TERMINFO_DIRS", false, {}}, {"TERMCAP", false, {}}, {"HOME", false, {}}};
};

// The output speed of the terminal loaded, in bits a second (0: unknown).
long terminal_baud = 0;

long baud_of(speed_t speed) {
    static constexpr struct {
        speed_t code;
        long baud;
    } speeds[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
                  {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
                  {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
                  {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                  {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& s : speeds)
        if (s.code == speed) return s.baud;
    return 0;
}

// A capability's delays ("$<5>", "$<2.5*/>": milliseconds, "*" per line
// affected, "/" mandatory) as pad characters: for each delay that pads,
// one character of nine bits per millisecond at the terminal's speed, as
// ncurses counts them; the others are left out.
std::string with_delays(const std::string& cap, bool normal_delay, long baud, char pad_byte) {
    std::string out;
    for (std::size_t i = 0; i < cap.size(); ++i) {
        if (cap.compare(i, 2, "$<") == 0) {
            std::size_t j = i + 2;
            long tenths = 0;    // of a millisecond
            int decimals = -1;  // digits after the point; -1: no point
            bool mandatory = false, digits = false;
            for (; j < cap.size(); ++j) {
                const char c = cap[j];
                if (std::isdigit(static_cast<unsigned char>(c))) {
                    digits = true;
                    if (decimals < 0)
                        tenths = tenths * 10 + (c - '0') * 10;
                    else if (decimals++ == 0)
                        tenths += c - '0';
                } else if (c == '.' && decimals < 0) {
                    decimals = 0;
                } else if (c == '/') {
                    mandatory = true;
                } else if (c != '*') {
                    break;
                }
            }
            if (j < cap.size() && cap[j] == '>' && digits) {
                if (mandatory || normal_delay)
                    out.append(static_cast<std::size_t>(tenths * baud / 90000), pad_byte);
                i = j;
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

}  // namespace

// Delays are sent only where ncurses sends them to a terminal it draws on:
// when mandatory, or when the terminal has no XON/XOFF flow control (xon) and
// runs at padding_baud_rate (pb, when it gives one) or faster. So terminals
// with flow control (vt100, the Linux console) get none.
std::string padded(const std::string& cap) {
    if (cap.find("$<") == std::string::npos) return cap;
    if (cur_term == nullptr) return with_delays(cap, false, 0, 0);
    int padding_baud = tigetnum("pb");
    if (padding_baud < 0) padding_baud = -1;  // none given: every speed pads
    const bool normal_delay = tigetflag("xon") <= 0 && padding_baud != 0 && terminal_baud >= padding_baud;
    const std::string pad_string = terminfo_string("pad");
    return with_delays(cap, normal_delay, terminal_baud, pad_string.empty() ? '\0' : pad_string[0]);
}

void terminfo_unload() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

bool terminfo_load(const char* terminal_type, int fd) {
    terminfo_unload();  // one terminal at a time
    int error = 0;
    terminal_baud = 0;
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) terminal_baud = baud_of(cfgetospeed(&t));
    // A privileged run reads the system's descriptions only: the user's
    // (TERMINFO, ~/.terminfo of a HOME in the user's folders) could send
    // root's terminal anything, or hold the start in the open of a FIFO.
    if (privileged_run()) {
        const char* type = terminal_type != nullptr ? terminal_type : std::getenv("TERM");
        const std::optional<std::string> folder = system_entry_folder(type != nullptr ? type : "");
        if (!folder) return false;
        system_terminfo_only only(*folder);
        return setupterm(type, fd, &error) == 0;
    }
    return setupterm(terminal_type, fd, &error) == 0;  // OK
}

std::string terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

bool terminfo_flag(const char* name) { return tigetflag(name) > 0; }

terminal_caps caps_from_terminfo() {
    terminal_caps caps;
    caps.cup = terminfo_string("cup");
    caps.setaf = terminfo_string("setaf");
    caps.setab = terminfo_string("setab");
    caps.bold = terminfo_string("bold");
    caps.rev = terminfo_string("rev");
    caps.smul = terminfo_string("smul");
    caps.ech = terminfo_string("ech");
    caps.el = terminfo_string("el");
    caps.sgr0 = terminfo_string("sgr0");
    caps.rmam = terminfo_string("rmam");
    caps.smam = terminfo_string("smam");
    caps.ich1 = terminfo_string("ich1");
    caps.smir = terminfo_string("smir");
    caps.rmir = terminfo_string("rmir");
    caps.smcup = terminfo_string("smcup");
    caps.rmcup = terminfo_string("rmcup");
    caps.civis = terminfo_string("civis");
    caps.cnorm = terminfo_string("cnorm");
    caps.smkx = terminfo_string("smkx");
    caps.rmkx = terminfo_string("rmkx");
    caps.clear = terminfo_string("clear");
    caps.rep = terminfo_string("rep");
    caps.smacs = terminfo_string("smacs");
    caps.rmacs = terminfo_string("rmacs");
    caps.enacs = terminfo_string("enacs");
    caps.acsc = terminfo_string("acsc");
    // Inside tmux or screen the terminal is theirs, whatever TERM says: tmux
    // repeats only ASCII characters (a run of box glyphs would show one), and
    // screen repeats nothing. A TERM of their own has no rep; an xterm TERM
    // set inside them would claim one.
    if (std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr) caps.rep.clear();
    caps.colours = tigetnum("colors");
    if (caps.colours < 0) caps.colours = 0;
    caps.auto_margins = tigetflag("am") > 0;
    caps.late_wrap = tigetflag("xenl") > 0;
    caps.bce = tigetflag("bce") > 0;
    for (std::string* cap :
         {&caps.bold, &caps.rev,  &caps.smul,  &caps.el,    &caps.sgr0,  &caps.rmam,  &caps.smam,
          &caps.ich1, &caps.smir, &caps.rmir,  &caps.smcup, &caps.rmcup, &caps.civis, &caps.cnorm,
          &caps.smkx, &caps.rmkx, &caps.clear, &caps.smacs, &caps.rmacs, &caps.enacs})
        *cap = padded(*cap);
    return caps;
}

namespace {

// The steps of a compiled capability. Each pops its operands off a stack of
// numbers and pushes its result, as the terminal library's interpreter does.
enum : unsigned char {
    op_text,       // the literal text_[value, value + length)
    op_param,      // %p1 ... %p9: push parameter `value`
    op_constant,   // %{n}, %'c'
    op_decimal,    // %d
    op_format,     // %3d, %02x...: printf with the format text_[value, value + length)
    op_char,       // %c
    op_increment,  // %i: the first two parameters count from 1
    op_add,
    op_subtract,
    op_multiply,
    op_divide,
    op_modulo,
    op_bit_and,
    op_bit_or,
    op_bit_xor,
    op_equal,
    op_less,
    op_greater,
    op_and,
    op_or,
    op_not,
    op_complement,
    op_then,  // %t: pop; when 0, go on at step `value`
    op_jump,  // %e reached from its then-part: go on at step `value`
};

// Where the interpreter goes on after a %t whose condition fails (stopping at
// an %e or a %; of the same level) or after an %e (at the %; only): the same
// scan of the text as the terminal library's, from `from`.
std::size_t skip_to(const std::string& cap, std::size_t from, bool at_else) {
    int level = 0;
    for (std::size_t i = from; i < cap.size(); ++i) {
        if (cap[i] != '%' || i + 1 >= cap.size()) continue;
        const char c = cap[++i];
        if (c == '?') {
            ++level;
        } else if (c == ';') {
            if (level == 0) return i + 1;
            --level;
        } else if (c == 'e' && level == 0 && at_else) {
            return i + 1;
        }
    }
    return cap.size();
}

constexpr int stack_depth = 20;  // as deep as the terminal library's

// Wraps as the library's int arithmetic does on every machine it runs on.
int wrapped(long long value) { return static_cast<int>(static_cast<unsigned>(value)); }

}  // namespace

param_template::param_template(const std::string& cap)
    : cap_(cap), may_delay_(cap.find('$') != std::string::npos || cap.find("%c") != std::string::npos) {
    // The token that begins at each place of the text, or -1 inside one;
    // jumps land on the first step from their place.
    std::vector<int> step_at(cap.size() + 1, -1);
    struct jump {
        std::size_t step, to;
    };
    std::vector<jump> jumps;
    bool any_parameter = false;
    auto add = [&](unsigned char op, int value = 0, int length = 0) {
        steps_.push_back({op, value, length});
    };
    auto add_text = [&](std::size_t from, std::size_t length, unsigned char op = op_text) {
        add(op, static_cast<int>(text_.size()), static_cast<int>(length));
        text_.append(cap, from, length);
    };
    for (std::size_t i = 0; i < cap.size();) {
        step_at[i] = static_cast<int>(steps_.size());
        if (cap[i] != '%') {
            const std::size_t end = std::min(cap.find('%', i), cap.size());
            add_text(i, end - i);
            i = end;
            continue;
        }
        if (i + 1 >= cap.size()) return;
        const char c = cap[i + 1];
        std::size_t next = i + 2;
        switch (c) {
            case '%':
                add_text(i, 1);
                break;
            case 'p':
                if (next >= cap.size() || cap[next] < '1' || cap[next] > '9') return;
                add(op_param, cap[next] - '1');
                any_parameter = true;
                ++next;
                break;
            case '{': {
                long long value = 0;
                for (; next < cap.size() && std::isdigit(static_cast<unsigned char>(cap[next])); ++next) {
                    value = value * 10 + (cap[next] - '0');
                    if (value > 0x7fffffff) return;
                }
                if (next >= cap.size() || cap[next] != '}') return;
                add(op_constant, static_cast<int>(value));
                ++next;
                break;
            }
            case '\'':
                if (next + 1 >= cap.size() || cap[next + 1] != '\'') return;
                add(op_constant, static_cast<unsigned char>(cap[next]));
                next += 2;
                break;
            case 'd':
                add(op_decimal);
                break;
            case 'o':
            case 'x':
            case 'X':
                add_text(i, 2, op_format);
                break;
            case 'c':
                add(op_char);
                chars_ = true;
                break;
            case 'i':
                add(op_increment);
                break;
            case '?':
            case ';':
                break;
            case 't':
                jumps.push_back({steps_.size(), skip_to(cap, next, true)});
                add(op_then);
                break;
            case 'e':
                jumps.push_back({steps_.size(), skip_to(cap, next, false)});
                add(op_jump);
                break;
            default: {
                static constexpr struct {
                    char name;
                    unsigned char op;
                } operators[] = {{'+', op_add},    {'-', op_subtract}, {'*', op_multiply},  {'/', op_divide},
                                 {'m', op_modulo}, {'&', op_bit_and},  {'|', op_bit_or},    {'^', op_bit_xor},
                                 {'=', op_equal},  {'<', op_less},     {'>', op_greater},   {'A', op_and},
                                 {'O', op_or},     {'!', op_not},      {'~', op_complement}};
                bool found = false;
                for (const auto& o : operators)
                    if (o.name == c) add(o.op), found = true;
                if (found) break;
                // A field width: %2d, %03x.
                std::size_t end = i + 1;
                while (end < cap.size() && end - i < 4 && std::isdigit(static_cast<unsigned char>(cap[end])))
                    ++end;
                if (end == i + 1 || end >= cap.size() ||
                    (cap[end] != 'd' && cap[end] != 'o' && cap[end] != 'x' && cap[end] != 'X'))
                    return;  // strings, variables, other printf forms: the library's
                add_text(i, end + 1 - i, op_format);
                next = end + 1;
            }
        }
        i = next;
    }
    step_at[cap.size()] = static_cast<int>(steps_.size());
    for (const jump& j : jumps) {
        if (step_at[j.to] < 0) return;  // into the middle of a token
        steps_[j.step].value = step_at[j.to];
    }
    // Without any %p the capability is termcap's kind, whose parameters the
    // library stacks in another order.
    compiled_ = any_parameter;
}

std::string param_template::expand(int p1, int p2) const {
    if (!compiled_) {
        if (cap_.empty()) return {};
        const char* expanded = tiparm(cap_.c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0);
        return expanded != nullptr ? expanded : std::string{};
    }
    int param[9] = {p1, p2};
    int stack[stack_depth];
    int depth = 0;
    auto push = [&](long long value) {
        if (depth < stack_depth) stack[depth++] = wrapped(value);
    };
    auto pop = [&]() -> long long { return depth > 0 ? stack[--depth] : 0; };
    std::string out;
    out.reserve(text_.size() + 16);
    for (std::size_t i = 0; i < steps_.size();) {
        const step& s = steps_[i++];
        switch (s.op) {
            case op_text:
                out.append(text_, s.value, s.length);
                break;
            case op_param:
                push(param[s.value]);
                break;
            case op_constant:
                push(s.value);
                break;
            case op_decimal:
                out += std::to_string(pop());
                break;
            case op_format: {
                char number[32];
                const int n = std::snprintf(number, sizeof number, text_.substr(s.value, s.length).c_str(),
                                            static_cast<int>(pop()));
                out.append(number, n > 0 ? std::min<std::size_t>(n, sizeof number - 1) : 0);
                break;
            }
            case op_char: {
                const int c = static_cast<int>(pop());
                out += static_cast<char>(c == 0 ? 0200 : c);  // 0 would end the string
                break;
            }
            case op_increment:
                param[0] = wrapped(param[0] + 1LL);
                param[1] = wrapped(param[1] + 1LL);
                break;
            case op_not:
                push(!pop());
                break;
            case op_complement:
                push(~pop());
                break;
            case op_then:
                if (pop() == 0) i = s.value;
                break;
            case op_jump:
                i = s.value;
                break;
            default: {
                const long long y = pop(), x = pop();
                switch (s.op) {
                    case op_add:
                        push(x + y);
                        break;
                    case op_subtract:
                        push(x - y);
                        break;
                    case op_multiply:
                        push(x * y);
                        break;
                    case op_divide:
                        push(y != 0 ? x / y : 0);
                        break;
                    case op_modulo:
                        push(y != 0 ? x % y : 0);
                        break;
                    case op_bit_and:
                        push(x & y);
                        break;
                    case op_bit_or:
                        push(x | y);
                        break;
                    case op_bit_xor:
                        push(x ^ y);
                        break;
                    case op_equal:
                        push(x == y);
                        break;
                    case op_less:
                        push(x < y);
                        break;
                    case op_greater:
                        push(x > y);
                        break;
                    case op_and:
                        push(x && y);
                        break;
                    case op_or:
                        push(x || y);
                        break;
                    default:
                        break;
                }
            }
        }
    }
    // The library's result is a C string: it ends at a character that is 0
    // once cut to a byte.
    if (chars_) {
        const std::size_t end = out.find('\0');
        if (end != std::string::npos) out.resize(end);
    }
    return out;
}

std::string with_params(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    // The few capabilities of a terminal, each compiled at its first use.
    thread_local std::vector<param_template> kept;
    const param_template* found = nullptr;
    for (const param_template& t : kept)
        if (t.source() == cap) found = &t;
    if (found == nullptr) {
        if (kept.size() >= 32) kept.erase(kept.begin());
        kept.emplace_back(cap);
        found = &kept.back();
    }
    return found->may_delay() ? padded(found->expand(p1, p2)) : found->expand(p1, p2);
}

}  // namespace host
