// Files by DOS path on Linux: where a DOS path leads, text-mode reading, and
// writes that replace a file whole or not at all.
#include "platform/host/files/dos_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/files/unsaved_files.h"
#include "platform/platform.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace fs = std::filesystem;
using platform::file_mode;

namespace {

std::string read_all(const char* dos_path, file_mode mode) {
    int h = platform::file_open(dos_path, mode);
    EXPECT_NE(h, platform::no_file) << dos_path;
    std::string s;
    for (int b; (b = platform::file_get(h)) >= 0;) s += static_cast<char>(b);
    EXPECT_TRUE(platform::file_close(h));
    return s;
}

bool write_all(const char* dos_path, const std::string& bytes) {
    int h = platform::file_open(dos_path, file_mode::write_binary);
    if (h == platform::no_file) return false;
    bool ok = true;
    for (char c : bytes) ok = platform::file_put(h, static_cast<u8>(c)) && ok;
    return platform::file_close(h) && ok;
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        fs::create_directories(headless::drive_c() / "SUB");
        headless::write_file(headless::drive_c() / "KX_DATA", "5");
        headless::write_file(headless::current_dir() / "MSG41", "hello");
    }
};

}  // namespace

TEST_F(DosFiles, PathsMapIntoTheirFolders) {
    struct row {
        const char* dos;
        const char* folder;  // "C" drive C, "." the current directory
        const char* rel;
    };
    const std::vector<row> rows = {
        {"C:\\KX_DATA", "C", "KX_DATA"},
        {"c:\\kx_data", "C", "KX_DATA"},  // an existing entry wins over the spelling
        {"c:\\T_HOT.DAT", "C", "T_HOT.DAT"},
        {"C:\\t_hot.dat", "C", "t_hot.dat"},  // a new name keeps its case
        {"C:KX_DATA", "C", "KX_DATA"},
        {"C:/KX_DATA", "C", "KX_DATA"},
        {"C:\\\\.\\KX_DATA", "C", "KX_DATA"},
        {"C:\\SUB\\..\\KX_DATA", "C", "KX_DATA"},
        {"c:\\sub\\new", "C", "SUB/new"},
        {"msg41", ".", "MSG41"},
        {"MSG42", ".", "MSG42"},
        {"HELVB.FON", ".", "HELVB.FON"},
        {"c:\\mixed", "C", "MIXED"},  // of two that match, the first in sorted order
        {"c:\\ALONGERNAME.TEXT", "C", "aLongerName.text"},
    };
    headless::write_file(headless::drive_c() / "Mixed", "");
    headless::write_file(headless::drive_c() / "MIXED", "");
    headless::write_file(headless::drive_c() / "aLongerName.text", "");
    // The same in folders large enough that names are looked up spelling by
    // spelling rather than by listing the folder.
    for (int size : {0, 6000}) {
        SCOPED_TRACE("other files: " + std::to_string(size));
        for (int i = 0; i < size; ++i) {
            headless::write_file(headless::drive_c() / ("other" + std::to_string(i)), "");
            headless::write_file(headless::current_dir() / ("other" + std::to_string(i)), "");
        }
        for (const auto& r : rows) {
            TABLE_CASE(rows, r);
            fs::path base = std::string(r.folder) == "C" ? headless::drive_c() : headless::current_dir();
            auto got = host::resolve_dos_path(r.dos);
            ASSERT_TRUE(got) << r.dos;
            EXPECT_EQ(*got, base / r.rel) << r.dos;
        }
    }
}

