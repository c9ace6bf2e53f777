// The paced simulated PC of the Linux programs, on a fake host clock: how
// machine time follows host time, and how the state file is shared with
// kxsim.
#include "platform/host/sim/sim_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "tests/support/table_case.h"

namespace {

namespace fs = std::filesystem;
using sim::u64;

// Host time that moves only when told to, or when the backend sleeps.
struct fake_clock_data {
    u64 now = 1000000000;  // not zero, to show the backend counts from its start
    std::vector<u64> sleeps;
    u64 slept() const {
        u64 total = 0;
        for (u64 s : sleeps) total += s;
        return total;
    }
};

class fake_clock final : public host::pacing_clock {
  public:
    explicit fake_clock(fake_clock_data& d) : d_(d) {}
    u64 now_ns() override { return d_.now; }
    void sleep_ns(u64 ns) override {
        d_.sleeps.push_back(ns);
        d_.now += ns;
    }

  private:
    fake_clock_data& d_;
};

class SimBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "kx-simb-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(templ.data()));
        folder = templ;
        file = folder / "sim";
    }
    void TearDown() override { fs::remove_all(folder); }

    host::sim_backend& start() {
        backend = std::make_unique<host::sim_backend>(file, std::make_unique<fake_clock>(clock));
        return *backend;
    }
    std::string file_text() {
        std::ifstream f(file, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // What kxsim does: read, change, save atomically.
    template <class F>
    void kxsim_changes(F change) {
        sim::pc_state s;
        std::vector<std::string> problems;
        host::load_sim_state(file, s, problems);
        change(s);
        std::string error;
        ASSERT_TRUE(host::save_sim_state(file, s, error)) << error;
    }

    // What kxsim does on a file system with one-second times that hands the
    // freed inode number to the next new file: the new version of the file
    // has the same name, inode, size and time as the old. (Written in place
    // here, with the time put back.)
    template <class F>
    void change_leaving_the_stamp(F change) {
        struct stat before;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        std::vector<std::string> problems;
        sim::pc_state s = host::parse_sim_state(file_text(), problems);
        change(s);
        std::string text = host::format_sim_state(s);
        ASSERT_EQ(text.size(), static_cast<std::size_t>(before.st_size)) << "the change must keep the size";
        { std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << text; }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    fs::path folder, file;
    fake_clock_data clock;
    std::unique_ptr<host::sim_backend> backend;
};

TEST_F(SimBackend, PacedReadsAdvanceWithTheHostInFewSleeps) {
    host::sim_backend& b = start();
    long long worst_lead = 0;
    for (int i = 0; i < 100000; ++i) {
        b.read_byte(0x201);
        worst_lead = std::max(worst_lead, b.lead_ns());
    }
    constexpr u64 lead = host::sim_backend::max_lead_ns;
    // The accesses that skip the clock may take the lead a little further.
    constexpr u64 skipped = host::sim_backend::accesses_per_clock_read * sim::machine::access_ns;
    EXPECT_EQ(b.machine().now_ns(), 100000000u) << "100,000 accesses are 100 ms of machine time";
    EXPECT_LE(worst_lead, static_cast<long long>(lead + skipped));
    EXPECT_GE(clock.slept(), 100000000u - lead - skipped) << "the host kept up, less the lead";
    EXPECT_LE(clock.slept(), 100000000u);
    // A sleep about every 8 ms, not one every access or every millisecond.
    EXPECT_GE(clock.sleeps.size(), 11u);
    EXPECT_LE(clock.sleeps.size(), 13u);
    for (u64 s : clock.sleeps) EXPECT_LE(s, lead + skipped);
}

TEST_F(SimBackend, ABurstALittleLongerThanTheLeadWaitsLittle) {
    host::sim_backend& b = start();
    for (int i = 0; i < 10000; ++i) b.read_byte(0x201);  // 10 ms at once, as from idle
    EXPECT_EQ(clock.sleeps.size(), 1u);
    EXPECT_LE(clock.slept(), host::sim_backend::burst_sleep_ns + 100000u) << "not a sleep down to no lead";
    EXPECT_GE(clock.slept(), 10000000u - host::sim_backend::max_lead_ns);
}

TEST_F(SimBackend, EnabledInterruptsCatchUpAndDisabledOnesCountAccessesOnly) {
    host::sim_backend& b = start();
    b.read_byte(0x40);
    clock.now += 5000000;  // the host runs 5 ms on, say the program was descheduled
    b.read_byte(0x40);
    EXPECT_EQ(b.machine().now_ns(), 5000000u + 1000u) << "machine time never falls behind";

    b.set_interrupts(false);
    u64 before = b.machine().now_ns();
    for (int i = 0; i < 1791; ++i) {
        if (i == 100) clock.now += 7000000;  // the host scheduler steps in mid-measurement
        b.read_byte(0x201);
    }
    EXPECT_EQ(b.machine().now_ns() - before, 1791u * 1000u) << "exactly 1 us per access";

    b.set_interrupts(true);
    b.read_byte(0x201);
    EXPECT_GE(b.lead_ns(), 0) << "enabling lets it catch up";
    EXPECT_LE(b.lead_ns(), 1000);
}

TEST_F(SimBackend, MissingFileIsCreatedWithTheDefaults) {
    host::sim_backend& b = start();
    EXPECT_EQ(b.read_word(0x200), 0xFFFF) << "level 1 reads back as 15";
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(file_text(), host::format_sim_state(sim::pc_state{}));
}

TEST_F(SimBackend, KxsimChangesArriveAtTheNextCheck) {
    host::sim_backend& b = start();
    b.read_byte(0x201);
    kxsim_changes([](sim::pc_state& s) {
        s.card_present = false;
        s.button_down[sim::button_a1] = true;
    });
    clock.now += 10000000;  // 10 ms: not yet looked at again
    EXPECT_EQ(b.read_byte(0x201) & 0x10, 0x10);
    clock.now += host::sim_backend::recheck_ns;
    EXPECT_EQ(b.read_byte(0x201) & 0x10, 0) << "A1 is down now";
    EXPECT_EQ(b.read_word(0x200), 0xFFFF) << "and the card pulled";
}

TEST_F(SimBackend, CardWritesAreSavedKeepingOtherChanges) {
    host::sim_backend& b = start();
    b.read_byte(0x201);
    kxsim_changes([](sim::pc_state& s) { s.b = {sim::stick_mode::sweep, 0, 0}; });
    b.write_word(0x200, 0x0002);  // level 6, before the backend's next check
    b.settle();
    std::vector<std::string> problems;
    sim::pc_state on_disk = host::parse_sim_state(file_text(), problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(on_disk.level(), 6);
    EXPECT_TRUE(on_disk.has_last_write);
    EXPECT_EQ(on_disk.last_write, 2);
    EXPECT_EQ(on_disk.b.mode, sim::stick_mode::sweep) << "kxsim's change is kept";
    EXPECT_EQ(b.machine().state.b.mode, sim::stick_mode::sweep);

    // A level set by one run is what the next one reads.
    backend.reset();
    host::sim_backend& next = start();
    EXPECT_EQ(next.read_word(0x200) & 15, 2 ^ 8);
}

TEST_F(SimBackend, AChangeThatLeavesNameSizeAndTimeAloneArrivesToo) {
    host::sim_backend& b = start();
    b.read_byte(0x201);
    change_leaving_the_stamp([](sim::pc_state& s) { s.a = {sim::stick_mode::fixed, 41, 39}; });
    clock.now += host::sim_backend::recheck_ns;
    b.read_byte(0x201);
    EXPECT_EQ(b.machine().state.a.x, 41);
    EXPECT_EQ(b.machine().state.a.y, 39);
}

TEST_F(SimBackend, ACardWriteNeverSavesAnOlderCopyOfTheFile) {
    host::sim_backend& b = start();
    b.read_byte(0x201);
    // Within the same tick as the program's last look at the file.
    change_leaving_the_stamp([](sim::pc_state& s) { s.a = {sim::stick_mode::fixed, 12, 34}; });
    b.write_word(0x200, 0x0002);
    b.settle();
    std::vector<std::string> problems;
    sim::pc_state on_disk = host::parse_sim_state(file_text(), problems);
    EXPECT_EQ(on_disk.a.x, 12) << "kxsim's change was written back to the older position";
    EXPECT_EQ(on_disk.last_write, 2);
    EXPECT_EQ(on_disk.level(), 6);
}

TEST_F(SimBackend, DamagedFileRunsOnDefaultsForWhatCannotBeRead) {
    { std::ofstream(file) << "card absent\nlevel 99\n\x01\x02garbage\njoystick_a 12 34\n"; }
    host::sim_backend& b = start();
    EXPECT_EQ(b.machine().state.card_present, false);
    EXPECT_EQ(b.machine().state.level(), 1);
    EXPECT_EQ(b.machine().state.a.x, 12);
    EXPECT_EQ(b.machine().state.b.mode, sim::stick_mode::absent);
    b.read_byte(0x201);
    // The file is left alone until the program writes the card.
    EXPECT_NE(file_text().find("garbage"), std::string::npos);
}

TEST_F(SimBackend, FileThatGoesAwayKeepsTheStateAndComesBackOnAWrite) {
    host::sim_backend& b = start();
    kxsim_changes([](sim::pc_state& s) { s.set_level(3); });
    clock.now += host::sim_backend::recheck_ns;
    b.read_byte(0x201);
    fs::remove(file);
    clock.now += host::sim_backend::recheck_ns;
    b.read_byte(0x201);
    EXPECT_EQ(b.machine().state.level(), 3);
    b.write_word(0x200, 0x0007);
    b.settle();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_NE(file_text().find("last_write 0x0007"), std::string::npos);
}

// Saves of the state file (renames onto its name) from here on.
class save_counter {
  public:
    explicit save_counter(const fs::path& file) : name_(file.filename().string()) {
        fd_ = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~save_counter() { close(fd_); }
    int saves() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && name_ == e->name) ++saves_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        return saves_;
    }

  private:
    int fd_;
    std::string name_;
    int saves_ = 0;
};

TEST_F(SimBackend, WhenCardWritesAreSaved) {
    struct row {
        const char* name;
        std::function<void(host::sim_backend&)> run;
        int saves;
        int level_on_disk;  // before the backend ends
        int level_at_end;
    };
    const row rows[] = {
        // The card's presence test writes a level, reads it back and puts
        // the earlier one back: one save for it all.
        {"presence test",
         [](host::sim_backend& b) {
             b.read_word(0x200);
             b.write_word(0x200, 1 ^ 7);
             b.read_word(0x200);
             b.write_word(0x200, 0 ^ 7);
             b.read_byte(0x201);
         },
         1, 1, 1},
        {"presence test where the file holds the outcome already",
         [](host::sim_backend& b) {
             b.write_word(0x200, 0 ^ 7);
             b.settle();
             b.write_word(0x200, 1 ^ 7);
             b.write_word(0x200, 0 ^ 7);
             b.settle();
         },
         1, 1, 1},
        {"held until another port", [](host::sim_backend& b) { b.write_word(0x200, 0x0002); }, 0, 1, 6},
        {"saved at the next game port access",
         [](host::sim_backend& b) {
             b.write_word(0x200, 0x0002);
             b.read_byte(0x201);
         },
         1, 6, 6},
        {"saved before a key wait or an outside program",
         [](host::sim_backend& b) {
             b.write_word(0x200, 0x0002);
             b.settle();
         },
         1, 6, 6},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        fs::remove(file);
        host::sim_backend& b = start();
        save_counter counter(file);
        r.run(b);
        EXPECT_EQ(counter.saves(), r.saves);
        std::vector<std::string> problems;
        EXPECT_EQ(host::parse_sim_state(file_text(), problems).level(), r.level_on_disk);
        backend.reset();
        EXPECT_EQ(host::parse_sim_state(file_text(), problems).level(), r.level_at_end);
    }
}

TEST_F(SimBackend, AFolderMadeAtTheFirstStartIsWatchedToo) {
    file = folder / "new" / "state" / "sim";
    host::sim_backend& b = start();
    EXPECT_TRUE(b.watches_file());
    kxsim_changes([](sim::pc_state& s) { s.set_level(9); });
    clock.now += host::sim_backend::recheck_ns;
    b.read_byte(0x201);
    EXPECT_EQ(b.machine().state.level(), 9);
}

// The watch goes through the folder as the state file's functions reach
// it, where ".." takes back the name before it: a name that is not there
// (or that only root could see) on the way changes nothing.
TEST_F(SimBackend, TheWatchTakesTheFolderAsTheFileIsReached) {
    file = folder / "not-there" / ".." / "sim";
    host::sim_backend& b = start();
    EXPECT_TRUE(b.watches_file());
    EXPECT_TRUE(fs::exists(folder / "sim"));
}

TEST_F(SimBackend, TheWatchHearsOfChangesToTheFileOnly) {
    { std::ofstream(file) << "card present\n"; }
    host::sim_file_watch watch(file);
    ASSERT_TRUE(watch.watching());
    EXPECT_TRUE(watch.may_have_changed(0)) << "the first check: what came before the watch";
    EXPECT_FALSE(watch.may_have_changed(0)) << "nothing since";
    { std::ofstream(folder / "other") << "x"; }
    EXPECT_FALSE(watch.may_have_changed(0)) << "another file of the folder";
    kxsim_changes([](sim::pc_state& s) { s.set_level(4); });
    EXPECT_TRUE(watch.may_have_changed(0)) << "a save renamed onto the name";
    EXPECT_FALSE(watch.may_have_changed(0));
    { std::ofstream(file, std::ios::app) << "level 3\n"; }
    EXPECT_TRUE(watch.may_have_changed(0)) << "written in place";
    kxsim_changes([](sim::pc_state& s) { s.set_level(5); });
    EXPECT_TRUE(watch.may_have_changed(0)) << "a second save, onto the file the first one made";
    EXPECT_FALSE(watch.may_have_changed(0));
    fs::remove(file);
    EXPECT_TRUE(watch.may_have_changed(0)) << "removed";
    EXPECT_FALSE(watch.may_have_changed(0));
    { std::ofstream(folder / "other") << "y"; }
    EXPECT_FALSE(watch.may_have_changed(0)) << "another file, while the file is missing";
    kxsim_changes([](sim::pc_state& s) { s.set_level(6); });
    EXPECT_TRUE(watch.may_have_changed(0)) << "made again";
    { std::ofstream(file, std::ios::app) << "level 2\n"; }
    EXPECT_TRUE(watch.may_have_changed(0)) << "written in place after it was made again";
}

TEST_F(SimBackend, AFileMissingWhenTheWatchBeginsIsHeardOfWhenItComes) {
    fs::remove(file);
    host::sim_file_watch watch(file);
    ASSERT_TRUE(watch.watching());
    EXPECT_TRUE(watch.may_have_changed(0));
    EXPECT_FALSE(watch.may_have_changed(0));
    kxsim_changes([](sim::pc_state& s) { s.set_level(7); });
    EXPECT_TRUE(watch.may_have_changed(0)) << "made";
    kxsim_changes([](sim::pc_state& s) { s.set_level(8); });
    EXPECT_TRUE(watch.may_have_changed(0)) << "saved again";
    EXPECT_FALSE(watch.may_have_changed(0));
}

// File systems where inotify tells nothing of the changes (9p, NFS, FUSE:
// the watch is added and stays silent), or where there is no inotify at all.
int no_inotify(int) {
    errno = ENOSYS;
    return -1;
}
int silent_watch(int, const char*, std::uint32_t) { return 1; }
struct deaf_file_system {
    const char* name;
    host::inotify_calls calls;
};
const deaf_file_system deaf_file_systems[] = {
    {"no inotify", {no_inotify, ::inotify_add_watch}},
    {"watches that hear nothing", {::inotify_init1, silent_watch}},
};
class deaf_inotify {
  public:
    explicit deaf_inotify(const host::inotify_calls& calls) { host::sim_watch_inotify = calls; }
    ~deaf_inotify() { host::sim_watch_inotify = saved_; }
    deaf_inotify(const deaf_inotify&) = delete;
    deaf_inotify& operator=(const deaf_inotify&) = delete;

  private:
    host::inotify_calls saved_ = host::sim_watch_inotify;
};

// There, a change made by anyone reaches the program within half a second,
// found by looking at the file.
TEST_F(SimBackend, WithoutInotifyAChangeArrivesWithinHalfASecond) {
    for (const deaf_file_system& d : deaf_file_systems) {
        TABLE_CASE(deaf_file_systems, d);
        fs::remove(file);
        deaf_inotify deaf(d.calls);
        host::sim_backend& b = start();
        clock.now += host::sim_backend::recheck_ns;
        b.read_byte(0x201);  // the first check, which reads the file
        kxsim_changes([](sim::pc_state& s) { s.set_level(11); });
        u64 waited = 0;
        while (b.machine().state.level() != 11 && waited < 2000000000) {
            clock.now += host::sim_backend::recheck_ns;
            waited += host::sim_backend::recheck_ns;
            b.read_byte(0x201);
        }
        EXPECT_LE(waited, 500000000u) << "ms: " << waited / 1000000;
        backend.reset();
    }
}

// The looks say "maybe" only when the file looks changed: its inode (a
// save), its size or times (a write in place), or its coming and going;
// else the file is not read again.
TEST_F(SimBackend, WithoutInotifyTheFileIsLookedAtAndReadOnlyWhenItChanged) {
    for (const deaf_file_system& d : deaf_file_systems) {
        TABLE_CASE(deaf_file_systems, d);
        { std::ofstream(file) << "card present\n"; }
        deaf_inotify deaf(d.calls);
        host::sim_file_watch watch(file);
        u64 now = 1000000000;
        EXPECT_TRUE(watch.may_have_changed(now)) << "the first check";
        // Checks at the backend's pace, for a second: whether any said maybe.
        auto any_maybe = [&] {
            bool maybe = false;
            for (int i = 0; i < 20; ++i) maybe = watch.may_have_changed(now += 50000000) || maybe;
            return maybe;
        };
        EXPECT_FALSE(any_maybe()) << "nothing changed";
        const std::function<void()> changes[] = {
            [&] { kxsim_changes([](sim::pc_state& s) { s.set_level(4); }); },
            [&] { std::ofstream(file, std::ios::app) << "level 3\n"; },
            [&] { fs::remove(file); },
            [&] { kxsim_changes([](sim::pc_state& s) { s.set_level(6); }); },
        };
        const char* const what[] = {"a save", "a write in place", "removed", "made again"};
        for (int i = 0; i < 4; ++i) {
            changes[i]();
            EXPECT_TRUE(any_maybe()) << what[i];
            EXPECT_FALSE(any_maybe()) << what[i] << ", then nothing";
        }
    }
}

}  // namespace
