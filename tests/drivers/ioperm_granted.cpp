// The machine's ports stood in for, where a test cannot have them: preloaded
// (LD_PRELOAD) into a program run with KX_HARDWARE=direct, ioperm grants
// every request, and the port instructions that the kernel then refuses
// (SIGSEGV) are carried out here on a card at 0x200 (a 16-bit write keeps
// the low four bits, a read gives them with bit 3 flipped and the high bits
// set, as the card does). Other ports read all ones and take nothing. The
// card holds level KX_TEST_CARD_LEVEL (1 to 16; 1 when unset), or is absent
// (that word: its port reads all ones too); each 16-bit write to 0x200 is
// appended to the file KX_TEST_CARD_WRITES (as "0x%04x" lines) when set.
// The program's own SIGSEGV handler is kept for the faults that are not
// port instructions. x86-64 only.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using sigaction_call = int (*)(int, const struct sigaction*, struct sigaction*);
sigaction_call real_sigaction() {
    static auto real = reinterpret_cast<sigaction_call>(::dlsym(RTLD_NEXT, "sigaction"));
    return real;
}
// What the program asked SIGSEGV to do.
struct sigaction program_action = {};

// The low four bits the card keeps: level code XOR 7.
std::uint16_t card_register = 7;
bool card_absent = false;

void note_write(std::uint16_t value) {
    const char* path = std::getenv("KX_TEST_CARD_WRITES");
    if (!path) return;
    char line[16];
    const int n = std::snprintf(line, sizeof line, "0x%04x\n", value);
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, line, static_cast<std::size_t>(n)) != n) {
    }
    ::close(fd);
}

std::uint16_t port_in(std::uint16_t port) {
    if (port == 0x200 && !card_absent) return static_cast<std::uint16_t>(0xfff0 | ((card_register ^ 8) & 15));
    return 0xffff;
}

void port_out(std::uint16_t port, std::uint16_t value, bool word) {
    if (port != 0x200 || !word) return;
    note_write(value);
    if (!card_absent) card_register = value & 15;
}

// in and out, with the port in DX or as an immediate byte, a byte or (with
// the operand-size prefix) a word; anything else is a real fault.
void on_fault(int, siginfo_t*, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    greg_t* regs = uc->uc_mcontext.gregs;
    const auto* code = reinterpret_cast<const unsigned char*>(regs[REG_RIP]);
    int length = 0;
    bool word = false;
    if (code[0] == 0x66) {
        word = true;
        length = 1;
    }
    const unsigned char op = code[length++];
    std::uint16_t port = static_cast<std::uint16_t>(regs[REG_RDX]);
    if (op >= 0xe4 && op <= 0xe7) port = code[length++];
    const bool reading = op == 0xe4 || op == 0xe5 || op == 0xec || op == 0xed;
    const bool known = (op >= 0xe4 && op <= 0xe7) || (op >= 0xec && op <= 0xef);
    if (!known) {
        real_sigaction()(SIGSEGV, &program_action, nullptr);
        return;  // the fault again, now the program's
    }
    const bool wide = word && (op & 1);
    if (reading) {
        const std::uint16_t value = port_in(port);
        regs[REG_RAX] =
            wide ? (regs[REG_RAX] & ~0xffffLL) | value : (regs[REG_RAX] & ~0xffLL) | (value & 0xff);
    } else {
        port_out(port, static_cast<std::uint16_t>(wide ? regs[REG_RAX] & 0xffff : regs[REG_RAX] & 0xff),
                 wide);
    }
    regs[REG_RIP] += length;
}

__attribute__((constructor)) void stand_in_for_ports() {
    if (const char* level = std::getenv("KX_TEST_CARD_LEVEL")) {
        card_absent = std::string_view(level) == "absent";
        if (!card_absent) card_register = static_cast<std::uint16_t>(((std::atoi(level) - 1) ^ 7) & 15);
    }
    struct sigaction action = {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO;
    real_sigaction()(SIGSEGV, &action, nullptr);
}

}  // namespace

extern "C" int sigaction(int signal_number, const struct sigaction* action, struct sigaction* old) {
    if (signal_number != SIGSEGV) return real_sigaction()(signal_number, action, old);
    if (old) *old = program_action;
    if (action) program_action = *action;
    return 0;
}

extern "C" int ioperm(unsigned long, unsigned long, int) { return 0; }