TEST_F(DosFiles, PathsOutsideTheirFolderNameNothing) {
    fs::path outside = headless::drive_c().parent_path() / "outside";
    headless::write_file(outside, "secret");
    fs::create_symlink(outside, headless::drive_c() / "LINK");
    fs::create_symlink(headless::drive_c().parent_path(), headless::drive_c() / "UP");
    // Links that stay inside the folder are no more followed (DOS has none):
    // at a file's own name, in drive C and in the current directory.
    fs::create_symlink("KX_DATA", headless::drive_c() / "INSIDE");
    fs::create_symlink("MSG41", headless::current_dir() / "MSG43");

    for (const char* dos : {"D:\\X", "a:\\KX_DATA", "1:\\KX_DATA", "C:\\..\\..\\etc\\passwd", "..\\x",
                            "C:\\SUB\\..\\..\\outside", "C:..\\outside", "C:\\LINK", "C:\\UP\\outside", "",
                            "C:", "C:\\", "C:\\SUB\\..", "C:\\INSIDE", "c:\\inside", "MSG43", "msg43"}) {
        EXPECT_FALSE(host::resolve_dos_path(dos)) << dos;
        EXPECT_EQ(platform::file_open(dos, file_mode::read_binary), platform::no_file) << dos;
        EXPECT_EQ(platform::file_open(dos, file_mode::write_binary), platform::no_file) << dos;
    }
    // A name too long to look up cannot be shown to stay inside either.
    const std::string too_long = "C:\\" + std::string(300, 'x');
    EXPECT_FALSE(host::resolve_dos_path(too_long));
    EXPECT_FALSE(host::resolve_dos_path("C:\\LINK\\" + std::string(300, 'x')));
    EXPECT_EQ(headless::read_file(outside), "secret");
}

TEST_F(DosFiles, OpensByCaseInsensitiveName) {
    EXPECT_EQ(read_all("msg41", file_mode::read_text), "hello");
    EXPECT_EQ(read_all("c:\\Kx_Data", file_mode::read_binary), "5");
    EXPECT_EQ(platform::file_open("msg42", file_mode::read_text), platform::no_file);
    EXPECT_EQ(platform::file_open("C:\\SUB", file_mode::read_binary), platform::no_file);  // a folder
}

// A name looked for in vain is found once another program has made it, in
// whatever case, right after the look (c:\T_HOT.DAT, made while cardsetup
// runs, is read at its end): the folder's listing is made again.
TEST_F(DosFiles, ANameMadeAfterALookInVainIsFound) {
    for (const char* made : {"t_hot.dat", "T_hot.DAT", "T_HOT.DAT"}) {
        SCOPED_TRACE(made);
        fs::remove_all(headless::drive_c());
        fs::create_directories(headless::drive_c());
        EXPECT_EQ(platform::file_open("c:\\t_Hot.dat", file_mode::read_binary), platform::no_file);
        headless::write_file(headless::drive_c() / made, "1");
        EXPECT_EQ(read_all("c:\\t_Hot.dat", file_mode::read_binary), "1");
    }
}

// A FIFO put where a message file is looked for holds nothing up: it reads
// as what it has at once (nothing, with no writer), and a folder is no file.
TEST_F(DosFiles, AFifoOrAFolderAtAFileNameHoldsNothingUp) {
    ASSERT_EQ(mkfifo((headless::current_dir() / "MSG42").c_str(), 0644), 0);
    fs::create_directories(headless::current_dir() / "MSG43");
    alarm(10);  // a wait here ends the test
    EXPECT_EQ(read_all("MSG42", file_mode::read_text), "");
    EXPECT_EQ(platform::file_open("MSG43", file_mode::read_text), platform::no_file);
    alarm(0);
}

TEST_F(DosFiles, TextModeTranslatesWhatBinaryModeKeeps) {
    struct row {
        std::string raw, text;
    };
    std::string across_buffer(4095, 'x');  // a CR LF pair split between two reads
    const std::vector<row> rows = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\rb"},
        {"a\r", "a\r"},
        {"\r\r\n", "\r\n"},
        {"a\x1a"
         "bc",
         "a"},
        {"a\r\x1a\r\n", "a\r"},
        {"\x1a", ""},
        {"", ""},
        {std::string("\0\xff\n", 3), std::string("\0\xff\n", 3)},
        {across_buffer + "\r\nz", across_buffer + "\nz"},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        headless::write_file(headless::current_dir() / "msg50", r.raw);
        EXPECT_EQ(read_all("msg50", file_mode::read_text), r.text) << testing::PrintToString(r.raw);
        EXPECT_EQ(read_all("msg50", file_mode::read_binary), r.raw) << testing::PrintToString(r.raw);
    }
}

