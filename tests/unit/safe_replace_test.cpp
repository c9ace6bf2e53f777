// Replacing a file whole, as both of its users do it (C:\KX_DATA through the
// DOS paths, the simulated PC's state file), seen through the system calls
// that the replacement makes: the order that makes it survive a crash, and
// the check that catches a write which reports success and writes nothing.
#include "platform/host/files/safe_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/sim/sim_state_file.h"
#include "platform/platform.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> calls_seen;

ssize_t recorded_write(int fd, const void* data, std::size_t size) {
    calls_seen.push_back("write");
    return ::write(fd, data, size);
}
ssize_t lying_write(int, const void*, std::size_t size) {
    calls_seen.push_back("write");
    return static_cast<ssize_t>(size);  // reports every byte written, writes none
}
int recorded_fsync(int fd) {
    struct stat st;
    calls_seen.push_back(::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file");
    return ::fsync(fd);
}
int recorded_renameat(int from_dir, const char* from, int to_dir, const char* to) {
    calls_seen.push_back("rename");
    return ::renameat(from_dir, from, to_dir, to);
}

// While one lives, replacements make their calls through the given write
// and record the order of their calls.
class recorded_calls {
  public:
    explicit recorded_calls(ssize_t (*write)(int, const void*, std::size_t)) {
        calls_seen.clear();
        host::replacement_system_calls = {write, recorded_fsync, recorded_renameat, ::unlinkat};
    }
    ~recorded_calls() { host::replacement_system_calls = saved_; }
    recorded_calls(const recorded_calls&) = delete;
    recorded_calls& operator=(const recorded_calls&) = delete;

  private:
    host::replacement_calls saved_ = host::replacement_system_calls;
};

// The two users of the replacement, each saving new contents over its file
// in a folder: true when the save says it was made.
struct user {
    const char* name;
    const char* file;  // in drive C's folder
    bool (*save)();
};

bool save_settings() {
    int h = platform::file_open("C:\\KX_DATA", platform::file_mode::write_binary);
    if (h == platform::no_file) return false;
    bool ok = true;
    for (u8 b : {u8{'3'}, u8{'\n'}, u8{152}, u8{160}}) ok = platform::file_put(h, b) && ok;
    return platform::file_close(h) && ok;
}

bool save_state() {
    sim::pc_state state;
    state.set_level(9);
    std::string error;
    return host::save_sim_state(headless::drive_c() / "sim", state, error);
}

const user users[] = {
    {"C:\\KX_DATA", "KX_DATA", save_settings},
    {"the state file", "sim", save_state},
};

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// The new file reaches the disk before it takes the old one's name, and the
// folder after: a crash at any moment leaves the old file or the new one
// whole, never an empty one in its place.
TEST(Replacement, TheNewFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
    for (const user& u : users) {
        TABLE_CASE(users, u);
        headless::reset();
        headless::write_file(headless::drive_c() / u.file, "old");
        recorded_calls recorded(recorded_write);
        ASSERT_TRUE(u.save()) << u.name;
        EXPECT_EQ(calls_seen, (std::vector<std::string>{"write", "fsync file", "rename", "fsync folder"}))
            << u.name;
    }
}

// A write that reports success and writes nothing (a lying disk) leaves a
// new file that does not read back as written: it is dropped and the old
// file stays, or none is made where there was none.
TEST(Replacement, AWriteThatWroteNothingLeavesTheOldFile) {
    for (const user& u : users) {
        for (const bool had_file : {true, false}) {
            TABLE_CASE(users, u);
            SCOPED_TRACE(had_file ? "over an old file" : "with no file");
            headless::reset();
            const fs::path file = headless::drive_c() / u.file;
            if (had_file) headless::write_file(file, "old");
            {
                recorded_calls recorded(lying_write);
                EXPECT_FALSE(u.save()) << u.name;
                EXPECT_EQ(calls_seen, (std::vector<std::string>{"write", "fsync file"})) << u.name;
            }
            EXPECT_EQ(headless::file_exists(file), had_file) << u.name;
            if (had_file) {
                EXPECT_EQ(headless::read_file(file), "old") << u.name;
            }
            std::vector<std::string> left = entries(headless::drive_c());
            std::erase(left, std::string(u.file));
            std::erase(left, std::string("sim.lock"));
            EXPECT_TRUE(left.empty()) << u.name << ": left " << left.front();
        }
    }
}

int refused_removals = 0;
int refused_unlinkat(int dir, const char* name, int flags) {
    // Refused as in an append-only folder; after many tries, made, so that
    // a loop that never gives up ends too.
    if (++refused_removals > 50) return ::unlinkat(dir, name, flags);
    errno = EPERM;
    return -1;
}

// A temporary file left over by a killed writer that cannot be removed (an
// append-only folder) makes the save fail at once, with EPERM, and the old
// file stays: it is not tried for ever.
TEST(Replacement, ALeftOverTemporaryFileThatCannotBeRemovedFailsTheSave) {
    for (const user& u : users) {
        TABLE_CASE(users, u);
        headless::reset();
        const fs::path file = headless::drive_c() / u.file;
        headless::write_file(file, "old");
        headless::write_file(headless::drive_c() / host::temp_name_of(u.file), "left over");
        refused_removals = 0;
        const host::replacement_calls saved = host::replacement_system_calls;
        host::replacement_system_calls.unlinkat = refused_unlinkat;
        const bool saved_it = u.save();
        const int error = errno;
        host::replacement_system_calls = saved;
        EXPECT_FALSE(saved_it) << u.name;
        EXPECT_EQ(error, EPERM) << u.name;
        EXPECT_LT(refused_removals, 10) << u.name << ": tried again and again";
        EXPECT_EQ(headless::read_file(file), "old") << u.name;
    }
}

}  // namespace
