// Where the Linux platform's port accesses go: the simulated PC or the
// machine's own I/O ports.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/types.h"

namespace host {

class port_backend {
  public:
    virtual ~port_backend() = default;
    virtual u16 read_word(u16 port) = 0;
    virtual void write_word(u16 port, u16 value) = 0;
    virtual u8 read_byte(u16 port) = 0;
    virtual void write_byte(u16 port, u8 value) = 0;
    virtual void set_interrupts(bool enabled) = 0;
    // Outside programs must not inherit port access: the child that runs
    // one gives it up between fork and exec (a system call and nothing else,
    // as a child of fork may do), so that this program keeps it without the
    // capability that took it.
    virtual void give_up_access() {}
    // Before the program waits (for a key): what the backend holds back is
    // done now.
    virtual void settle() {}
};

// The machine's own ports; nullptr with a one-line reason when access is refused.
std::unique_ptr<port_backend> make_direct_backend(std::string& error);
// The backend that platform::port_* use from now on.
void use_port_backend(std::unique_ptr<port_backend> backend);
// In the child of fork that runs an outside program: the current backend
// gives up its port access.
void give_up_port_access();
// The current backend's settle().
void settle_ports();

}  // namespace host