TEST_F(DosFiles, AWriteReplacesTheFileExactlyAtClose) {
    headless::write_file(headless::drive_c() / "KX_DATA", "OLD CONTENTS, LONGER");
    fs::permissions(headless::drive_c() / "KX_DATA", fs::perms(0640));
    int h = platform::file_open("c:\\kx_data", file_mode::write_binary);
    ASSERT_NE(h, platform::no_file);
    for (int b : {49, 12, 78, 74}) EXPECT_TRUE(platform::file_put(h, static_cast<u8>(b)));
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), "OLD CONTENTS, LONGER");
    EXPECT_TRUE(platform::file_close(h));
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), "1\x0cNJ");
    EXPECT_EQ(fs::status(headless::drive_c() / "KX_DATA").permissions(), fs::perms(0640));
    EXPECT_EQ(entries(headless::drive_c()), (std::vector<std::string>{"KX_DATA", "SUB"}));

    EXPECT_TRUE(write_all("c:\\T_HOT.DAT", "1"));
    EXPECT_EQ(headless::read_file(headless::drive_c() / "T_HOT.DAT"), "1");
}

TEST_F(DosFiles, AFailedWriteKeepsTheOldFile) {
    // The file size limit makes the buffered bytes fail to reach the disk.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    int h = platform::file_open("C:\\KX_DATA", file_mode::write_binary);
    bool all_put = true;
    for (int i = 0; i < 10000; ++i) all_put = platform::file_put(h, 'x') && all_put;
    bool closed = platform::file_close(h);
    int small_h = platform::file_open("C:\\KX_DATA", file_mode::write_binary);
    for (int i = 0; i < 200; ++i) platform::file_put(small_h, 'y');  // fails only at close
    bool small_closed = platform::file_close(small_h);

    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(all_put);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(small_closed);
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), "5");
    EXPECT_EQ(entries(headless::drive_c()), (std::vector<std::string>{"KX_DATA", "SUB"}));
}

TEST_F(DosFiles, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    fs::permissions(headless::drive_c(), fs::perms(0555));
    fs::permissions(headless::drive_c().parent_path(), fs::perms(0755));
    bool written;
    if (access(headless::drive_c().c_str(), W_OK) != 0) {
        written = write_all("C:\\KX_DATA", "1234");
    } else {
        // This user may write any folder: try it as one who may not.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
            _exit(write_all("C:\\KX_DATA", "1234") ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot give up the right to write folders";
        written = WEXITSTATUS(status) != 0;
    }
    fs::permissions(headless::drive_c(), fs::perms(0755));
    EXPECT_FALSE(written);
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), "5");
    EXPECT_EQ(entries(headless::drive_c()), (std::vector<std::string>{"KX_DATA", "SUB"}));
}

TEST_F(DosFiles, AWriteThatDisappearsBeforeCloseKeepsTheOldFile) {
    // The folder goes away under the open file: the rename cannot happen.
    fs::create_directories(headless::drive_c() / "SUB" / "DEEP");
    int h = platform::file_open("C:\\SUB\\DEEP\\F", file_mode::write_binary);
    ASSERT_NE(h, platform::no_file);
    EXPECT_TRUE(platform::file_put(h, 'a'));
    fs::remove_all(headless::drive_c() / "SUB" / "DEEP");
    EXPECT_FALSE(platform::file_close(h));
}

TEST_F(DosFiles, AWriteWhoseNameIsTakenByAFolderBeforeCloseFailsAndLeavesNothing) {
    // The new file cannot be renamed over a folder: the close fails and its
    // temporary file goes.
    int h = platform::file_open("C:\\NEW", file_mode::write_binary);
    ASSERT_NE(h, platform::no_file);
    EXPECT_TRUE(platform::file_put(h, 'a'));
    fs::create_directory(headless::drive_c() / "NEW");
    EXPECT_FALSE(platform::file_close(h));
    EXPECT_TRUE(fs::is_directory(headless::drive_c() / "NEW"));
    EXPECT_EQ(entries(headless::drive_c()), (std::vector<std::string>{"KX_DATA", "NEW", "SUB"}));
}

