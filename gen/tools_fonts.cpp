// tools_fonts.cpp - the maintenance tools' two fonts (font_generator --tools).
//
//   font_generator --tools OUT_DIR SANS.ttf SANS_BOLD.ttf
//
// Renders the small font (codes 0x20-0xFF and a replacement box: 225 glyphs,
// line height 31) and the large font (0x20-0xFF, a bold range 0xBF-0xFF and a
// replacement box: 290 glyphs, line height 47) with FreeType, one bit a
// pixel, into the tools' glyph records: five-band profiles, then the columns
// of the portrait interface, bottom pixel first, with a run of equal columns
// stored once. The 8-bit codes are Windows-1252; a code without a character
// there (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D) draws the replacement box.
// Writes OUT_DIR/tools_font_data.cpp with tools_font_table and tools_glyph_table.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "font_generator --tools: %s\n", why.c_str());
    std::exit(1);
}

// Windows-1252 at 0x80-0x9F (0: no character).
constexpr std::array<std::uint32_t, 32> kCp1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::uint32_t unicode_of(int code)
{
    if (code == 0x7F)
        return 0;
    if (code >= 0x80 && code <= 0x9F)
        return kCp1252[static_cast<std::size_t>(code - 0x80)];
    return static_cast<std::uint32_t>(code);
}

struct FontSpec {
    int line_height, ascent, pixel_size;
};

// Ink of one glyph in its line box: rows 0..line_height-1 from the top of the
// line, columns from the character position.
struct Ink {
    int left = 0, width = 0, top = 0, height = 0, advance = 0;
    std::vector<std::vector<bool>> bits; // [row][column], height x width
};

