// DOS file handles (INT 21h): the calls that the files, standard output and
// the test build share. Paths are zero-terminated DOS paths in the program's
// own segment.
#pragma once

#include "platform/types.h"

namespace dos {

constexpr u16 error_file_not_found = 2;
constexpr u8 access_read = 0, access_write = 1, access_read_write = 2;
constexpr u16 standard_output = 1;
// A file's attributes (INT 21h AX=4300h and 4301h).
constexpr u16 attribute_read_only = 0x01, attribute_hidden = 0x02, attribute_system = 0x04,
              attribute_volume = 0x08, attribute_directory = 0x10, attribute_archive = 0x20;

// The offset of an object of the program's own segment.
inline u16 offset_of(const void* p) { return static_cast<u16>(reinterpret_cast<__UINTPTR_TYPE__>(p)); }

// Each gives false on failure; error, when given, gets DOS's error code.
bool open(const char* path, u8 access, u16& handle, u16* error = nullptr);
bool create(const char* path, u16& handle);
void close(u16 handle);
// The bytes read (0 at the end of the file), or -1 on failure.
int read(u16 handle, void* target, int count);
// True when every byte was written.
bool write(u16 handle, const void* source, int count);
// Moves to offset 0 from the start (0) or the end (2); the new position.
bool seek(u16 handle, u8 origin, u32& position);
// Writes the handle's buffers to the disk (DOS 3.3 and later; older versions
// write them at close).
void commit(u16 handle);
bool remove(const char* path, u16* error = nullptr);
// DOS's rename, which does not replace an existing file.
bool rename(const char* from, const char* to);
bool get_attributes(const char* path, u16& attributes, u16* error = nullptr);
bool set_attributes(const char* path, u16 attributes);

}  // namespace dos
