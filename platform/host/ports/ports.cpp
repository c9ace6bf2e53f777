// The I/O ports and the interrupt flag on Linux go to one backend: the
// simulated PC or the machine's own ports, chosen at start-up. Before one is
// chosen the ports answer as if nothing were there.
#include <memory>
#include <utility>

#include "platform/host/ports/port_backend.h"
#include "platform/platform.h"

namespace host {
namespace {
std::unique_ptr<port_backend> backend;
}
void use_port_backend(std::unique_ptr<port_backend> b) { backend = std::move(b); }
void give_up_port_access() {
    if (backend) backend->give_up_access();
}
void settle_ports() {
    if (backend) backend->settle();
}
}  // namespace host

namespace platform {

u16 port_read_word(u16 port) { return host::backend ? host::backend->read_word(port) : 0xFFFF; }
void port_write_word(u16 port, u16 value) {
    if (host::backend) host::backend->write_word(port, value);
}
u8 port_read_byte(u16 port) { return host::backend ? host::backend->read_byte(port) : 0xFF; }
void port_write_byte(u16 port, u8 value) {
    if (host::backend) host::backend->write_byte(port, value);
}
void interrupts_disable() {
    if (host::backend) host::backend->set_interrupts(false);
}
void interrupts_enable() {
    if (host::backend) host::backend->set_interrupts(true);
}

}  // namespace platform
