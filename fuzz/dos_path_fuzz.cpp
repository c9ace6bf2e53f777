// DOS path mapping fed arbitrary paths, over folders that hold files, a
// sub-folder, a large sub-folder, names that differ only in case and symbolic
// links that lead inside, outside, to themselves and nowhere.
//
// Input: the DOS path (it ends at its first zero byte, as a DOS path does).
// The first byte's low bit also opens the path for writing, and the write is
// dropped unfinished.
//
// Checks: a path that maps at all maps inside the folder it names (with every
// link followed); a dropped write changes nothing; the file outside is never
// opened for writing or changed.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/files/dos_files.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

struct fixture {
    fs::path c, cwd, secret, c_real, cwd_real;
    struct stat secret_before;
};

const fixture& folders() {
    static fixture f = [] {
        fixture x;
        fs::path root = fuzz_support::scratch_folder() / "paths";
        x.c = root / "c";
        x.cwd = root / "cwd";
        x.secret = root / "outside" / "secret";
        fs::create_directories(x.c / "SUB");
        fs::create_directories(x.cwd);
        fs::create_directories(root / "outside");
        std::ofstream(x.secret) << "secret";
        std::ofstream(x.c / "KX_DATA") << "5\x0cNJ";
        std::ofstream(x.c / "SUB" / "INNER") << "inner";
        std::ofstream(x.c / "Mixed") << "mixed";
        std::ofstream(x.c / "MIXED") << "MIXED";
        std::ofstream(x.cwd / "msg41") << "text 41";
        // A folder large enough that missing names are looked up spelling by
        // spelling instead of by listing it.
        fs::create_directories(x.c / "BIG");
        for (int i = 0; i < 4000; ++i) std::ofstream(x.c / "BIG" / ("f" + std::to_string(i)));
        std::ofstream(x.c / "BIG" / "Mixed") << "mixed";
        std::ofstream(x.c / "BIG" / "MIXED") << "MIXED";
        fs::create_symlink("../../outside", x.c / "BIG" / "OUT");
        fs::create_symlink(x.secret, x.c / "LINK");
        fs::create_symlink("..", x.c / "UP");
        fs::create_symlink("SUB", x.c / "INLINK");
        fs::create_symlink("LOOP", x.c / "LOOP");
        fs::create_symlink("nowhere/at/all", x.c / "DANGLING");
        fs::create_symlink("../c", x.cwd / "TOC");
        fs::create_symlink("../outside", x.cwd / "OUT");
        x.c_real = fs::canonical(x.c);
        x.cwd_real = fs::canonical(x.cwd);
        stat(x.secret.c_str(), &x.secret_before);
        host::set_drive_c(x.c);
        host::set_current_dir(x.cwd);
        return x;
    }();
    return f;
}

// Whether path lies inside the folder whose real path is root, worked out
// apart from the mapping's own check: realpath(3) of the longest part of the
// path that exists, the rest added as written, compared as text. A ".." in
// the part that does not exist counts as outside.
bool inside(const fs::path& root, const fs::path& path) {
    fs::path existing = path;
    std::vector<std::string> rest;
    char real[PATH_MAX];
    while (!realpath(existing.c_str(), real)) {
        if (!existing.has_relative_path()) return false;
        rest.insert(rest.begin(), existing.filename().string());
        existing = existing.parent_path();
    }
    std::string text = real;
    for (const std::string& name : rest) {
        if (name == "..") return false;
        if (name.empty() || name == ".") continue;
        text += "/" + name;
    }
    const std::string prefix = root.string() + "/";
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fixture& f = folders();
    std::string dos(reinterpret_cast<const char*>(data), size);
    auto mapped = host::resolve_dos_path(dos);
    std::string as_c = dos.substr(0, dos.find('\0'));
    bool on_c = as_c.size() >= 2 && as_c[1] == ':';
    if (mapped) {
        FUZZ_CHECK(!on_c || as_c[0] == 'c' || as_c[0] == 'C');
        FUZZ_CHECK(inside(on_c ? f.c_real : f.cwd_real, *mapped));
    }
    int h = platform::file_open(as_c.c_str(), platform::file_mode::read_binary);
    if (h != platform::no_file) {
        FUZZ_CHECK(mapped.has_value());
        for (int k = 0; k < 8 && platform::file_get(h) >= 0; ++k) {
        }
        FUZZ_CHECK(platform::file_close(h));
    }
    if (size > 0 && (data[0] & 1)) {
        int w = platform::file_open(as_c.c_str(), platform::file_mode::write_binary);
        if (w != platform::no_file) {
            FUZZ_CHECK(mapped.has_value());
            platform::file_put(w, 'x');
            host::close_all_files();  // dropped: the old file stays
            if (fs::exists(*mapped) && !fs::is_directory(*mapped)) FUZZ_CHECK(fs::file_size(*mapped) != 1);
        }
    }
    struct stat now;
    FUZZ_CHECK(stat(f.secret.c_str(), &now) == 0 && now.st_size == f.secret_before.st_size &&
               now.st_mtim.tv_nsec == f.secret_before.st_mtim.tv_nsec &&
               now.st_mtim.tv_sec == f.secret_before.st_mtim.tv_sec);
    return 0;
}