// Each save that fails is noted, saying where and why, for the line that the
// run prints after the end; the saves that succeed are not.
TEST_F(DosFiles, AFailedSaveIsNotedWithItsReason) {
    struct row {
        const char* name;
        void (*make)(const fs::path& file);
        const char* why;
    };
    const row rows[] = {
        {"a read-only file, for root too", [](const fs::path& f) { fs::permissions(f, fs::perms(0444)); },
         "Permission denied"},
        {"a folder in its place",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         },
         "it is a folder, not a regular file"},
        {"a FIFO in its place",
         [](const fs::path& f) {
             fs::remove(f);
             ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
         },
         "it is a FIFO, not a regular file"},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        SetUp();
        host::take_unsaved_lines();
        const fs::path file = headless::drive_c() / "KX_DATA";
        r.make(file);
        EXPECT_FALSE(write_all("C:\\KX_DATA", "1234"));
        EXPECT_EQ(host::take_unsaved_lines(),
                  std::vector<std::string>{"C:\\KX_DATA could not be saved in " + file.string() + ": " +
                                           r.why + "; the file stays as it was"});
    }
    {
        SCOPED_TRACE("drive C a file");
        SetUp();
        host::take_unsaved_lines();
        const fs::path file = headless::drive_c() / "KX_DATA";
        host::set_drive_c(file);
        EXPECT_FALSE(write_all("C:\\KX_DATA", "1234"));
        EXPECT_EQ(host::take_unsaved_lines(),
                  std::vector<std::string>{"C:\\KX_DATA could not be saved in drive C's folder " +
                                           file.string() + ": Not a directory; the file stays as it was"});
    }
    SetUp();
    EXPECT_TRUE(write_all("C:\\KX_DATA", "1234"));
    EXPECT_TRUE(host::take_unsaved_lines().empty()) << "a save made";
    fs::permissions(headless::drive_c() / "KX_DATA", fs::perms(0444));
    for (int i = 0; i < 12; ++i) write_all("C:\\KX_DATA", "1234");
    const std::vector<std::string> lines = host::take_unsaved_lines();
    ASSERT_EQ(lines.size(), 11u) << "ten lines, then one for the rest";
    EXPECT_EQ(lines.back(), "and 2 more saves could not be made");
}

TEST_F(DosFiles, TheHandleTableIsFixedAndBadHandlesAreHarmless) {
    std::vector<int> handles;
    for (int i = 0; i < 8; ++i) {
        int h = platform::file_open("msg41", file_mode::read_binary);
        ASSERT_NE(h, platform::no_file) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(platform::file_open("msg41", file_mode::read_binary), platform::no_file);
    EXPECT_EQ(platform::file_open("C:\\KX_DATA", file_mode::write_binary), platform::no_file);
    EXPECT_TRUE(platform::file_close(handles[3]));
    int again = platform::file_open("msg41", file_mode::read_text);
    EXPECT_NE(again, platform::no_file);
    EXPECT_EQ(platform::file_get(again), 'h');

    int w = handles[0];
    for (int bad : {platform::no_file, -7, 8, 1000}) {
        EXPECT_EQ(platform::file_get(bad), -1) << bad;
        EXPECT_FALSE(platform::file_put(bad, 'x')) << bad;
        EXPECT_FALSE(platform::file_close(bad)) << bad;
    }
    EXPECT_FALSE(platform::file_put(w, 'x'));  // a reading handle takes no bytes
    EXPECT_TRUE(platform::file_close(w));
    EXPECT_EQ(platform::file_get(w), -1);  // closed
    EXPECT_FALSE(platform::file_close(w));

    // An unfinished write dropped by close_all_files leaves the old file.
    host::close_all_files();
    int unfinished = platform::file_open("C:\\KX_DATA", file_mode::write_binary);
    ASSERT_NE(unfinished, platform::no_file);
    EXPECT_EQ(platform::file_get(unfinished), -1);  // a writing handle gives no bytes
    platform::file_put(unfinished, '9');
    host::close_all_files();
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), "5");
    EXPECT_EQ(entries(headless::drive_c()), (std::vector<std::string>{"KX_DATA", "SUB"}));
}
