// Files through DOS handles (INT 21h). Reading is buffered; text mode turns
// CR LF into LF and ends at a byte 26. A file opened for writing collects
// its bytes, and closing puts them in place so that the file always holds
// either its old or its new contents, even if the machine is reset at any
// moment:
//   - a file that DOS marks read-only is never written: the save fails, as
//     it does on MS-DOS, which refuses to open it for writing or to delete
//     it (some emulators allow both);
//   - an existing file of the same length is rewritten in place with one
//     write at offset 0 and committed: a file of at most one sector lives in
//     one sector, and the disk writes a sector whole;
//   - otherwise the bytes go to NAME.$$$ beside it, which is closed and read
//     back, then the old file is deleted and NAME.$$$ renamed to it (DOS's
//     rename does not replace a file). Only a file that did not hold the new
//     length can be missing for that moment; a stale NAME.$$$ is deleted
//     first. A NAME.$$$ that does not read back as written (a disk or a
//     network redirector that reports a write it did not make) is deleted
//     and the old file kept, as in a failed save; so is the old file on a
//     disk without a free cluster, where DOSBox 0.74 (on a floppy image)
//     reports the new file as written and reads it back, but never gives
//     it a cluster of its own. The new file keeps the old one's hidden
//     and system attributes.
// A file that DOS does not let the program write is left alone, and so is
// one on a disk that fails: the program's critical-error handler answers
// "fail", so the DOS call returns its error.
#include "platform/dos/dos.h"
#include "platform/dos/handles.h"
#include "platform/dos/hooks.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace {

// The programs hold one file open at a time (a message file, the settings
// file, the flag file); a second slot leaves room.
constexpr int max_files = 2;
constexpr int buffer_size = 512;  // one sector: the most a file opened for writing holds
constexpr int max_path = 80;

struct open_file {
    bool in_use = false;
    platform::file_mode mode = platform::file_mode::read_binary;
    u16 handle = 0;
    bool failed = false;  // a write did not fit, or a read failed
    int length = 0;       // bytes in the buffer
    int next = 0;         // the next byte to read from it
    bool at_end = false;
    platform::text_decoder text;
    char path[max_path + 5];  // with room for the ".$$$" of the temporary name
    u8 buffer[buffer_size];
};

open_file files[max_files];

open_file* file_of(int handle) {
    if (handle < 0 || handle >= max_files || !files[handle].in_use) return nullptr;
    return &files[handle];
}

int raw_next(open_file& f) {
    if (f.next >= f.length) {
        if (f.at_end) return -1;
        int got = dos::hooks::disk_error_reading(f.path) ? -1 : dos::read(f.handle, f.buffer, buffer_size);
        if (got <= 0) {
            f.at_end = true;
            f.failed = got < 0;
            return -1;
        }
        f.length = got;
        f.next = 0;
    }
    return f.buffer[f.next++];
}

// NAME.EXT becomes NAME.$$$ (the extension of the last name only).
void temporary_name(const char* path, char* out) {
    int n = 0;
    int dot = -1;
    for (; path[n] != 0; ++n) {
        out[n] = path[n];
        if (path[n] == '.') dot = n;
        if (path[n] == '\\' || path[n] == ':') dot = -1;
    }
    if (dot >= 0) n = dot;
    const char* ext = ".$$$";
    for (int i = 0; i < 5; ++i) out[n + i] = ext[i];
}

// The existing file of the same length, rewritten in place. False when that
// does not apply (another length); written tells whether it applied and
// succeeded.
bool rewrite_in_place(open_file& f, bool& written) {
    written = false;
    u16 handle;
    // A file that exists but cannot be opened for writing is left alone.
    if (!dos::open(f.path, dos::access_read_write, handle)) return true;
    u32 size = 0;
    bool same_length = dos::seek(handle, 2, size) && size == static_cast<u32>(f.length);
    if (same_length) {
        u32 start;
        written = dos::seek(handle, 0, start) && dos::write(handle, f.buffer, f.length);
        dos::commit(handle);
    }
    dos::close(handle);
    return same_length;
}

