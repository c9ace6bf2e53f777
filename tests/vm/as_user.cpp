// Runs a program as the user nobody (uid and gid 65534, no supplementary
// groups), for the virtual-machine test: "as_user PROGRAM..." runs it with no
// capability at all, "as_user --rawio PROGRAM..." with CAP_SYS_RAWIO alone,
// kept across the change of user and handed on as an ambient capability.
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool rawio = argc > 1 && std::strcmp(argv[1], "--rawio") == 0;
    int first = rawio ? 2 : 1;
    if (first >= argc) {
        std::fprintf(stderr, "usage: as_user [--rawio] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    constexpr unsigned nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0) {
        std::perror("as_user: groups");
        return 126;
    }
    if (rawio && prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) {
        std::perror("as_user: PR_SET_KEEPCAPS");
        return 126;
    }
    if (setuid(nobody) != 0) {
        std::perror("as_user: setuid");
        return 126;
    }
    if (rawio) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        data[0].effective = data[0].permitted = data[0].inheritable = 1u << CAP_SYS_RAWIO;
        if (syscall(SYS_capset, &header, data) != 0 ||
            prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SYS_RAWIO, 0, 0) != 0) {
            std::perror("as_user: CAP_SYS_RAWIO");
            return 126;
        }
    }
    execvp(argv[first], argv + first);
    std::perror("as_user: exec");
    return 127;
}
