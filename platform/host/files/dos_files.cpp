// Files by DOS path on Linux.
//
// Drive C is a folder and a name without a drive is in the current directory.
// The drive letter and every name match case-insensitively; an existing entry
// whose name matches is used, a new name keeps the case as written. A path
// that would end up outside its folder names nothing: ".." cannot climb out,
// and a symbolic link inside the folder is never followed (DOS has none).
//
// Each folder is opened once and every name is then looked up from the
// descriptor of the folder that holds it, one name at a time, so that
// nothing renamed or swapped during a run can lead a file out of its folder;
// every check is made on the opened file. A privileged run acts as the
// folder's owner in it (folder_access.h). A folder is listed only for a name
// that is not there as written, and then once while it does not change; a
// large one not at all for a name of a DOS name's length.
//
// Files are byte streams over a small fixed table of handles. A file opened for
// writing goes to a new file in the same folder, which closing renames over
// the old file only when every write and the flush to the disk succeeded, so
// the file always holds either its old or its new contents whole.
#include "platform/host/files/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/files/folder_access.h"
#include "platform/host/files/message_text.h"
#include "platform/host/files/safe_replace.h"
#include "platform/host/files/unsaved_files.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// The names of the current directory's files that could not be opened, each
// once, in the order first asked for.
std::vector<std::string> current_dir_missed;
int last_open_errno = 0;

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = fold(c);
    return out;
}

// The two folders, each opened once (again when it was removed meanwhile).
struct base_folder {
    fs::path path;
    int fd = -1;
    struct stat st {};  // taken when opened, for its owner
};
base_folder bases[2];  // drive C, the current directory
constexpr int drive_c_base = 0, current_base = 1;

// The names of a folder by their case-folded spelling, each the first of
// those that match in sorted order (so that the choice does not depend on
// the order the folder lists its entries in); listed again only when the
// folder changed since (its modification time), but for the names that this
// program made there itself.
struct listing {
    dev_t dev;
    ino_t ino;
    timespec mtime;
    std::unordered_map<std::string, std::string> names;
};
std::vector<listing> listings;

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

listing* listing_of(const struct stat& folder) {
    for (auto& l : listings)
        if (l.dev == folder.st_dev && l.ino == folder.st_ino) return &l;
    return nullptr;
}

// A folder of more than this many bytes (some thousands of entries) is not
// listed for a name of at most max_probed_letters letters: each spelling of
// the name is looked up instead, which costs the same whatever the folder
// holds (2,048 lookups at most for a DOS name of 8 + 3 letters).
constexpr off_t probe_above_bytes = 64 * 1024;
constexpr int max_probed_letters = 11;

// The first in sorted order of the spellings of name (each letter in either
// case) that dir holds, or "".
std::string probe_spellings(int dir, const std::string& name, int letters) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (fold(name[i]) != name[i] || (name[i] >= 'a' && name[i] <= 'z')) at.push_back(i);
    std::string best, spelling = name;
    for (unsigned mask = 0; mask < (1u << letters); ++mask) {
        for (int k = 0; k < letters; ++k) {
            char c = fold(name[at[static_cast<std::size_t>(k)]]);
            spelling[at[static_cast<std::size_t>(k)]] =
                (mask >> k) & 1 ? static_cast<char>(c - 'a' + 'A') : c;
        }
        struct stat st;
        if ((best.empty() || spelling < best) &&
            ::fstatat(dir, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            best = spelling;
    }
    return best;
}

// The entry of folder dir whose name matches name case-insensitively, or ""
// when none does.
std::string case_insensitive_match(int dir, const std::string& name) {
    struct stat folder;
    if (::fstat(dir, &folder) != 0) return "";
    int letters = 0;
    for (char c : name) letters += fold(c) != c || (c >= 'a' && c <= 'z');
    if (folder.st_size > probe_above_bytes && letters <= max_probed_letters)
        return probe_spellings(dir, name, letters);
    listing* l = listing_of(folder);
    if (!l || !same_time(l->mtime, folder.st_mtim)) {
        if (!l) {
            listings.push_back({folder.st_dev, folder.st_ino, {}, {}});
            l = &listings.back();
        }
        l->names.clear();
        l->mtime = folder.st_mtim;  // taken before the listing: a change meanwhile lists it again
        int listing_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
        if (!d) {
            if (listing_fd >= 0) ::close(listing_fd);
            l->mtime = {};  // not listed
            return "";
        }
        while (const dirent* e = ::readdir(d)) {
            const std::string entry = e->d_name;
            if (entry == "." || entry == "..") continue;
            std::string& best = l->names[folded(entry)];
            if (best.empty() || entry < best) best = entry;
        }
        ::closedir(d);
        // A change within the clock tick of the listing may leave the
        // folder's time as it was (file times come from a coarse clock on
        // older kernels): such a listing is made again next time.
        timespec now;
        if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || !earlier(l->mtime, now)) l->mtime = {};
    }
    auto it = l->names.find(folded(name));
    return it == l->names.end() ? "" : it->second;
}

