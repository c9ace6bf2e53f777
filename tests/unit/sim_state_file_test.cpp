// The simulated PC's state file: its text, reading of damaged files, the
// default path and atomic saving.
#include "platform/host/sim/sim_state_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/table_case.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed with all it holds when the test ends. If mkdtemp fails the
// constructor throws, so the destructor never runs and remove_all never sees a path that was not
// made here.
struct temp_folder {
    fs::path path;
    temp_folder() {
        std::string templ = (fs::temp_directory_path() / "kx-sim-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters in place, so it needs the
        // string's own writable buffer, and path is set only afterwards.
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
        path = templ;
    }
    ~temp_folder() { fs::remove_all(path); }
};

// Gives the file's bytes unchanged. A file that cannot be opened gives an empty string, so a test
// that must tell missing from empty has to check for existence as well.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The exact text of a default-constructed state. Several tests below compare against it byte for
// byte, so a change to the order, spacing or defaults of the format has to be made here too.
const char default_text[] =
    "card present\n"
    "level 1\n"
    "last_write none\n"
    "joystick_a 40 40\n"
    "joystick_b none\n"
    "buttons a1=up a2=up b1=up b2=up\n";

TEST(SimStateFile, DefaultsAreThePinnedLines) {
    EXPECT_EQ(host::format_sim_state(sim::pc_state{}), default_text);
}

// Parses each text and formats the result again. Only canonical text can pass: the keys in this
// order, last_write as four lowercase hex digits, and the buttons in the order a1, a2, b1, b2.
TEST(SimStateFile, EveryStateReadsBackAsWritten) {
    struct row {
        const char* text;
    };
    // The rows include accepted limits: level 1 and 16, stick position 1 and 133, gamepad 1 and
    // 99. The first also shows that level and last_write are stored independently: a present card
    // given 0x0002 would be at level (2 ^ 7) + 1 = 6, yet level 5 must survive, as it does when
    // the write went to an absent card.
    const row rows[] = {
        {"card present\nlevel 5\nlast_write 0x0002\njoystick_a 40 40\njoystick_b none\n"
         "buttons a1=up a2=up b1=up b2=up\n"},
        {"card absent\nlevel 16\nlast_write 0xffff\njoystick_a none\njoystick_b sweep\n"
         "buttons a1=down a2=up b1=down b2=down\n"},
        {"card present\nlevel 9\nlast_write 0x0000\njoystick_a 1 133\njoystick_b 5 80\n"
         "buttons a1=up a2=down b1=up b2=up\n"},
        {"card present\nlevel 1\nlast_write none\njoystick_a gamepad 1 left\njoystick_b gamepad 99 right\n"
         "buttons a1=up a2=up b1=up b2=up\n"},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        std::vector<std::string> problems;
        sim::pc_state s = host::parse_sim_state(r.text, problems);
        // The streamed problems.front() is evaluated only when the expectation fails, and then the
        // vector has at least one element.
        EXPECT_TRUE(problems.empty()) << r.text << problems.front();
        EXPECT_EQ(host::format_sim_state(s), r.text);
    }
}

// Each row damages some lines and checks two things: the state that comes out, in formatted form,
// and that some problem contains the given words. Undamaged lines still count, as in the first
// row, where "card absent" is kept although level 17 is refused.
TEST(SimStateFile, DamagedItemsKeepTheirDefaultsAndAreReported) {
    struct row {
        const char* name;
        // A std::string, not a const char*, because one row holds NUL bytes and has to be built
        // with an explicit length.
        std::string text;
        std::string expected;   // the state read, as formatted
        const char* mentioned;  // in a problem
    };
    const std::string good_tail = "joystick_a 40 40\njoystick_b none\nbuttons a1=up a2=up b1=up b2=up\n";
    const row rows[] = {
        {"level out of range", "card absent\nlevel 17\nlast_write none\n" + good_tail,
         "card absent\nlevel 1\nlast_write none\n" + good_tail, "line 2"},
        {"level not a number", "card present\nlevel five\nlast_write none\n" + good_tail, default_text,
         "line 2"},
        {"last_write too wide", "card present\nlevel 3\nlast_write 0x12345\n" + good_tail,
         "card present\nlevel 3\nlast_write none\n" + good_tail, "line 3"},
        {"stick with one axis",
         "card present\nlevel 1\nlast_write none\njoystick_a 40\njoystick_b 7 8\nbuttons a1=up a2=up b1=up "
         "b2=up\n",
         "card present\nlevel 1\nlast_write none\njoystick_a 40 40\njoystick_b 7 8\nbuttons a1=up a2=up "
         "b1=up b2=up\n",
         "line 4"},
        {"stick beyond what the game port can time",
         "card present\nlevel 1\nlast_write none\njoystick_a 134 40\njoystick_b none\nbuttons a1=up a2=up "
         "b1=up b2=up\n",
         default_text, "line 4"},
        {"stick at 0",
         "card present\nlevel 1\nlast_write none\njoystick_a 40 0\njoystick_b none\nbuttons a1=up "
         "a2=up b1=up b2=up\n",
         default_text, "line 4"},
        {"gamepad 0, 100, no side, another side",
         "card present\nlevel 1\nlast_write none\njoystick_a gamepad 0 left\njoystick_a gamepad 100 left\n"
         "joystick_a gamepad 1\njoystick_a gamepad 1 up\njoystick_b none\nbuttons a1=up a2=up b1=up b2=up\n",
         default_text, "line 7"},
        {"a button missing",
         "card present\nlevel 1\nlast_write none\njoystick_a 40 40\njoystick_b none\nbuttons a1=down\n",
         default_text, "line 6"},
        {"unknown item", std::string(default_text) + "turbo on\n", default_text, "turbo"},
        {"empty file", "", default_text, "no readable \"card\""},
        {"binary junk", std::string("\x00\xff\x01level\x00 3\n", 10), default_text, "line 1"},
        {"terminal controls, shown as escapes",
         std::string(default_text) + "level \x1b[2J\x9b"
                                     "5\n",
         default_text, "\"level \\e[2J\\x9b5\""},
        {"a key given twice, the last one used", "level 4\n" + std::string(default_text) + "level 7\n",
         "card present\nlevel 7\nlast_write none\n" + good_tail,
         "line 8: \"level\" given again (first on line 1)"},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        std::vector<std::string> problems;
        sim::pc_state s = host::parse_sim_state(r.text, problems);
        EXPECT_EQ(host::format_sim_state(s), r.expected) << r.name;
        bool found = false;
        // One matching problem is enough; a row may produce others, as the one with four bad
        // joystick_a lines can, of which only the last is looked for.
        for (const auto& p : problems) found |= p.find(r.mentioned) != std::string::npos;
        EXPECT_TRUE(found) << r.name << ": no problem mentions " << r.mentioned;
    }
}

// A badly damaged file is told about in a few lines, not one per line.
TEST(SimStateFile, ManyBadLinesGiveAFewProblemsAndACount) {
    // The six good lines come first, so only the 40000 junk lines are at fault. Five are told one
    // by one and the sixth entry counts the rest: 40000 - 5 = 39995.
    std::string text = default_text;
    for (int i = 0; i < 40000; ++i) text += "junk\n";
    std::vector<std::string> problems;
    host::parse_sim_state(text, problems);
    ASSERT_LE(problems.size(), 6u);
    EXPECT_EQ(problems.back(), "and 39995 more lines like these");
}

TEST(SimStateFile, ARunningProgramKeepsWhatItCannotReadOfAChangedFile) {
    // The third argument of parse_sim_state replaces the defaults as the source of whatever cannot
    // be read. Level 9 differs from the default 1, so the check below shows which of the two was
    // used.
    sim::pc_state base;
    base.set_level(9);
    base.a = {sim::stick_mode::fixed, 12, 34};
    std::vector<std::string> problems;
    // Half of a hand edit: the level is gone, the card and stick A changed.
    sim::pc_state s = host::parse_sim_state("card absent\njoystick_a 7 8\nlevel\n", problems, base);
    EXPECT_FALSE(s.card_present);
    EXPECT_EQ(s.level(), 9);
    // A readable line still wins over the base: 7 from the text, not 12.
    EXPECT_EQ(s.a.x, 7);
    EXPECT_FALSE(problems.empty());
}

// Also covers a blank line and buttons listed in another order than the one format_sim_state
// writes. None of this may add a problem.
TEST(SimStateFile, CarriageReturnsAndCommentsAreFine) {
    std::vector<std::string> problems;
    sim::pc_state s = host::parse_sim_state(
        "# edited by hand\r\ncard absent\r\nlevel 4\r\nlast_write 0x0003\r\n\r\njoystick_a sweep\r\n"
        "joystick_b 1 2\r\nbuttons b2=down b1=up a2=up a1=up\r\n",
        problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(s.card_present);
    EXPECT_EQ(s.level(), 4);
    EXPECT_EQ(s.last_write, 3);
    EXPECT_EQ(s.a.mode, sim::stick_mode::sweep);
    EXPECT_TRUE(s.button_down[sim::button_b2]);
}

// Restores an environment variable when it goes out of scope, so a test can change it without
// affecting later ones. The environment belongs to the whole process, so nothing else should be
// reading it in another thread meanwhile.
class env_var {
  public:
    explicit env_var(const char* name) : name_(name) {
        // The value is copied, since the pointer from getenv may become invalid once setenv or
        // unsetenv is called.
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~env_var() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A null pointer removes the variable, which differs from setting it to an empty value.
    void set(const char* v) {
        if (v)
            setenv(name_, v, 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    // Holds no value if the variable was not set at first; the destructor then unsets it instead
    // of leaving it empty.
    std::optional<std::string> old_;
};

TEST(SimStateFile, DefaultPathFollowsTheEnvironment) {
    // All three variables are guarded because the rows overwrite each of them, HOME included.
    env_var file("KX_SIM_FILE"), state("XDG_STATE_HOME"), home("HOME");
    struct row {
        const char *file, *state, *home;
        const char* expected;
    };
    // The order of choice is KX_SIM_FILE as it stands, then kx/sim under XDG_STATE_HOME, then
    // .local/state/kx/sim under HOME.
    const row rows[] = {
        {"/x/sim.txt", "/s", "/h", "/x/sim.txt"},
        {"", "/s", "/h", "/s/kx/sim"},
        {nullptr, "/s", "/h", "/s/kx/sim"},
        {nullptr, "relative", "/h", "/h/.local/state/kx/sim"},  // XDG paths must be absolute
        {nullptr, nullptr, "/h", "/h/.local/state/kx/sim"},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        file.set(r.file);
        state.set(r.state);
        home.set(r.home);
        EXPECT_EQ(host::default_sim_file(), fs::path(r.expected));
    }
}

TEST(SimStateFile, MissingFileIsCreatedWithItsFolder) {
    temp_folder t;
    fs::path f = t.path / "deeper" / "kx" / "sim";
    sim::pc_state s;
    // Level 9 is put in beforehand to show that creating the file also resets the caller's state
    // to the defaults, so that memory and file agree.
    s.set_level(9);
    std::vector<std::string> problems;
    EXPECT_EQ(host::load_sim_state(f, s, problems), host::load_outcome::created);
    EXPECT_EQ(s.level(), 1);
    EXPECT_EQ(slurp(f), default_text);
    EXPECT_TRUE(problems.empty());
}

TEST(SimStateFile, SaveReplacesTheFileAndLeavesNoTemporaryBehind) {
    temp_folder t;
    fs::path f = t.path / "sim";
    { std::ofstream(f) << "old"; }
    // The mode is set explicitly, not left to the umask, so that the check after the save can tell
    // whether the old file's mode was carried over.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    sim::pc_state s;
    s.set_level(5);
    s.has_last_write = true;
    s.last_write = 2;
    std::string error;
    std::string written;
    ASSERT_TRUE(host::save_sim_state(f, s, error, &written)) << error;
    EXPECT_EQ(slurp(f), host::format_sim_state(s));
    EXPECT_EQ(written, slurp(f));
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the file keeps its permissions";
    // directory_iterator skips only "." and "..", so a leftover hidden temporary file would be
    // counted and make this 2.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(t.path)) entries += e.exists();
    EXPECT_EQ(entries, 1);
}

TEST(SimStateFile, UnusableFilesAreReportedNotFatal) {
    temp_folder t;
    std::vector<std::string> problems;
    sim::pc_state s;
    EXPECT_EQ(host::load_sim_state(t.path, s, problems), host::load_outcome::failed) << "a folder";
    EXPECT_FALSE(problems.empty());
    std::string error;
    // Unlike load_sim_state on a missing file, a save does not create the folders above it.
    EXPECT_FALSE(host::save_sim_state(t.path / "no" / "such" / "folder" / "sim", s, error));
    EXPECT_FALSE(error.empty());
    // A very long file: the first part is read, the rest reported.
    fs::path big = t.path / "big";
    {
        // The inner block closes the stream, so that all of the roughly 200000 bytes are on disk
        // before the load. The padding lines are valid comments, which leaves the file's length as
        // the one thing to report.
        std::ofstream out(big);
        out << default_text;
        for (int i = 0; i < 20000; ++i) out << "# padding\n";
    }
    // The folder's problem is still in the vector and would spoil the count of one below.
    problems.clear();
    EXPECT_EQ(host::load_sim_state(big, s, problems), host::load_outcome::loaded);
    EXPECT_EQ(problems.size(), 1u);
}

// A path that holds something other than a regular file (its kind named
// in the reason given) is refused, and left as it was.
void expect_left_alone(const fs::path& p, const char* kind) {
    struct stat before;
    // lstat looks at the link itself, not its target, so this works for a dangling link too.
    ASSERT_EQ(lstat(p.c_str(), &before), 0);
    std::string why, error;
    EXPECT_FALSE(host::sim_file_usable(p, why));
    EXPECT_NE(why.find(kind), std::string::npos) << why;
    sim::pc_state s;
    std::vector<std::string> problems;
    EXPECT_EQ(host::load_sim_state(p, s, problems), host::load_outcome::failed);
    EXPECT_FALSE(host::save_sim_state(p, s, error));
    struct stat after;
    ASSERT_EQ(lstat(p.c_str(), &after), 0);
    // A save that renamed a new file over the path would leave another inode there, even if the
    // name looks the same.
    EXPECT_EQ(after.st_ino, before.st_ino) << "it was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// A socket at p, bound through the folder's descriptor, since a path that
// long may not fit a socket's address.
bool make_socket(const fs::path& p) {
    int dir = open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // /proc/self/fd/N leads to the folder open as N, which keeps the address short however deep
    // the folder is. The descriptor must therefore stay open until bind has returned.
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", dir,
                  p.filename().c_str());
    bool made = dir >= 0 && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    if (dir >= 0) close(dir);
    return made;
}

// Whatever is at the state file's path that is not a regular file is refused
// and left as it was: a FIFO, a socket, a folder, a symbolic link (even to a
// regular file, whose text stays as it was). A device node: the next test.
TEST(SimStateFile, PathsThatAreNotRegularFilesAreLeftAlone) {
    temp_folder t;
    fs::path target = t.path / "target";
    { std::ofstream(target) << "precious\n"; }
    struct row {
        const char* name;
        const char* kind;  // in the reason given
        // Makes the object at the first path; only the "link" row uses the target. A plain
        // function pointer is enough because the lambdas capture nothing.
        bool (*make)(const fs::path&, const fs::path& target);
    };
    const row rows[] = {
        {"fifo", "a FIFO", [](const fs::path& p, const fs::path&) { return mkfifo(p.c_str(), 0644) == 0; }},
        {"socket", "a socket", [](const fs::path& p, const fs::path&) { return make_socket(p); }},
        {"folder", "a folder", [](const fs::path& p, const fs::path&) { return fs::create_directory(p); }},
        {"link", "a symbolic link",
         [](const fs::path& p, const fs::path& to) { return symlink(to.c_str(), p.c_str()) == 0; }},
        {"dangling", "a symbolic link",
         [](const fs::path& p, const fs::path&) { return symlink("nowhere", p.c_str()) == 0; }},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        fs::path p = t.path / r.name;
        if (!r.make(p, target)) {
            ADD_FAILURE() << r.name << ": cannot make it: " << std::strerror(errno);
            // Goes on to the next kind, so one that cannot be made here does not hide the results
            // of the others.
            continue;
        }
        expect_left_alone(p, r.kind);
    }
    EXPECT_EQ(slurp(target), "precious\n") << "a link's target is not written";
    std::string why;
    // A missing path counts as usable, because a load would create the file there.
    EXPECT_TRUE(host::sim_file_usable(t.path / "missing", why));
    EXPECT_TRUE(host::sim_file_usable(target, why));
    // These name a folder by their form alone: "missing" was accepted just above, but "missing/"
    // is not.
    for (const char* folder_name : {"missing/", "missing/..", "."}) {
        why.clear();
        EXPECT_FALSE(host::sim_file_usable(t.path / folder_name, why)) << folder_name;
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << folder_name;
    }
    // Asking whether a path is usable must not create anything.
    EXPECT_FALSE(fs::exists(t.path / "missing"));
}

// A device node (here a copy of /dev/full) likewise; only root may make one.
TEST(SimStateFile, ADeviceNodeIsLeftAlone) {
    temp_folder t;
    const fs::path p = t.path / "full";
    // Only EPERM skips the test; another error is a real failure and is reported as one.
    if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        if (errno == EPERM)
            GTEST_SKIP()
                << "making a device node needs root (CAP_MKNOD); the FIFO and the socket stand for it";
        FAIL() << "cannot make it: " << std::strerror(errno);
    }
    expect_left_alone(p, "a character device");
}

// A save takes the temporary name from a killed program (nobody holds its
// file) at once, waits for a live one, and gives up, saying so, when the name
// stays held.
TEST(SimStateFile, SaveFreesTheTemporaryNameOfKilledProgramsOnly) {
    temp_folder t;
    fs::path f = t.path / "sim";
    // The temporary file sits beside the state file, named as a dot, the file's name and
    // ".kx-new". The test relies on this exact name to stand in for another program.
    const fs::path temp = t.path / ".sim.kx-new";
    std::string error;
    // The stream is a temporary object, closed at the end of the statement, and no lock is held on
    // the file, so it looks like one left by a killed program.
    std::ofstream(temp) << "card absent\n";
    ASSERT_TRUE(host::save_sim_state(f, sim::pc_state{}, error)) << error;
    EXPECT_FALSE(fs::exists(temp));

    { std::ofstream(temp) << "being written"; }
    int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so the save's own open of the same file
    // conflicts with it even within one process. That lets the test play the other program.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // as its live writer holds it
    sim::pc_state changed;
    changed.set_level(9);
    EXPECT_FALSE(host::save_sim_state(f, changed, error));
    EXPECT_NE(error.find("stays in use"), std::string::npos) << error;
    EXPECT_EQ(slurp(temp), "being written") << "a live program's file was touched";
    // The failed save left the text of the first one, the default state, in place.
    EXPECT_EQ(slurp(f), host::format_sim_state(sim::pc_state{}));
    // Closing the only descriptor drops the lock but leaves the file, which turns the live writer
    // into a killed one; the next save may then take the name.
    close(fd);
    ASSERT_TRUE(host::save_sim_state(f, changed, error)) << error;
    EXPECT_EQ(slurp(f), host::format_sim_state(changed));
    EXPECT_FALSE(fs::exists(temp));
}

// A file that cannot be created because its temporary name stays held says
// so once, not naming the file (the caller's message does), and shows the
// temporary name's bytes safely.
TEST(SimStateFile, AHeldTemporaryNameIsToldOnceAndShownSafely) {
    temp_folder t;
    // The name holds a raw escape and a bell character, which a terminal would act on if they were
    // printed as they are.
    const fs::path f = t.path / "s\x1b]2;T\x07";
    const fs::path temp = t.path / ".s\x1b]2;T\x07.kx-new";
    { std::ofstream(temp) << "being written"; }
    int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    sim::pc_state s;
    std::vector<std::string> problems;
    // The state file does not exist, so the load tries to create it, and that save runs into the
    // held temporary name.
    EXPECT_EQ(host::load_sim_state(f, s, problems), host::load_outcome::failed);
    // Comparing the whole vector proves there is exactly one message. In it the escape character
    // is shown as \e and the bell as \x07.
    EXPECT_EQ(problems, std::vector<std::string>{"cannot create it: its temporary file .s\\e]2;T\\x07.kx-new "
                                                 "stays in use by another program"});
    close(fd);
}

}  // namespace
