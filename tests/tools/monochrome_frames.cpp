// Writes frames of the text display (4000 bytes each: glyph, attribute, as
// the adapter's text memory holds them) as a monochrome adapter shows them,
// through the same table as the programs; with --black-and-white, as a CGA
// shows them on a monitor without colours (mode 2), where nothing can be
// underlined: every reverse cell is black on light grey, what the table
// underlines is bright, and everything else is plain.
//
//   monochrome_frames [--black-and-white] IN OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/monochrome.h"

namespace {

u8 black_and_white(u8 attr) {
    if (mono::is_reverse(attr)) return mono::reverse;
    if (mono::is_underline(attr)) return mono::intense;
    return mono::plain;
}

}  // namespace

int main(int argc, char** argv) {
    const bool bw = argc == 4 && std::string(argv[1]) == "--black-and-white";
    if (bw) ++argv, --argc;
    if (argc != 3) {
        std::fprintf(stderr, "usage: monochrome_frames [--black-and-white] IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "monochrome_frames: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const platform::cell m = mono::cell_of({static_cast<u8>(bytes[i]), static_cast<u8>(bytes[i + 1])});
        bytes[i] = static_cast<char>(m.code);
        bytes[i + 1] = static_cast<char>(bw ? black_and_white(m.attr) : m.attr);
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