// After this program made name in folder dir: its listing has it too, and
// stays valid for the change.
void note_made(int dir, const std::string& name) {
    struct stat folder;
    if (::fstat(dir, &folder) != 0) return;
    listing* l = listing_of(folder);
    if (!l) return;
    std::string& best = l->names[folded(name)];
    if (best.empty() || name < best) best = name;
    l->mtime = folder.st_mtim;
}

void set_base(int which, const fs::path& folder, int fd) {
    base_folder& b = bases[which];
    if (b.fd >= 0) ::close(b.fd);
    b.fd = fd;
    b.path = folder;
    listings.clear();
}

// The descriptor of a base folder, or -1 when it cannot be opened now.
// Drive C is opened again when it was removed meanwhile; the current
// directory, where the program started, is taken once.
int base_fd(int which) {
    base_folder& b = bases[which];
    if (b.fd >= 0 && which == drive_c_base && (::fstat(b.fd, &b.st) != 0 || b.st.st_nlink == 0)) {
        ::close(b.fd);
        b.fd = -1;
        b.st = {};
    }
    if (b.fd < 0 && !b.path.empty()) {
        std::string error;
        b.fd = open_folder(b.path.string(), false, error);
        b.st = {};
    }
    // Its owner, asked once (a folder that cannot tell is not used).
    if (b.fd >= 0 && b.st.st_nlink == 0 && ::fstat(b.fd, &b.st) != 0) {
        ::close(b.fd);
        b.fd = -1;
        b.st = {};
    }
    return b.fd;
}

}  // namespace

void set_drive_c(const fs::path& folder, int fd) { set_base(drive_c_base, folder, fd); }
void set_current_dir(const fs::path& folder, int fd) {
    set_base(current_base, folder, fd);
    current_dir_missed.clear();
}
const std::vector<std::string>& current_dir_misses() { return current_dir_missed; }
int last_open_error() { return last_open_errno; }
const fs::path& drive_c() { return bases[drive_c_base].path; }
bool drive_c_opens() { return base_fd(drive_c_base) >= 0; }
const fs::path& current_dir() {
    if (bases[current_base].path.empty()) {
        std::error_code ec;
        bases[current_base].path = fs::current_path(ec);
    }
    return bases[current_base].path;
}

namespace {

// Where a DOS path leads: the folder that holds its last name (opened, or -1
// when that folder does not exist) and the name in it.
struct place {
    int base = drive_c_base;
    int dir = -1;
    bool owned = false;  // dir is this place's (else the base folder's)
    std::string name;
    bool looked_up = true;  // name is the spelling found (else as written)
    ~place() {
        if (owned && dir >= 0) ::close(dir);
    }
};

// The base folder and the names of a DOS path, with ".", ".." and empty
// names gone; false when it names nothing.
bool split_dos_path(const std::string& dos_path, int& base, std::vector<std::string>& names) {
    // A DOS path ends at its first zero byte.
    std::string rest = dos_path.substr(0, dos_path.find('\0'));
    base = current_base;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (fold(rest[0]) != 'c') return false;
        base = drive_c_base;
        rest.erase(0, 2);
    }
    // A leading "\" names the root of the folder, which is where a name
    // without one starts too: drive C's current directory is its root.
    std::string name;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') {
            name += rest[i];
            continue;
        }
        if (name == "..") {
            if (names.empty()) return false;
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    }
    return !names.empty();
}