// Whether the file at path holds exactly the bytes of f's buffer.
bool reads_back(const char* path, const open_file& f) {
    u16 handle;
    if (!dos::open(path, dos::access_read, handle)) return false;
    bool same = true;
    for (int at = 0; same; ++at) {
        u8 byte;
        int got = dos::read(handle, &byte, 1);
        if (got != 1) {
            same = got == 0 && at == f.length;
            break;
        }
        same = at < f.length && byte == f.buffer[at];
    }
    dos::close(handle);
    return same;
}

// Whether the drive of the path has a free cluster for a new file (INT 21h
// AH=36h: BX the free clusters, AX FFFFh for a drive that is not there).
bool has_free_cluster(const char* path) {
    dos_regs r;
    r.ax = 0x3600;
    if (path[0] != 0 && path[1] == ':') r.dx = static_cast<u16>((path[0] | 0x20) - 'a' + 1);
    dos::int21(r);
    return r.ax == 0xffff || r.bx != 0;
}

// old_attributes: those of the file at f.path, or -1 where there is none.
bool replace_through_temporary(open_file& f, i32 old_attributes) {
    char temporary[max_path + 5];
    temporary_name(f.path, temporary);
    dos::remove(temporary);
    u16 handle;
    if (!has_free_cluster(f.path) || !dos::create(temporary, handle)) return false;
    bool written = dos::hooks::write_vanishes() || dos::write(handle, f.buffer, f.length);
    dos::commit(handle);
    dos::close(handle);
    written = written && reads_back(temporary, f);
    u16 error = 0;
    if (written && old_attributes >= 0)
        written = dos::remove(f.path, &error) || error == dos::error_file_not_found;
    if (written) written = dos::rename(temporary, f.path);
    if (!written) dos::remove(temporary);
    const u16 kept = static_cast<u16>(old_attributes) & (dos::attribute_hidden | dos::attribute_system);
    if (written && old_attributes >= 0 && kept != 0)
        dos::set_attributes(f.path, kept | dos::attribute_archive);
    return written;
}

bool put_in_place(open_file& f) {
    u16 attributes = 0, error = 0;
    if (!dos::get_attributes(f.path, attributes, &error))
        return error == dos::error_file_not_found && replace_through_temporary(f, -1);
    constexpr u16 not_writable = dos::attribute_read_only | dos::attribute_volume | dos::attribute_directory;
    if (attributes & not_writable) return false;
    bool written;
    if (rewrite_in_place(f, written)) return written;
    return replace_through_temporary(f, attributes);
}

}  // namespace

namespace platform {

int file_open(const char* dos_path, file_mode mode) {
    if (!dos_path) return no_file;
    int length = 0;
    while (dos_path[length] != 0) ++length;
    if (length == 0 || length > max_path) return no_file;
    int slot = 0;
    while (slot < max_files && files[slot].in_use) ++slot;
    if (slot == max_files) return no_file;
    open_file& f = files[slot];
    f = open_file{};
    f.mode = mode;
    for (int i = 0; i <= length; ++i) f.path[i] = dos_path[i];
    if (mode != file_mode::write_binary && !dos::open(dos_path, dos::access_read, f.handle)) return no_file;
    f.in_use = true;
    return slot;
}

int file_get(int handle) {
    open_file* f = file_of(handle);
    if (!f || f->mode == file_mode::write_binary) return -1;
    if (f->mode == file_mode::read_binary) return raw_next(*f);
    return text_next(f->text, [f] { return raw_next(*f); });
}

bool file_put(int handle, u8 byte) {
    open_file* f = file_of(handle);
    if (!f || f->mode != file_mode::write_binary) return false;
    if (f->length >= buffer_size) {
        f->failed = true;
        return false;
    }
    f->buffer[f->length++] = byte;
    return true;
}

bool file_close(int handle) {
    open_file* f = file_of(handle);
    if (!f) return false;
    bool result = true;
    if (f->mode == file_mode::write_binary) {
        result = !f->failed && !dos::hooks::disk_error() && put_in_place(*f);
    } else {
        dos::close(f->handle);
        result = !f->failed;
    }
    f->in_use = false;
    return result;
}

}  // namespace platform
