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
};

// The simulated PC kept in a state file, paced by the host clock.
std::unique_ptr<port_backend> make_sim_backend(const std::filesystem::path& state_file);
// The machine's own ports; nullptr with a one-line reason when access is refused.
std::unique_ptr<port_backend> make_direct_backend(std::string& error);
// The backend that platform::port_* use from now on.
void use_port_backend(std::unique_ptr<port_backend> backend);

}  // namespace host
