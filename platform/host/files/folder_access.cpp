#include "platform/host/files/folder_access.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/files/message_text.h"

namespace host {
namespace {

bool has_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return data[0].effective != 0 || data[1].effective != 0;
}

constexpr int max_links = 40;  // as the kernel's own limit of links in one lookup

struct walk_state {
    bool check_links;
    int links = 0;
    std::string error;
    bool refused = false;
};

std::string owner_name(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return shown_text(pw->pw_name);
    return std::to_string(uid);
}

// The folder that path leads to from the folder start (or from the root
// folder for an absolute path), as an O_PATH descriptor; -1 with ws.error.
int walk(int start, const std::string& path, bool create, walk_state& ws) {
    int fd = path[0] == '/'      ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
             : start == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                 : ::fcntl(start, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        ws.error = "cannot open the folder " + shown_text(path) + ": " + std::strerror(errno);
        return -1;
    }
    std::string so_far = path[0] == '/' ? "" : ".";
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        so_far += "/" + name;
        auto fail = [&](const std::string& why) {
            ws.error = why;
            ::close(fd);
            return -1;
        };
        int next = ::openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            int made;
            {
                acting_as_owner as_owner(fd);
                made = ::mkdirat(fd, name.c_str(), 0777);
            }
            if (made != 0 && errno != EEXIST)
                return fail("cannot make the folder " + shown_text(so_far) + ": " + std::strerror(errno));
            next = ::openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0)
            return fail("cannot open the folder " + shown_text(so_far) + ": " + std::strerror(errno));
        struct stat st;
        if (::fstat(next, &st) != 0) {
            ::close(next);
            return fail("cannot open the folder " + shown_text(so_far) + ": " + std::strerror(errno));
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlinkat(next, "", target, sizeof target - 1);
            ::close(next);
            if (++ws.links > max_links || n <= 0)
                return fail("cannot open the folder " + shown_text(so_far) + ": " +
                            std::strerror(n <= 0 ? errno : ELOOP));
            target[n] = '\0';
            int reached = walk(fd, target, false, ws);
            if (reached < 0) {
                ::close(fd);
                return -1;
            }
            struct stat to;
            if (ws.check_links &&
                (::fstat(reached, &to) != 0 || (st.st_uid != 0 && st.st_uid != to.st_uid))) {
                ::close(reached);
                ws.refused = true;
                return fail(
                    "the symbolic link " + shown_text(so_far) + " belongs to " + owner_name(st.st_uid) +
                    " and leads to a folder of " + owner_name(to.st_uid) +
                    "; a run as root follows only links of root or of the owner of what they lead to");
            }
            ::close(fd);
            fd = reached;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::close(next);
            return fail("cannot open the folder " + shown_text(so_far) + ": " + std::strerror(ENOTDIR));
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

// The user's groups as set before acting as another user.
std::vector<gid_t> saved_groups;
int acting_depth = 0;

}  // namespace

bool privileged_run() { return ::geteuid() == 0 || has_capabilities(); }

int open_folder(const std::string& path, bool create, std::string& error, bool* refused) {
    if (refused) *refused = false;
    if (path.empty()) {
        error = "no folder given";
        return -1;
    }
    walk_state ws{privileged_run(), 0, {}, false};
    int reached = walk(AT_FDCWD, path, create, ws);
    if (reached < 0) {
        error = ws.error;
        if (refused) *refused = ws.refused;
        return -1;
    }
    int fd = ::openat(reached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) error = "cannot open the folder " + shown_text(path) + ": " + std::strerror(errno);
    ::close(reached);
    return fd;
}

int open_in(int dir, const char* name, int flags, mode_t mode) {
    static bool have_openat2 = true;
    if (have_openat2) {
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags | O_NOFOLLOW);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return static_cast<int>(fd);
        have_openat2 = false;  // an older kernel, or one that filters it out
    }
    if (std::strchr(name, '/')) {
        errno = EINVAL;  // one name only: the names on the way could be links
        return -1;
    }
    return ::openat(dir, name, flags | O_NOFOLLOW, mode);
}

namespace {

// A user's group and groups, from the user database (looked up once per
// user: a running program acts as the same owner again and again).
struct identity {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

const identity& identity_of(uid_t uid, gid_t folder_group) {
    static identity known;
    if (known.uid == uid) return known;
    known = identity{};
    known.uid = uid;
    known.gid = folder_group;
    if (const passwd* pw = ::getpwuid(uid)) {
        known.gid = pw->pw_gid;
        int count = 64;
        known.groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(pw->pw_name, known.gid, known.groups.data(), &count) < 0) {
            known.groups.resize(static_cast<std::size_t>(count));
            ::getgrouplist(pw->pw_name, known.gid, known.groups.data(), &count);
        }
        known.groups.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    }
    if (known.groups.empty()) known.groups.push_back(known.gid);
    return known;
}

}  // namespace

acting_as_owner::acting_as_owner(int dir) {
    if (acting_depth++ > 0 || !privileged_run()) return;
    struct stat st;
    if (::fstat(dir, &st) != 0 || st.st_uid == ::geteuid()) return;
    const identity& owner = identity_of(st.st_uid, st.st_gid);
    int count = ::getgroups(0, nullptr);
    saved_groups.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0) ::getgroups(count, saved_groups.data());
    ::setgroups(owner.groups.size(), owner.groups.data());
    ::setfsgid(owner.gid);
    ::setfsuid(owner.uid);
    changed_ = true;
}

acting_as_owner::~acting_as_owner() {
    --acting_depth;
    if (!changed_) return;
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
    ::setgroups(saved_groups.size(), saved_groups.data());
}

uid_t acting_user() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }

bool drop_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    unsigned long long keep = 0;
    if (::geteuid() == 0) {
        for (int cap : {CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_FSETID, CAP_SETUID,
                        CAP_SETGID})
            keep |= 1ull << cap;
    }
    for (int i = 0; i < 2; ++i) {
        const auto mask = static_cast<__u32>(keep >> (32 * i));
        data[i].effective &= mask;
        data[i].permitted &= mask;
        data[i].inheritable = 0;
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace host