// Follows a DOS path name by name from its base folder: each name is the
// exact spelling when it is there (looked up directly), else the first
// case-insensitive match, else the name as written; once a name is missing,
// the names after it cannot exist and are not looked up. A symbolic link on
// the way, or a name that cannot be looked up (too long, in a folder that
// cannot be searched), names nothing. path, when given, receives the Linux
// path; at, when given, the place. With open_last, the last name is left
// for the caller's open to look up (match_last then finds its spelling).
// Called as the base folder's owner.
bool resolve(int which, const std::vector<std::string>& names, std::string* path, place* at,
             bool open_last = false) {
    const fs::path& base = bases[which].path;
    if (base.empty()) return false;
    int dir = bases[which].fd;
    if (dir < 0) return false;
    bool owned = false;
    auto give_up = [&] {
        if (owned) ::close(dir);
        return false;
    };
    if (path) *path = base.native();
    bool missing = false;
    std::string last;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i];
        if (open_last && at && i + 1 == names.size()) {
            at->looked_up = false;
        } else if (!missing) {
            struct stat st;
            int found = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
            if (found != 0 && errno == ENOENT) {
                std::string match = case_insensitive_match(dir, name);
                if (!match.empty() && ::fstatat(dir, match.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    name = match;
                    found = 0;
                }
            }
            if (found != 0 && errno != ENOENT) return give_up();
            if (found == 0 && S_ISLNK(st.st_mode)) {
                errno = ELOOP;
                return give_up();
            }
            missing = found != 0;
            if (!missing && i + 1 < names.size()) {
                int next =
                    S_ISDIR(st.st_mode) ? open_in(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
                if (next < 0 && errno == ELOOP) return give_up();  // swapped for a link just now
                give_up();
                dir = next;
                owned = true;
                missing = next < 0;
            }
        }
        if (path) {
            if (path->empty() || path->back() != '/') *path += '/';
            *path += name;
        }
        last = name;
    }
    if (at && dir >= 0) {
        at->base = which;
        at->dir = dir;
        at->owned = owned;
        at->name = last;
    } else if (owned && dir >= 0) {
        ::close(dir);
    }
    return true;
}

// The spelling of a place's last name that its folder holds, when the name
// as written is not there: true when one other than it was found.
bool match_last(place& at) {
    if (at.looked_up) return false;
    at.looked_up = true;
    const std::string match = case_insensitive_match(at.dir, at.name);
    if (match.empty() || match == at.name) return false;
    at.name = match;
    return true;
}

}  // namespace

std::optional<fs::path> resolve_dos_path(const std::string& dos_path) {
    std::string path;
    int which;
    std::vector<std::string> names;
    if (!split_dos_path(dos_path, which, names)) return std::nullopt;
    if (which == current_base) current_dir();
    int base_dir = base_fd(which);
    if (base_dir < 0) return std::nullopt;
    acting_as_owner as_owner(base_dir, bases[which].st);
    if (!as_owner.held() || !resolve(which, names, &path, nullptr)) return std::nullopt;
    return fs::path(std::move(path));
}

// ---- The handle table ------------------------------------------------------

