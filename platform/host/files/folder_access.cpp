#include "platform/host/files/folder_access.h"

#include <acl/libacl.h>
#include <cap-ng.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/host/files/message_text.h"

namespace host {
namespace {

// Capability numbers as far as any kernel's sets go (two 32-bit words):
// libcap-ng ignores those that this kernel does not have.
constexpr unsigned cap_words_end = 64;

// Whether this process holds any effective capability, asked of the kernel;
// one that cannot tell counts as holding some.
bool has_capabilities() {
    return capng_get_caps_process() != 0 || capng_have_capabilities(CAPNG_SELECT_CAPS) != CAPNG_NONE;
}

// The effective capabilities all dropped, the permitted ones kept (to take
// them up again), and the kernel asked that none is left: false otherwise.
// saved then holds what to take up again with raise_capabilities.
bool lower_capabilities(void*& saved) {
    saved = nullptr;
    // libcap-ng's own copy of the sets is the process's from the first read
    // on: only this file changes them, and raise_capabilities puts back the
    // copy that it saves here. The kernel is asked again after the drop.
    static bool read_once = false;
    if (!read_once) {
        if (capng_get_caps_process() != 0) return false;
        read_once = true;
    }
    saved = capng_save_state();
    for (unsigned cap = 0; cap < cap_words_end; ++cap) capng_update(CAPNG_DROP, CAPNG_EFFECTIVE, cap);
    return capng_apply(CAPNG_SELECT_CAPS) == 0 && !has_capabilities();
}
void raise_capabilities(void*& saved) {
    if (!saved) return;
    capng_restore_state(&saved);  // frees it
    capng_apply(CAPNG_SELECT_CAPS);
    saved = nullptr;
}

int privileged = -1;  // not asked yet

// This process's effective user and group, asked once: the programs never
// change them.
uid_t effective_uid() {
    static const uid_t uid = ::geteuid();
    return uid;
}
gid_t effective_gid() {
    static const gid_t gid = ::getegid();
    return gid;
}

constexpr int max_links = 40;  // as the kernel's own limit of links in one lookup

std::string owner_name(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return shown_text(pw->pw_name, 40);
    return std::to_string(uid);
}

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
        // When 64 entries are too few, getgrouplist returns -1 with the needed number in count:
        // for 70 groups the list grows to 70 and is filled again.
        if (::getgrouplist(pw->pw_name, known.gid, known.groups.data(), &count) < 0) {
            known.groups.resize(static_cast<std::size_t>(count));
            ::getgrouplist(pw->pw_name, known.gid, known.groups.data(), &count);
        }
        known.groups.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    }
    // A uid missing from the database gets the folder's group as its sole group.
    if (known.groups.empty()) known.groups.push_back(known.gid);
    return known;
}

std::string acting_error;

// The file-system identity of this process switched to a user's (user,
// group and groups, with no effective capabilities) and back. Each change is
// checked: setfsuid and setfsgid give the identity before the call, so a
// second call shows whether the first one held, and the kernel is asked
// which capabilities are left. With SECBIT_NO_SETUID_FIXUP the kernel keeps
// them all over a change of setfsuid; they are dropped here whatever it does.
class fs_identity {
  public:
    fs_identity() = default;
    fs_identity(const fs_identity&) = delete;
    fs_identity& operator=(const fs_identity&) = delete;
    ~fs_identity() { back(); }

    // False, with acting_error, when a change did not take; what did take
    // is given back.
    bool switch_to(uid_t uid, gid_t folder_group) {
        // Acting as itself (root in a folder of root's that others may
        // write, such as /tmp) takes no change of identity: the run keeps
        // its own user and groups and only gives up its capabilities, which
        // needs neither CAP_SETUID nor CAP_SETGID.
        if (uid == effective_uid()) {
            switched_ = true;
            if (lower_capabilities(caps_)) return true;
            acting_error = "cannot act as its owner " + owner_name(uid) +
                           " (its capabilities could not all be dropped); nothing is done there";
            back();
            return false;
        }
        const identity& who = identity_of(uid, folder_group);
        int count = ::getgroups(0, nullptr);
        saved_.resize(static_cast<std::size_t>(count > 0 ? count : 0));
        if (count > 0) ::getgroups(count, saved_.data());
        switched_ = true;
        const char* failed = nullptr;
        const char* lacking = "CAP_SETGID";
        if (::setgroups(who.groups.size(), who.groups.data()) != 0) {
            failed = "setgroups did not take";
        } else {
            groups_ = true;
            ::setfsgid(who.gid);
            if (static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) != who.gid) {
                failed = "setfsgid did not take";
            } else {
                ::setfsuid(uid);
                lacking = "CAP_SETUID";
                if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != uid) {
                    failed = "setfsuid did not take";
                } else if (!lower_capabilities(caps_)) {
                    failed = "its capabilities could not all be dropped";
                    lacking = nullptr;
                }
            }
        }
        if (!failed) return true;
        acting_error = std::string("cannot act as its owner ") + owner_name(uid) + " (" + failed +
                       (lacking ? std::string(": the run lacks ") + lacking : std::string()) +
                       "); nothing is done there";
        back();
        return false;
    }
    void back() {
        if (!switched_) return;
        raise_capabilities(caps_);
        ::setfsuid(effective_uid());
        ::setfsgid(effective_gid());
        if (groups_) ::setgroups(saved_.size(), saved_.data());
        switched_ = groups_ = false;
    }

  private:
    std::vector<gid_t> saved_;
    void* caps_ = nullptr;
    bool switched_ = false, groups_ = false;
};

