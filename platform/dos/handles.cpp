/*
 * Each call loads a fresh dos_regs, issues INT 21h through one of two helpers, for a path or for a
 * handle, and turns the carry flag into the result. Output parameters are written only on success,
 * error only on failure.
 */
#include "platform/dos/handles.h"

#include "platform/dos/dos.h"

namespace dos {

namespace {

// A call with a path in DS:DX; the error code when it fails.
bool path_call(u16 ax, const char* path, dos_regs& r, u16* error) {
    r.ax = ax;
    r.dx = offset_of(path);
    if (int21(r)) return true;
    // On failure DOS leaves its error code in AX, where a successful open or create has the
    // handle.
    if (error) *error = r.ax;
    return false;
}

bool handle_call(u16 ax, u16 handle, dos_regs& r) {
    r.ax = ax;
    r.bx = handle;
    return int21(r);
}

}  // namespace

bool open(const char* path, u8 access, u16& handle, u16* error) {
    dos_regs r;
    if (!path_call(static_cast<u16>(0x3d00 | access), path, r, error)) return false;
    handle = r.ax;
    return true;
}

bool create(const char* path, u16& handle) {
    dos_regs r;  // CX 0: normal attributes
    if (!path_call(0x3c00, path, r, nullptr)) return false;
    handle = r.ax;
    return true;
}

void close(u16 handle) {
    dos_regs r;
    handle_call(0x3e00, handle, r);
}

int read(u16 handle, void* target, int count) {
    dos_regs r;
    r.cx = static_cast<u16>(count);
    r.dx = offset_of(target);
    if (!handle_call(0x3f00, handle, r)) return -1;
    return r.ax;
}

bool write(u16 handle, const void* source, int count) {
    dos_regs r;
    r.cx = static_cast<u16>(count);
    r.dx = offset_of(source);
    // A full disk is no DOS error: with 512 bytes asked and 200 written, carry is clear and AX is
    // 200, so the count must be compared too.
    return handle_call(0x4000, handle, r) && r.ax == count;
}

bool seek(u16 handle, u8 origin, u32& position) {
    dos_regs r;
    // CX:DX, the distance to move, stays 0 from dos_regs.
    if (!handle_call(static_cast<u16>(0x4200 | origin), handle, r)) return false;
    // DOS returns the position in DX:AX: DX 1 and AX 2 give 65538.
    position = (static_cast<u32>(r.dx) << 16) | r.ax;
    return true;
}

void commit(u16 handle) {
    dos_regs r;
    handle_call(0x6800, handle, r);
}

bool remove(const char* path, u16* error) {
    dos_regs r;
    return path_call(0x4100, path, r, error);
}

bool rename(const char* from, const char* to) {
    dos_regs r;
    r.di = offset_of(to);
    // The new name goes in ES:DI, and dos_regs would leave ES 0.
    r.es = own_segment();
    return path_call(0x5600, from, r, nullptr);
}

bool get_attributes(const char* path, u16& attributes, u16* error) {
    dos_regs r;
    if (!path_call(0x4300, path, r, error)) return false;
    attributes = r.cx;
    return true;
}

bool set_attributes(const char* path, u16 attributes) {
    dos_regs r;
    r.cx = attributes;
    return path_call(0x4301, path, r, nullptr);
}

}  // namespace dos