bool render(FT_Face face, const FontSpec &spec, std::uint32_t unicode, Ink &ink)
{
    if (unicode == 0 || FT_Get_Char_Index(face, unicode) == 0)
        return false;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixel_size));
    if (FT_Load_Char(face, unicode, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    ink = Ink{};
    ink.advance = static_cast<int>((g->advance.x + 32) >> 6);
    int top = spec.ascent - g->bitmap_top;
    int skip = 0;
    if (top < 0) {
        skip = -top;
        top = 0;
    }
    const int rows = std::max(0, std::min(static_cast<int>(bm.rows) - skip, spec.line_height - top));
    const int width = static_cast<int>(bm.width);
    if (rows == 0 || width == 0) {
        ink.width = std::max(ink.advance, 1);
        return true;
    }
    ink.left = std::max(0, static_cast<int>(g->bitmap_left));
    ink.width = width;
    ink.top = top;
    ink.height = rows;
    ink.bits.assign(static_cast<std::size_t>(rows), std::vector<bool>(static_cast<std::size_t>(width), false));
    for (int r = 0; r < rows; ++r) {
        const unsigned char *line = bm.buffer + (skip + r) * bm.pitch;
        for (int c = 0; c < width; ++c)
            ink.bits[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = (line[c / 8] & (0x80 >> (c % 8))) != 0;
    }
    return true;
}

// A hollow box the size of a capital letter.
Ink replacement_box(const FontSpec &spec)
{
    Ink ink;
    ink.height = std::max(3, spec.ascent * 7 / 10);
    ink.width = std::max(3, ink.height * 6 / 10);
    ink.left = 1;
    ink.top = spec.ascent - ink.height;
    ink.advance = ink.width + 2;
    ink.bits.assign(static_cast<std::size_t>(ink.height), std::vector<bool>(static_cast<std::size_t>(ink.width), false));
    for (int r = 0; r < ink.height; ++r)
        for (int c = 0; c < ink.width; ++c)
            ink.bits[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                r == 0 || r == ink.height - 1 || c == 0 || c == ink.width - 1;
    return ink;
}

std::vector<std::uint8_t> encode(const Ink &ink, const FontSpec &spec, const std::string &what)
{
    if (ink.left + ink.width > 255 || ink.width > 255 || ink.height > 255 || ink.top > 255)
        fail(what + " does not fit a glyph record");
    // Profiles of five bands of the line box. A band without ink must not keep
    // a neighbour away: its left profile is the glyph's rightmost ink and its
    // right profile the leftmost (so "AV" closes up above the letters and
    // below them); a glyph without any ink (the space) spans its advance.
    int ink_left = 255, ink_right = -1;
    for (int r = 0; r < ink.height; ++r)
        for (int c = 0; c < ink.width; ++c)
            if (ink.bits[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) {
                ink_left = std::min(ink_left, ink.left + c);
                ink_right = std::max(ink_right, ink.left + c);
            }
    const bool any_ink = ink_right >= 0;
    if (!any_ink) {
        ink_left = 0;
        ink_right = std::max(0, ink.width - 1);
    }
    std::array<int, 5> left{}, right{};
    for (int k = 0; k < 5; ++k) {
        const int band_top = k * spec.line_height / 5, band_bottom = (k + 1) * spec.line_height / 5;
        int l = 255, rr = -1;
        for (int r = 0; r < ink.height; ++r) {
            const int line = ink.top + r;
            if (line < band_top || line >= band_bottom)
                continue;
            for (int c = 0; c < ink.width; ++c)
                if (ink.bits[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) {
                    l = std::min(l, ink.left + c);
                    rr = std::max(rr, ink.left + c);
                }
        }
        const bool inked = ink.height > 0 && ink_right >= ink_left && any_ink;
        left[static_cast<std::size_t>(k)] = rr >= 0 ? l : inked ? ink_right : ink_left;
        right[static_cast<std::size_t>(k)] = rr >= 0 ? rr : inked ? ink_left : ink_right;
    }
    std::vector<std::uint8_t> rec;
    for (int v : left)
        rec.push_back(static_cast<std::uint8_t>(v));
    for (int v : right)
        rec.push_back(static_cast<std::uint8_t>(v));
    rec.push_back(static_cast<std::uint8_t>(ink.left));
    rec.push_back(static_cast<std::uint8_t>(ink.width));
    rec.push_back(static_cast<std::uint8_t>(ink.top));
    rec.push_back(static_cast<std::uint8_t>(ink.height));
    // Byte 14 on: bit 0 the profile flag (clear: the character starts at its
    // left offset), then one bit per column but the last: the next repeats it.
    const std::size_t mask_at = rec.size();
    rec.resize(rec.size() + static_cast<std::size_t>(std::max(1, (ink.width + 7) / 8)), 0);
    const int column_bytes = (ink.height + 7) / 8;
    std::vector<std::uint8_t> previous;
    for (int c = 0; c < ink.width && ink.height > 0; ++c) {
        std::vector<std::uint8_t> column(static_cast<std::size_t>(column_bytes), 0);
        for (int k = 0; k < ink.height; ++k) // k = 0 is the bottom pixel
            if (ink.bits[static_cast<std::size_t>(ink.height - 1 - k)][static_cast<std::size_t>(c)])
                column[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
        if (c > 0 && column == previous) {
            rec[mask_at + static_cast<std::size_t>(c / 8)] |= static_cast<std::uint8_t>(1 << (c % 8));
            continue;
        }
        rec.insert(rec.end(), column.begin(), column.end());
        previous = column;
    }
    return rec;
}

FT_Face open_face(FT_Library lib, const char *path)
{
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path, 0, &face) != 0)
        fail(std::string("cannot open the font file ") + path);
    return face;
}

struct Output {
    std::vector<std::uint8_t> blob;
    std::vector<std::size_t> offsets;
    void add(const std::vector<std::uint8_t> &record)
    {
        offsets.push_back(blob.size());
        blob.insert(blob.end(), record.begin(), record.end());
    }
};

void add_range(Output &out, FT_Face face, const FontSpec &spec, int first, int last, const char *font)
{
    const Ink box = replacement_box(spec);
    for (int code = first; code <= last; ++code) {
        Ink ink;
        const std::string what = std::string(font) + " glyph 0x" + std::to_string(code);
        out.add(encode(render(face, spec, unicode_of(code), ink) ? ink : box, spec, what));
    }
}

std::string descriptor(int first0, int first1, int last0, int last1, int glyph0, int glyph1, int replacement,
                       int advance, int line_height, int ascent, int ul_first, int ul_last, int digit, int gap)
{
    auto lo = [](int v) { return std::to_string(v & 0xFF); };
    auto hi = [](int v) { return std::to_string((v >> 8) & 0xFF); };
    return "    {{" + lo(first0) + ", " + lo(first1) + "}, {" + lo(last0) + ", " + lo(last1) + "}, {{" + lo(glyph0) +
           ", " + hi(glyph0) + "}, {" + lo(glyph1) + ", " + hi(glyph1) + "}}, {" + lo(replacement) + ", " +
           hi(replacement) + "}, " + std::to_string(advance) + ", " + std::to_string(line_height) + ", {0, 0}, " +
           std::to_string(ascent) + ", {0, 0}, " + std::to_string(ul_first) + ", " + std::to_string(ul_last) +
           ", 0, " + std::to_string(digit) + ", " + std::to_string(gap) + ", {0, 0}},\n";
}

} // namespace

int tools_font_main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: font_generator --tools OUT_DIR SANS.ttf SANS_BOLD.ttf\n");
        return 2;
    }
    const std::string out_dir = argv[1];
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        fail("FreeType does not start");
    FT_Face sans = open_face(lib, argv[2]);
    FT_Face bold = open_face(lib, argv[3]);
    const FontSpec small{31, 23, 21};
    const FontSpec large{47, 37, 27};

    Output out;
    add_range(out, sans, small, 0x20, 0xFF, "small");
    out.add(encode(replacement_box(small), small, "small replacement"));
    add_range(out, sans, large, 0x20, 0xFF, "large");
    add_range(out, bold, large, 0xBF, 0xFF, "large bold");
    out.add(encode(replacement_box(large), large, "large replacement"));
    if (out.offsets.size() != 515)
        fail("expected 515 glyphs, made " + std::to_string(out.offsets.size()));

    const std::string small_font = descriptor(0x20, 0x01, 0xFF, 0x00, 0, 0xFFFF, 224, 17, 31, 23, 25, 26, 14, 3);
    const std::string large_font = descriptor(0x20, 0xBF, 0xFF, 0xFF, 225, 449, 514, 21, 47, 37, 39, 41, 18, 4);

    std::string c = "// Generated by font_generator --tools: the maintenance tools' fonts.\n"
                    "#include \"tools/minigui/tools_text.h\"\n\nnamespace {\n\nconst std::uint8_t glyph_bytes[] = {";
    for (std::size_t i = 0; i < out.blob.size(); ++i)
        c += (i % 24 == 0 ? "\n" : "") + std::to_string(out.blob[i]) + ",";
    c += "\n};\n\n} // namespace\n\nconst std::array<ToolsFontDescriptor, TOOLS_FONT_COUNT> tools_font_table = {{\n" +
         small_font + small_font + large_font + "}};\n\n"
         "const std::array<const std::uint8_t *, TOOLS_GLYPH_COUNT> tools_glyph_table = {";
    for (std::size_t i = 0; i < out.offsets.size(); ++i)
        c += (i % 8 == 0 ? "\n    " : " ") + std::string("glyph_bytes + ") + std::to_string(out.offsets[i]) + ",";
    c += "\n};\n";

    const std::string path = out_dir + "/tools_font_data.cpp";
    const std::string tmp = path + ".tmp";
    std::ofstream f(tmp, std::ios::trunc);
    f << c;
    f.close();
    if (!f.good() || std::rename(tmp.c_str(), path.c_str()) != 0)
        fail("cannot write " + path);
    std::fprintf(stderr, "tools fonts: %zu glyphs, %zu bytes of glyph records\n", out.offsets.size(), out.blob.size());
    FT_Done_Face(sans);
    FT_Done_Face(bold);
    FT_Done_FreeType(lib);
    return 0;
}