fs_identity acting_identity;
int acting_depth = 0;
bool acting_held = true;

// Whether the group gid is uid's alone: the user's own group, of the user's
// name, with no other members.
bool own_group(gid_t gid, uid_t uid) {
    // Asked again and again for the same folders' owners: the last answer
    // is kept (the user database does not change while a program runs).
    static struct {
        gid_t gid;
        uid_t uid;
        bool own;
        bool known = false;
    } last;
    if (last.known && last.gid == gid && last.uid == uid) return last.own;
    last = {gid, uid, false, true};
    const passwd* pw = ::getpwuid(uid);
    if (!pw || pw->pw_gid != gid) return false;
    const std::string user = pw->pw_name;
    const group* gr = ::getgrgid(gid);
    if (!gr || user != gr->gr_name) return false;
    for (char** member = gr->gr_mem; *member; ++member)
        if (user != *member) return false;
    return last.own = true;
}

// Whether anyone but uid and root may write the folder dir (its stat
// given), by its mode, its group or its ACL: the folder's access ACL (the
// mode's own entries where it has no other) with the mask applied, its
// owning and named groups counting as uid's when they are uid's own group.
// A folder whose ACL cannot be read counts as one that others may write.
bool others_may_write(int dir, const struct stat& folder, uid_t uid) {
    acl_t acl = ::acl_get_file(descriptor_path(dir).c_str(), ACL_TYPE_ACCESS);
    if (!acl) return true;
    bool mask_writes = true, others = false;
    acl_entry_t entry;
    for (int at = ACL_FIRST_ENTRY; ::acl_get_entry(acl, at, &entry) == 1; at = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK && ::acl_get_permset(entry, &perms) == 0)
            mask_writes = ::acl_get_perm(perms, ACL_WRITE) == 1;
    }
    for (int at = ACL_FIRST_ENTRY; !others && ::acl_get_entry(acl, at, &entry) == 1; at = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &perms) != 0) {
            others = true;
            break;
        }
        if (::acl_get_perm(perms, ACL_WRITE) != 1) continue;
        switch (tag) {
            case ACL_USER_OBJ:  // the folder's owner, told by its stat
            case ACL_MASK:
                break;
            case ACL_OTHER:
                others = true;
                break;
            case ACL_GROUP_OBJ:
                others = mask_writes && !own_group(folder.st_gid, uid);
                break;
            case ACL_USER:
            case ACL_GROUP: {
                void* qualifier = ::acl_get_qualifier(entry);
                if (!qualifier) {
                    others = true;
                    break;
                }
                if (tag == ACL_USER) {
                    const uid_t user = *static_cast<uid_t*>(qualifier);
                    others = mask_writes && user != uid && user != 0;
                } else {
                    others = mask_writes && !own_group(*static_cast<gid_t*>(qualifier), uid);
                }
                ::acl_free(qualifier);
                break;
            }
            default:
                others = true;
        }
    }
    ::acl_free(acl);
    return others;
}

// Whether nobody but uid (and root) may change the folder: it is uid's or
// root's, and no one else may write it. A sticky folder that others may
// write does not count: anyone may move in a link that another user (or
// root) made, so there a link's owner says nothing of who put it there.
bool only_changed_by(int dir, const struct stat& folder, uid_t uid) {
    return (folder.st_uid == uid || folder.st_uid == 0) && !others_may_write(dir, folder, uid);
}

