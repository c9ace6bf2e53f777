// The machine's own I/O ports, for running on a real PC under Linux: the card
// and the game port at 0x200-0x201 and timer channel 0 at 0x40-0x43. Linux
// grants them to root or to a process with CAP_SYS_RAWIO, on x86 only.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host/ports/port_backend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace host {

namespace {
constexpr const char* what = "KX_HARDWARE=direct: no access to I/O ports 0x200-0x201 and 0x40-0x43";
constexpr const char* needed = "run as root or with CAP_SYS_RAWIO on x86 Linux";
}  // namespace

#if defined(__x86_64__) || defined(__i386__)

namespace {

bool take_ports() { return ioperm(0x200, 2, 1) == 0 && ioperm(0x40, 4, 1) == 0; }
void give_up_ports() {
    ioperm(0x200, 2, 0);
    ioperm(0x40, 4, 0);
}

class direct_backend : public port_backend {
  public:
    ~direct_backend() override { give_up_ports(); }
    // The port bitmap would otherwise pass to the outside programs that
    // cardsetup starts (hotoff, kxhot, found on PATH).
    void give_up_access() override { give_up_ports(); }
    u16 read_word(u16 port) override { return inw(port); }
    void write_word(u16 port, u16 value) override { outw(value, port); }
    u8 read_byte(u16 port) override { return inb(port); }
    void write_byte(u16 port, u8 value) override { outb(value, port); }
    // A user program cannot turn the processor's interrupts off on Linux, so
    // timed measurements run with them on.
    void set_interrupts(bool) override {}
};

}  // namespace

std::unique_ptr<port_backend> make_direct_backend(std::string& error) {
    if (!take_ports()) {
        int e = errno;
        give_up_ports();
        // ENOSYS: a kernel built without ioperm (or a sandbox that hides it),
        // where root gets no ports either.
        error = std::string(what) + " (ioperm: " + std::strerror(e) + "); " +
                (e == ENOSYS ? std::string("this kernel has no ioperm (CONFIG_X86_IOPL_IOPERM); ") + needed +
                                   " on a kernel that has it"
                             : needed);
        return nullptr;
    }
    return std::make_unique<direct_backend>();
}

#else

std::unique_ptr<port_backend> make_direct_backend(std::string& error) {
    error = std::string(what) + " (this is not an x86 machine); " + needed;
    return nullptr;
}

#endif

}  // namespace host
