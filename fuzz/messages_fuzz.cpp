// The message loader with the catalogue: arbitrary message files in the
// current directory, some missing or named in another case, loaded by
// load_messages and looked up with message() and message_slot().
//
// Input: records of a selector byte, a length byte and that many bytes. The
// selector's low seven bits modulo 67 choose the slot whose file gets the
// bytes (66: the file of slot length % 66 goes missing, and the record has no
// bytes); its top bit names the file in capitals. The bytes left over after
// the records are file numbers for message().
//
// Checks: each slot holds what a model of DOS text-mode reading gives for its
// file (CR LF as LF, a lone CR kept, Ctrl+Z ends; byte 255 ends the text; at
// most 249 bytes), a missing file leaves its slot empty and is reported once,
// and message() gives the text of its file's slot or an empty text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/files/dos_files.h"
#include "setup/messages.h"

namespace fs = std::filesystem;

namespace {

int slot_file(int slot) { return slot == 64 ? 79 : slot == 65 ? 201 : 41 + slot; }
std::string default_text(int file) { return "text " + std::to_string(file); }

const fs::path& folder() {
    static fs::path f = [] {
        fs::path p = fuzz_support::scratch_folder() / "cwd";
        fs::create_directories(p);
        for (int s = 0; s < 66; ++s)
            std::ofstream(p / ("msg" + std::to_string(slot_file(s))), std::ios::binary)
                << default_text(slot_file(s));
        host::set_current_dir(p);
        return p;
    }();
    return f;
}

void put(const fs::path& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fuzz_support::finding("cannot write a message file");
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fuzz_support::finding("cannot write a message file");
    ::close(fd);
}

const char zeros[message_slot_size] = {};

// What a slot holds for a file's raw bytes.
std::string model_text(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(raw[i]);
        if (b == 26) break;
        if (b == 13 && i + 1 < raw.size() && raw[i + 1] == 10) {
            b = 10;
            ++i;
        }
        if (b == 255) break;
        if (text.size() < 249) text += static_cast<char>(b);
    }
    return text;
}

struct file_state {
    bool changed = false;
    bool missing = false;
    bool capitals = false;
    std::string raw;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = folder();
    // By file number: 41 to 104 and 201 (index 105).
    file_state files[106];
    auto index = [](int file) { return file == 201 ? 105 : file; };
    size_t i = 0;
    int records = 0;
    while (i + 2 <= size && records < 8) {
        unsigned char selector = data[i], len = data[i + 1];
        int choice = (selector & 0x7f) % 67;
        if (choice == 66) {
            file_state& f = files[index(slot_file(len % 66))];
            f.changed = f.missing = true;
            i += 2;
        } else {
            if (i + 2 + len > size) break;
            file_state& f = files[index(slot_file(choice))];
            f.changed = true;
            f.missing = false;
            f.capitals = (selector & 0x80) != 0;
            f.raw.assign(reinterpret_cast<const char*>(data + i + 2), len);
            i += 2 + len;
        }
        ++records;
    }
    for (int file = 41; file <= 201; ++file) {
        if (file > 104 && file != 201) continue;
        const file_state& f = files[index(file)];
        if (!f.changed) continue;
        std::string name = "msg" + std::to_string(file);
        ::unlink((dir / name).c_str());
        if (!f.missing) put(dir / (f.capitals ? "MSG" + std::to_string(file) : name), f.raw);
    }

    catalogue = message_catalogue{};
    std::size_t out_before = fuzz_support::stdout_bytes();
    load_messages();
    std::size_t missing = 0;
    for (int s = 0; s < 66; ++s) {
        const char* slot = catalogue.message_table[s];
        FUZZ_CHECK(std::memchr(slot, 0, message_slot_size) != nullptr);
        const file_state& f = files[index(slot_file(s))];
        std::string want = !f.changed ? default_text(slot_file(s)) : f.missing ? "" : model_text(f.raw);
        if (f.changed && f.missing) ++missing;
        FUZZ_CHECK(std::memcmp(slot, want.data(), want.size()) == 0);
        FUZZ_CHECK(std::memcmp(slot + want.size(), zeros, message_slot_size - want.size()) == 0);
    }
    const std::size_t report = std::strlen("FILE ERROR\n") + std::strlen("Press any key to continue .");
    FUZZ_CHECK(fuzz_support::stdout_bytes() - out_before == missing * report);

    for (; i + 1 < size; i += 2) {
        int number = static_cast<int16_t>(data[i] | data[i + 1] << 8);
        const char* text = message(number);
        int slot = message_slot(number);
        bool has_slot = (number >= 41 && number <= 104) || number == 201;
        FUZZ_CHECK(has_slot == (slot >= 0));
        if (has_slot) {
            FUZZ_CHECK(slot == (number == 201 ? 65 : number - 41));
            FUZZ_CHECK(text == catalogue.message_table[slot]);
        } else {
            FUZZ_CHECK(slot == -1 && text[0] == 0);
        }
    }

    // Every file as it was, for the next input.
    for (int file = 41; file <= 201; ++file) {
        if (file > 104 && file != 201) continue;
        const file_state& f = files[index(file)];
        if (!f.changed) continue;
        ::unlink((dir / ("MSG" + std::to_string(file))).c_str());
        put(dir / ("msg" + std::to_string(file)), default_text(file));
    }
    return 0;
}