// Whom a privileged run acts as in the folder dir (its stat given): its
// owner, when that is another user or when others may change the folder;
// false when the run acts as itself there (a folder of its own that only it
// may change). In a sticky folder that others may write, a file name there
// (name, when given) that belongs to another user is that user's business.
bool owner_to_act_as(int dir, const struct stat& folder, const char* name, uid_t& uid, gid_t& gid) {
    uid = folder.st_uid;
    gid = folder.st_gid;
    struct stat file;
    if (name && (folder.st_mode & S_ISVTX) && (folder.st_mode & 022) &&
        ::fstatat(dir, name, &file, AT_SYMLINK_NOFOLLOW) == 0 && file.st_uid != uid) {
        uid = file.st_uid;
        gid = file.st_gid;
    }
    return uid != effective_uid() || others_may_write(dir, folder, uid);
}

// The names of a path with "." and empty names gone and each ".." taking
// back the name before it; a ".." that has nothing to take back stays at the
// front. Reversed, the next name last.
void add_names(const std::string& path, std::vector<std::string>& pending) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == ".." && !names.empty() && names.back() != "..")
            names.pop_back();
        else
            names.push_back(std::move(name));
    }
    // What was pending has no ".." at its front (a name before one is taken
    // back at once), so the two join as they are.
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

// A folder reached on the way: its descriptor (O_PATH) and its path as shown.
struct step {
    int fd;
    std::string shown;
};

// A link being followed: its owner, its path as shown, and how many names
// were left after it (when the walk is back to that many, its target is
// reached).
struct followed_link {
    uid_t owner;
    gid_t group;
    std::string shown;
    std::size_t rest;
};

struct walker {
    explicit walker(bool check) : check_links(check) {}
    bool check_links;
    std::string error;
    bool refused = false;
    std::vector<step> steps;
    std::vector<std::string> pending;
    std::vector<followed_link> links;

