// A tool of the virtual machine test, run as the outside program hotoff: it
// reads the game port without asking for access, and says whether that
// worked ("ports open", exit 0) or was refused ("ports closed", exit 3).
#include <unistd.h>

#include <csignal>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace {
void refused(int) {
    const char text[] = "ports closed\n";
    (void)!write(1, text, sizeof text - 1);
    _exit(3);
}
}  // namespace

int main() {
    std::signal(SIGSEGV, refused);
#if defined(__x86_64__) || defined(__i386__)
    volatile unsigned char value = inb(0x201);
    (void)value;
#endif
    std::printf("ports open\n");
    return 0;
}