namespace {

constexpr int max_files = 8;
constexpr std::size_t buffer_size = 4096;
// A rewrite in place is one write of at most one disk sector over a file of
// the same size, which the disk takes whole or not at all.
constexpr std::size_t in_place_limit = 512;

struct open_file {
    bool in_use = false;
    platform::file_mode mode = platform::file_mode::read_binary;
    int fd = -1;
    unsigned char buffer[buffer_size];
    std::size_t pos = 0;  // reading: the next byte of the buffer
    std::size_t len = 0;  // reading: bytes in the buffer; writing: bytes not yet written
    bool raw_end = false;
    bool failed = false;   // reading: a read failed; writing: a write did not succeed
    int error = 0;         // writing: why it did not
    bool flushed = false;  // writing: some bytes have left the buffer
    platform::text_decoder text;
    // Writing: the base folder, the folder of the file (opened), the new
    // file, and the old file opened for writing when it exists (for a
    // rewrite in place where no new file can be made beside it).
    int base = drive_c_base;
    int dir = -1;
    replacement next;
    int target_fd = -1;
    std::string dos_path;  // writing: as the program named it, for the note of a failed save
};

open_file files[max_files];

open_file* file_of(int handle) {
    if (handle < 0 || handle >= max_files || !files[handle].in_use) return nullptr;
    return &files[handle];
}

int raw_get(open_file& f) {
    if (f.pos == f.len) {
        if (f.raw_end) return -1;
        ssize_t n;
        do n = ::read(f.fd, f.buffer, buffer_size);
        while (n < 0 && errno == EINTR);
        // A read of a file that gives less than it was asked for has
        // reached the end: none is made to find it.
        if (n > 0 && static_cast<std::size_t>(n) < buffer_size) f.raw_end = true;
        if (n <= 0) {
            f.raw_end = true;
            f.failed = n < 0;
            return -1;
        }
        f.pos = 0;
        f.len = static_cast<std::size_t>(n);
    }
    return f.buffer[f.pos++];
}

bool flush(open_file& f) {
    std::size_t done = 0;
    while (done < f.len) {
        ssize_t n = replacement_write(f.next, f.buffer + done, f.len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            f.error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
        f.flushed = true;
    }
    f.len = 0;
    return true;
}

// Opens the file at for a rewrite. A file that exists must be a regular file
// that this user may write and that is not marked read-only (no write
// permission for anyone, as DOS's read-only attribute, which holds for root
// too): any other is left alone, as a plain write would be refused. The new
// file gets the old one's permissions (never more than read and write).
// What is there when it is not a regular file goes to not_written_kind, for
// the note that tells of the save.
const char* not_written_kind = nullptr;
int open_for_writing(open_file& f, const place& at) {
    f.target_fd = open_in(at.dir, at.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat old;
    if (f.target_fd >= 0) {
        if (::fstat(f.target_fd, &old) != 0) return -1;
        errno = S_ISREG(old.st_mode) ? EACCES : EINVAL;
        if (!S_ISREG(old.st_mode)) not_written_kind = file_kind(old.st_mode);
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0) return -1;
    } else if (errno != ENOENT) {
        // A FIFO or a socket (ENXIO without a reader), a link (ELOOP).
        const int e = errno;
        if (::fstatat(at.dir, at.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(old.st_mode))
            not_written_kind = file_kind(old.st_mode);
        errno = e;
        return -1;
    }
    if (begin_replacement(at.dir, at.name, 0666, f.next)) {
        if (f.target_fd >= 0) ::fchmod(f.next.fd, old.st_mode & 0777);
        return f.next.fd;
    }
    // No new file can be made beside it: the old one is rewritten in place.
    return f.target_fd;
}

bool in_place(const open_file& f) { return f.fd >= 0 && f.fd == f.target_fd; }

// Rewrites the old file in place with the buffered bytes: only when they are
// all still in the buffer, as many as the file holds and at most one sector,
// so one write leaves either the old or the new contents; and only when the
// file has no other name (a hard link), whose contents would change too.
bool rewrite_in_place(open_file& f) {
    if (f.target_fd < 0 || f.flushed || f.len == 0 || f.len > in_place_limit) return false;
    struct stat st;
    if (::fstat(f.target_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_size != static_cast<off_t>(f.len))
        return false;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < f.len)
        return false;  // the write would be cut short
    ssize_t n;
    do n = ::pwrite(f.target_fd, f.buffer, f.len, 0);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(f.len) && ::fsync(f.target_fd) == 0;
}

// Puts the new file in place of the old one: written, on the disk, named and
// renamed over the old one.
bool replace_target(open_file& f) {
    if (f.failed || !flush(f)) return false;
    const std::string name = f.next.target;
    const bool finished = finish_replacement(f.next);
    f.fd = -1;  // closed with it
    if (!finished) {
        f.error = errno;
        return false;
    }
    note_made(f.dir, name);
    return true;
}

// Opens a file for reading, by the name as written or else by the spelling
// its folder holds, and reads its first buffer (a message file, whole):
// open, read and close are all that a small file costs. A folder is no file
// (its read fails so); what else is there is read as it comes, without
// waiting (O_NONBLOCK), with the rights of the folder's owner.
int open_for_reading(place& at, open_file& f) {
    int fd = open_in(at.dir, at.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT && match_last(at))
        fd = open_in(at.dir, at.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    f.fd = fd;
    f.pos = f.len = 0;
    f.raw_end = false;
    f.failed = false;
    raw_get(f);
    if (f.failed && errno == EISDIR) {
        ::close(fd);
        return -1;
    }
    f.pos = 0;  // the byte taken is read again
    return fd;
}

// Gives the slot back; a file being written is dropped and the old one stays.
void release(open_file& f) {
    if (f.fd >= 0 && f.fd != f.target_fd && f.fd != f.next.fd) ::close(f.fd);
    if (f.target_fd >= 0) ::close(f.target_fd);
    drop_replacement(f.next);
    if (f.dir >= 0) ::close(f.dir);
    f.in_use = false;
    f.fd = -1;
    f.target_fd = -1;
    f.dir = -1;
}

}  // namespace

void close_all_files() {
    for (auto& f : files)
        if (f.in_use) release(f);
}

namespace {

int open_handle(const char* dos_path, platform::file_mode mode) {
    using platform::file_mode, platform::no_file;
    host::not_written_kind = nullptr;
    if (!dos_path) return no_file;
    if (mode != file_mode::read_binary && mode != file_mode::read_text && mode != file_mode::write_binary)
        return no_file;
    int handle = 0;
    while (handle < host::max_files && host::files[handle].in_use) ++handle;
    if (handle == host::max_files) {
        errno = EMFILE;
        return no_file;
    }
    int which;
    std::vector<std::string> names;
    if (!host::split_dos_path(dos_path, which, names)) return no_file;
    if (which == host::current_base) host::current_dir();
    int base_dir = host::base_fd(which);
    if (base_dir < 0) return no_file;
    host::acting_as_owner as_owner(base_dir, host::bases[which].st);
    if (!as_owner.held()) {  // nothing is done where this run cannot act as the owner
        errno = EPERM;
        return no_file;
    }
    const bool writing = mode == file_mode::write_binary;
    host::place at;
    if (!host::resolve(which, names, nullptr, &at, !writing) || at.dir < 0) return no_file;
    // A file being written keeps its folder.
    if (writing && !at.owned) {
        at.dir = ::fcntl(at.dir, F_DUPFD_CLOEXEC, 0);
        if (at.dir < 0) return no_file;
        at.owned = true;
    }

    host::open_file& f = host::files[handle];
    f.next = host::replacement{};
    f.target_fd = -1;
    int fd = writing ? host::open_for_writing(f, at) : host::open_for_reading(at, f);
    if (fd < 0) {
        if (f.target_fd >= 0) ::close(f.target_fd);
        f.target_fd = -1;
        host::drop_replacement(f.next);
        return no_file;
    }
    f.in_use = true;
    f.mode = mode;
    f.fd = fd;
    if (writing) {
        f.pos = f.len = 0;
        f.raw_end = false;
        f.failed = false;
    }
    f.error = 0;
    f.flushed = false;
    f.text = platform::text_decoder{};
    f.base = which;
    f.dos_path = dos_path;
    f.dir = -1;
    if (mode == file_mode::write_binary) {
        f.dir = at.dir;
        at.dir = -1;  // the file keeps its folder
    }
    return handle;
}

}  // namespace
}  // namespace host

namespace platform {

int file_open(const char* dos_path, file_mode mode) {
    const int handle = host::open_handle(dos_path, mode);
    if (handle == no_file) host::last_open_errno = errno;
    if (handle == no_file && mode == file_mode::write_binary) {
        const char* kind = host::not_written_kind;
        host::note_unsaved(dos_path, errno,
                           kind ? std::string("it is ") + kind + ", not a regular file" : "");
    }
    const bool has_drive = dos_path != nullptr && dos_path[0] != 0 && dos_path[1] == ':';
    if (handle == no_file && !has_drive && dos_path != nullptr) {
        std::vector<std::string>& missed = host::current_dir_missed;
        if (std::find(missed.begin(), missed.end(), dos_path) == missed.end()) missed.emplace_back(dos_path);
    }
    return handle;
}

int file_get(int handle) {
    host::open_file* f = host::file_of(handle);
    if (!f) return -1;
    switch (f->mode) {
        case file_mode::read_binary:
            return host::raw_get(*f);
        case file_mode::read_text:
            return text_next(f->text, [f] { return host::raw_get(*f); });
        case file_mode::write_binary:
            break;
    }
    return -1;
}

bool file_put(int handle, u8 byte) {
    host::open_file* f = host::file_of(handle);
    if (!f || f->mode != file_mode::write_binary || f->failed) return false;
    if (f->len == host::buffer_size) {
        // A rewrite in place keeps every byte for its one write at close.
        if (host::in_place(*f) || !host::flush(*f)) {
            f->failed = true;
            return false;
        }
    }
    f->buffer[f->len++] = byte;
    return true;
}

bool file_close(int handle) {
    host::open_file* f = host::file_of(handle);
    if (!f) return false;
    if (f->mode != file_mode::write_binary) {
        const bool read_whole = !f->failed;
        host::release(*f);
        return read_whole;
    }
    const int base_dir = host::base_fd(f->base);
    host::acting_as_owner as_owner(base_dir >= 0 ? base_dir : f->dir);
    bool ok;
    if (!as_owner.held()) {
        ok = false;
    } else if (host::in_place(*f)) {
        ok = !f->failed && host::rewrite_in_place(*f);
    } else {
        ok = host::replace_target(*f);
        // A disk too full for a new copy may still take the same bytes over
        // the old ones.
        if (!ok && !f->failed && (f->error == ENOSPC || f->error == EDQUOT || f->error == EFBIG))
            ok = host::rewrite_in_place(*f);
    }
    if (!ok) {
        const int error = f->error != 0 ? f->error : errno;
        host::note_unsaved(f->dos_path.c_str(), error,
                           error == EPERM ? host::replacement_problem(f->dir, error) : "");
    }
    host::release(*f);
    return ok;
}

}  // namespace platform