    ~walker() {
        for (step& s : steps) ::close(s.fd);
    }
    int fail(const std::string& why, bool refuse = false) {
        error = why;
        refused = refuse;
        return -1;
    }
    int top() const { return steps.back().fd; }
    std::string where(const std::string& name) const {
        const std::string& shown = steps.back().shown;
        return (shown.empty() || shown.back() != '/' ? shown + "/" : shown) + name;
    }
    // The user whose rights the lookups are made with now: the owner of the
    // innermost link of a user's being followed, else none (-1).
    const followed_link* lookup_user() const {
        for (auto l = links.rbegin(); l != links.rend(); ++l)
            if (l->owner != 0) return &*l;
        return nullptr;
    }
    // Takes the rights that a lookup in the folder reached is made with:
    // those of the owner of the innermost user's link being followed, else
    // those of the folder's owner where the run acts as that owner (see
    // owner_to_act_as), else the run's own. False, with the reason, when the
    // change does not take.
    bool take_rights(fs_identity& identity) {
        if (!check_links) return true;
        uid_t uid;
        gid_t gid;
        if (const followed_link* as = lookup_user()) {
            if (identity.switch_to(as->owner, as->group)) return true;
            fail("cannot follow the symbolic link " + as->shown + ": " + acting_error, true);
            return false;
        }
        struct stat folder;
        if (::fstat(top(), &folder) != 0) {
            fail("cannot open the folder " + shown_text(steps.back().shown) + ": " + std::strerror(errno));
            return false;
        }
        if (!owner_to_act_as(top(), folder, nullptr, uid, gid) || identity.switch_to(uid, gid)) return true;
        fail(shown_text(steps.back().shown) + ": " + acting_error, true);
        return false;
    }
    // The name in the folder reached, as an O_PATH descriptor of the folder
    // (is_folder set) or of whatever else is there, a link included. A
    // missing folder is made (with create) only by its name in the folder
    // reached, as its owner: in a privileged run, never on the way to a
    // link's target.
    int lookup(const std::string& name, bool create, bool& is_folder) {
        fs_identity identity;
        if (!take_rights(identity)) return -1;
        // A folder, the usual case, in one call; anything else is looked at.
        int next = ::openat(top(), name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        is_folder = next >= 0;
        if (next < 0 && errno == ENOTDIR)
            next = ::openat(top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        int e = errno;
        if (next < 0 && e == ENOENT && create && (!check_links || links.empty())) {
            if (::mkdirat(top(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return fail("cannot make the folder " + shown_text(where(name)) + ": " +
                            std::strerror(errno));
            next = ::openat(top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            e = errno;
        }
        if (next < 0)
            return fail("cannot open the folder " + shown_text(where(name)) + ": " + std::strerror(e));
        return next;
    }
    // After a link's target is reached: the folder must be its owner's.
    bool targets_reached() {
        while (!links.empty() && links.back().rest == pending.size()) {
            const followed_link l = links.back();
            links.pop_back();
            struct stat to;
            if (!check_links) continue;
            if (::fstat(top(), &to) != 0 || to.st_uid != l.owner) {
                fail("the symbolic link " + l.shown + " belongs to " + owner_name(l.owner) +
                         " and leads to a folder of " + owner_name(to.st_uid) + "; " + rule,
                     true);
                return false;
            }
        }
        return true;
    }
    static constexpr const char* rule =
        "a run as root follows a link only where nobody but its owner may change it, and only to its "
        "owner's own folders";

    int walk(const std::string& path, bool create) {
        int start = path[0] == '/' ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                   : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (start < 0)
            return fail("cannot open the folder " + shown_text(path) + ": " + std::strerror(errno));
        steps.push_back({start, path[0] == '/' ? "/" : "."});
        add_names(path, pending);
        int followed = 0;
        while (!pending.empty()) {
            const std::string name = std::move(pending.back());
            pending.pop_back();
            if (name == "..") {
                if (steps.size() > 1) {
                    ::close(steps.back().fd);
                    steps.pop_back();
                } else if (steps.back().shown != "/") {
                    // Above the current directory, where the walk began.
                    fs_identity identity;
                    if (!take_rights(identity)) return -1;
                    int up = ::openat(top(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                    if (up < 0)
                        return fail("cannot open the folder " + shown_text(where(name)) + ": " +
                                    std::strerror(errno));
                    ::close(steps.back().fd);
                    steps.back() = {up, where(name)};
                }
                if (!targets_reached()) return -1;
                continue;
            }
            bool is_folder = false;
            int next = lookup(name, create, is_folder);
            if (next < 0) return -1;
            struct stat st;
            if (is_folder) {
                st.st_mode = S_IFDIR;
            } else if (::fstat(next, &st) != 0) {
                ::close(next);
                return fail("cannot open the folder " + shown_text(where(name)) + ": " +
                            std::strerror(errno));
            }
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                ssize_t n = ::readlinkat(next, "", target, sizeof target - 1);
                int e = errno;
                ::close(next);
                const std::string shown = shown_text(where(name));
                if (++followed > max_links || n <= 0)
                    return fail("cannot open the folder " + shown + ": " + std::strerror(n <= 0 ? e : ELOOP));
                struct stat folder;
                if (check_links && ::fstat(top(), &folder) != 0)
                    return fail("cannot open the folder " + shown_text(steps.back().shown) + ": " +
                                std::strerror(errno));
                if (check_links && !only_changed_by(top(), folder, st.st_uid))
                    return fail("the symbolic link " + shown + " belongs to " + owner_name(st.st_uid) +
                                    " and stands in " +
                                    (folder.st_uid != st.st_uid && folder.st_uid != 0
                                         ? "a folder of " + owner_name(folder.st_uid)
                                         : std::string("a folder that others may change")) +
                                    "; " + rule,
                                true);
                target[n] = '\0';
                links.push_back({st.st_uid, st.st_gid, shown, pending.size()});
                if (target[0] == '/') {
                    while (steps.size() > 1) {
                        ::close(steps.back().fd);
                        steps.pop_back();
                    }
                    int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                    if (root < 0)
                        return fail("cannot open the folder /: " + std::string(std::strerror(errno)));
                    ::close(steps.back().fd);
                    steps.back() = {root, "/"};
                }
                add_names(target, pending);
                if (!targets_reached()) return -1;
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                ::close(next);
                return fail("cannot open the folder " + shown_text(where(name)) + ": " +
                            std::strerror(ENOTDIR));
            }
            steps.push_back({next, where(name)});
            if (!targets_reached()) return -1;
        }
        if (!targets_reached()) return -1;
        int fd = steps.back().fd;
        steps.pop_back();
        return fd;
    }
};

}  // namespace

bool only_changed_by_user(int dir, const struct stat& folder, uid_t uid) {
    return only_changed_by(dir, folder, uid);
}

bool privileged_run() {
    if (privileged < 0) privileged = effective_uid() == 0 || has_capabilities();
    return privileged != 0;
}

bool set_id_run() { return ::getuid() != effective_uid() || ::getgid() != effective_gid(); }

std::string set_id_refusal(const char* program) {
    return std::string(program) +
           ": refused: it runs set-user-ID or set-group-ID (its real and effective user or group differ); "
           "it does nothing so. For port access, give it the capability instead: setcap cap_sys_rawio+ep";
}

int open_folder(const std::string& path, bool create, std::string& error, bool* refused) {
    if (refused) *refused = false;
    if (path.empty()) {
        error = "no folder given";
        return -1;
    }
    walker w(privileged_run());
    int reached = w.walk(path, create);
    if (reached < 0) {
        error = w.error;
        if (refused) *refused = w.refused;
        return -1;
    }
    int fd = -1;
    {
        acting_as_owner as_owner(reached);
        if (!as_owner.held()) {
            error = shown_text(path) + ": " + acting_problem();
            if (refused) *refused = true;
        } else if ((fd = ::openat(reached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
            error = "cannot open the folder " + shown_text(path) + ": " + std::strerror(errno);
        }
    }
    ::close(reached);
    return fd;
}

int open_message_folder(std::string& error, bool& refused) {
    refused = false;
    const char* named = std::getenv("KX_MESSAGE_FOLDER");
    if (!named || !*named) {
        const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (here < 0) error = std::string("cannot open the current directory: ") + std::strerror(errno);
        return here;
    }
    const int fd = open_folder(named, false, error, &refused);
    if (fd >= 0 && ::fchdir(fd) != 0) {
        error = "cannot go to the folder " + shown_text(named) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int open_in(int dir, const char* name, int flags, mode_t mode) {
    static bool have_openat2 = true;
    if (have_openat2) {
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags | O_NOFOLLOW);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
        // These three errors can mean that the call is unavailable: the request goes on to openat
        // below, and later calls skip openat2.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return static_cast<int>(fd);
        have_openat2 = false;  // an older kernel, or one that filters it out
    }
    if (std::strchr(name, '/')) {
        errno = EINVAL;  // one name only: the names on the way could be links
        return -1;
    }
    return ::openat(dir, name, flags | O_NOFOLLOW, mode);
}

acting_as_owner::acting_as_owner(int dir, const char* name) { act(dir, nullptr, name); }
acting_as_owner::acting_as_owner(int dir, const struct stat& folder, const char* name) {
    act(dir, &folder, name);
}

void acting_as_owner::act(int dir, const struct stat* folder, const char* name) {
    if (acting_depth++ > 0) {
        held_ = acting_held;
        return;
    }
    acting_held = true;
    if (!privileged_run()) return;
    struct stat st;
    if (!folder) {
        if (::fstat(dir, &st) != 0) {
            acting_error = std::string("cannot look at the folder: ") + std::strerror(errno);
            held_ = acting_held = false;
            return;
        }
        folder = &st;
    }
    uid_t owner;
    gid_t group;
    if (!owner_to_act_as(dir, *folder, name, owner, group)) return;
    if (!acting_identity.switch_to(owner, group)) {
        held_ = acting_held = false;
        return;
    }
    changed_ = true;
}

acting_as_owner::~acting_as_owner() {
    if (--acting_depth > 0 || !changed_) return;
    acting_identity.back();
}

const std::string& acting_problem() {
    static const std::string none;
    return acting_held ? none : acting_error;
}

bool can_act_in(int dir) {
    acting_as_owner as_owner(dir);
    return as_owner.held();
}

// -1 is no valid user, so setfsuid changes nothing and returns the current one.
uid_t acting_user() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }

bool drop_capabilities() {
    privileged = -1;  // asked again
    if (capng_get_caps_process() != 0) return false;
    const unsigned keep[] = {CAP_CHOWN,  CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER,
                             CAP_FSETID, CAP_SETUID,       CAP_SETGID};
    bool kept[std::size(keep)] = {};
    if (effective_uid() == 0)
        for (std::size_t i = 0; i < std::size(keep); ++i)
            kept[i] = capng_have_capability(CAPNG_PERMITTED, keep[i]);
    // Inheritable gone, the ambient set goes with it.
    capng_clear(CAPNG_SELECT_CAPS);
    for (std::size_t i = 0; i < std::size(keep); ++i)
        if (kept[i])
            capng_update(CAPNG_ADD, static_cast<capng_type_t>(CAPNG_EFFECTIVE | CAPNG_PERMITTED), keep[i]);
    if (capng_apply(CAPNG_SELECT_CAPS) != 0 || capng_get_caps_process() != 0) return false;
    // What is left, asked of the kernel.
    for (unsigned cap = 0; cap < cap_words_end; ++cap) {
        bool wanted = false;
        for (std::size_t i = 0; i < std::size(keep); ++i) wanted = wanted || (kept[i] && keep[i] == cap);
        for (capng_type_t set : {CAPNG_EFFECTIVE, CAPNG_PERMITTED, CAPNG_INHERITABLE, CAPNG_AMBIENT}) {
            const bool may_hold = wanted && (set == CAPNG_EFFECTIVE || set == CAPNG_PERMITTED);
            if (!may_hold && capng_have_capability(set, cap)) {
                errno = EPERM;
                return false;
            }
        }
    }
    return true;
}

}  // namespace host
