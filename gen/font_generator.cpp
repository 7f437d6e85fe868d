// font_generator.cpp - renders the ten fonts of the screen engine with FreeType.
//
//   font_generator OUT_DIR SANS.ttf SANS_BOLD.ttf CJK.ttc
//   font_generator --tools OUT_DIR SANS.ttf SANS_BOLD.ttf   (the maintenance tools' fonts, tools_fonts.cpp)
//
// Writes OUT_DIR/font_data.bin (every glyph record, one after the other),
// OUT_DIR/font_data.S (the records as read-only data) and OUT_DIR/font_data.cpp
// (the font descriptors, code_point_table and glyph_table). Glyphs are rendered
// one bit a pixel, cut to their font's line box, with the five-band ink
// profiles and the repeat bits of identical rows. A glyph that would not fit
// the record format (wider or taller than 255) stops the build.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Renders the characters of each font as one-bit glyph records and writes them as one binary blob,
// an assembler file that includes it, and C++ tables that point into it. main builds the character
// lists and the font specs, then gives every font its default glyph followed by its rendered
// characters in ascending code order. render crops a FreeType bitmap to the line box and packs it;
// default_glyph builds the same record layout by hand. The code points and blob offsets grow in
// step, so one index serves both, and each descriptor holds its font's first index and count.
struct Glyph {
    std::uint16_t code;
    std::vector<std::uint8_t> record;
};

// line_height and ascent set the line box in pixels, the baseline lying ascent rows below its top.
// pixel_size is only the size asked of FreeType and may exceed the box (100 against 80 in font 8);
// render then cuts what sticks out. extra_spacing does not affect the rendering and goes straight
// into the descriptor. The repertoire may be unsorted and hold duplicates.
struct FontSpec {
    int line_height;
    int ascent;
    int pixel_size;
    bool bold;
    int extra_spacing;
    std::vector<std::uint16_t> repertoire;
};

// The symbol glyphs at U+007F-U+009F and what each draws.
const std::map<std::uint16_t, std::uint32_t> kSymbols = {
    {0x7F, 0x2302}, {0x80, 0x20AC}, {0x81, 0x2191}, {0x82, 0x2193}, {0x83, 0x25B2}, {0x84, 0x25BC},
    {0x85, 0x25C0}, {0x86, 0x25B6}, {0x87, 0x2713}, {0x88, 0x2717}, {0x89, 0x25CF}, {0x8A, 0x25CB},
    {0x8B, 0x25A0}, {0x8C, 0x25A1}, {0x8D, 0x26A0}, {0x8E, 0x2668}, {0x8F, 0x2190}, {0x90, 0x2192},
    {0x91, 0x21BA}, {0x92, 0x21BB}, {0x93, 0x2195}, {0x94, 0x2194}, {0x95, 0x2022}, {0x96, 0x2013},
    {0x97, 0x2014}, {0x98, 0x2600}, {0x99, 0x2122}, {0x9A, 0x2605}, {0x9B, 0x2606}, {0x9C, 0x21B5},
    {0x9D, 0x2610}, {0x9E, 0x2611}, {0x9F, 0x2612},
};

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "font_generator: %s\n", why.c_str());
    std::exit(1);
}

void add_range(std::vector<std::uint16_t> &v, unsigned from, unsigned to)
{
    // Both ends are included, and the counter is wider than 16 bits so that a range ending at
    // 0xFFFF would still finish.
    for (unsigned c = from; c <= to; ++c)
        v.push_back(static_cast<std::uint16_t>(c));
}

void add_chars(std::vector<std::uint16_t> &v, const std::u16string &chars)
{
    for (char16_t c : chars)
        v.push_back(static_cast<std::uint16_t>(c));
}

// The GB2312 ideographs (rows 16-87), through the C library's converter.
std::vector<std::uint16_t> gb2312_ideographs()
{
    std::vector<std::uint16_t> out;
    iconv_t cd = iconv_open("UTF-16LE", "GB2312");
    if (cd == reinterpret_cast<iconv_t>(-1))
        fail("no GB2312 converter in the C library");
    // Tries 72 lead bytes with 94 trail bytes each; a pair to which GB2312 assigns no character
    // fails to convert and is passed over.
    for (unsigned b1 = 0xB0; b1 <= 0xF7; ++b1) {
        for (unsigned b2 = 0xA1; b2 <= 0xFE; ++b2) {
            char in[2] = {static_cast<char>(b1), static_cast<char>(b2)};
            char outb[8];
            char *ip = in, *op = outb;
            std::size_t il = 2, ol = sizeof outb;
            // Success must also have used exactly two of the eight output bytes, that is one
            // UTF-16 unit, since codes are kept in 16 bits. The casts to unsigned char keep a byte
            // above 0x7F from being sign-extended into the other half.
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && ol == sizeof outb - 2)
                out.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(outb[0]) |
                                                         (static_cast<unsigned char>(outb[1]) << 8)));
            // Puts the converter back in its initial state, so that a rejected pair cannot affect
            // the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// The large character list shared by fonts 0, 3 and 4. The codes 0x7F-0x9F stand for the symbols
// of kSymbols, not for control characters. The ideographs arrive in GB2312 order, which main later
// sorts by code.
std::vector<std::uint16_t> text_repertoire(const std::vector<std::uint16_t> &ideographs)
{
    std::vector<std::uint16_t> v;
    add_range(v, 0x20, 0x7E);
    add_range(v, 0x7F, 0x9F);
    add_range(v, 0xA0, 0x24F);
    add_range(v, 0x370, 0x3FF);
    add_range(v, 0x400, 0x4FF);
    v.insert(v.end(), ideographs.begin(), ideographs.end());
    return v;
}

struct Faces {
    FT_Face sans, bold, cjk;
};

// Renders one glyph record for the line box of `spec`; false when no face has the character.
bool render(const Faces &faces, const FontSpec &spec, std::uint16_t code, std::vector<std::uint8_t> &record,
            int &advance)
{
    // The glyph is stored under `code` but drawn from `shown`: code 0x80, for example, is drawn as
    // U+20AC.
    std::uint32_t shown = code;
    if (auto it = kSymbols.find(code); it != kSymbols.end())
        shown = it->second;
    else if (code >= 0x7F && code <= 0x9F)
        return false;
    FT_Face primary = spec.bold ? faces.bold : faces.sans;
    FT_Face face = nullptr;
    // From U+2E80 up the CJK face is asked first, below that the Latin face; the other one is the
    // fallback. There is one CJK face, so bold fonts take the same ideographs as the others.
    const bool ideograph = shown >= 0x2E80;
    for (FT_Face f : ideograph ? std::array<FT_Face, 2>{faces.cjk, primary} : std::array<FT_Face, 2>{primary, faces.cjk})
        if (!face && FT_Get_Char_Index(f, shown) != 0)
            face = f;
    if (!face)
        return false;
    // The size stays set on the face, and the fonts share the faces, so it has to be set again
    // before each load.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixel_size));
    // The monochrome target gives a bitmap of one bit a pixel with the leftmost pixel in the high
    // bit, which the `bit` helper below relies on.
    if (FT_Load_Char(face, shown, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    const FT_GlyphSlot g = face->glyph;
    // FreeType's advance is in 1/64 pixel; adding 32 rounds it to the nearest pixel, so 1184 (18.5
    // pixels) becomes 19.
    advance = static_cast<int>((g->advance.x + 32) >> 6);
    const FT_Bitmap &bm = g->bitmap;
    const int lh = spec.line_height;

    // The ink as rows of bits in the line box: column c from the pen origin.
    int x_offset = std::max(0, static_cast<int>(g->bitmap_left));
    // bitmap_top counts upwards from the baseline: with ascent 37 and a top of 27 the ink starts
    // in row 10 of the box.
    int y_offset = spec.ascent - g->bitmap_top;
    int first_row = 0;
    // Ink above the box is cut off: with ascent 75 and a top of 80 the offset is -5, so the first
    // five bitmap rows are skipped and the glyph starts in row 0.
    if (y_offset < 0) {
        first_row = -y_offset;
        y_offset = 0;
    }
    // Cuts the ink below the box as well: 30 rows starting at row 20 of a 47-row box leave 27. The
    // outer max gives 0 for a glyph wholly outside the box.
    int rows = std::max(0, std::min(static_cast<int>(bm.rows) - first_row, lh - y_offset));
    int width = static_cast<int>(bm.width);
    // A glyph without ink keeps no rows, and its width becomes the advance, at least 1. The space
    // is forced this way whatever its bitmap holds.
    if (code == 0x20 || rows == 0 || width == 0) {
        rows = 0;
        width = std::max(advance, 1);
        x_offset = 0;
        y_offset = 0;
    }
    // These four values are stored in one byte each.
    if (width > 255 || rows > 255 || x_offset > 255 || y_offset > 255)
        fail("glyph U+" + std::to_string(code) + " does not fit a glyph record");
    const int row_bytes = (width + 7) / 8;
    // Row r counts from the first row kept after cropping. The step between rows is the bitmap's
    // own pitch, which can be larger than row_bytes.
    auto bit = [&](int r, int c) {
        const unsigned char *line = bm.buffer + (first_row + r) * bm.pitch;
        return (line[c / 8] & (0x80 >> (c % 8))) != 0;
    };

    // Profiles of five bands of the line box; a band without ink takes the
    // glyph's whole extent, a glyph without ink its advance.
    std::array<int, 5> left{}, right{};
    // The start values lie outside any ink, so the first set pixel replaces both, and a negative
    // ink_right afterwards means that there was none.
    int ink_left = 255, ink_right = -1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            if (bit(r, c)) {
                ink_left = std::min(ink_left, x_offset + c);
                ink_right = std::max(ink_right, x_offset + c);
            }
    if (ink_right < 0) {
        ink_left = 0;
        ink_right = std::max(0, advance - 1);
    }
    // Rounding the band edges from the whole height leaves no gap or overlap: a 47-row box is
    // split at 0, 9, 18, 28, 37 and 47.
    for (int k = 0; k < 5; ++k) {
        const int top = k * lh / 5, bottom = (k + 1) * lh / 5;
        int l = 255, rr = -1;
        for (int r = 0; r < rows; ++r) {
            // The bands divide the line box and not the bitmap, so the row is first moved down by
            // y_offset.
            const int line = y_offset + r;
            if (line < top || line >= bottom)
                continue;
            for (int c = 0; c < width; ++c)
                if (bit(r, c)) {
                    l = std::min(l, x_offset + c);
                    rr = std::max(rr, x_offset + c);
                }
        }
        left[static_cast<std::size_t>(k)] = rr < 0 ? ink_left : l;
        right[static_cast<std::size_t>(k)] = rr < 0 ? ink_right : rr;
    }
    // Offset and width can each fit a byte while their sum does not: offset 20 with width 240
    // reaches column 259.
    if (ink_right > 255)
        fail("glyph U+" + std::to_string(code) + " reaches past 255 pixels");

    // The record is five left edges, five right edges, x_offset, width, y_offset and rows, 14
    // bytes in all, then the repeat bits, then the rows that differ from the one before.
    // default_glyph must keep the same order. The caller reuses the buffer, hence the clear.
    record.clear();
    for (int k = 0; k < 5; ++k)
        record.push_back(static_cast<std::uint8_t>(left[static_cast<std::size_t>(k)]));
    for (int k = 0; k < 5; ++k)
        record.push_back(static_cast<std::uint8_t>(right[static_cast<std::size_t>(k)]));
    record.push_back(static_cast<std::uint8_t>(x_offset));
    record.push_back(static_cast<std::uint8_t>(width));
    record.push_back(static_cast<std::uint8_t>(y_offset));
    record.push_back(static_cast<std::uint8_t>(rows));
    // Kept as an index because the record still grows, which may move its storage. At least one
    // repeat byte is written, even for a glyph without rows.
    const std::size_t repeat_at = record.size();
    record.resize(record.size() + static_cast<std::size_t>(std::max(1, (rows + 7) / 8)), 0);
    std::vector<std::uint8_t> previous;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(row_bytes), 0);
        for (int c = 0; c < width; ++c)
            if (bit(r, c))
                line[static_cast<std::size_t>(c / 8)] |= static_cast<std::uint8_t>(0x80 >> (c % 8));
        // A row equal to the one above stores no pixels, only its repeat bit: row 10 sets bit 2 of
        // byte 1. Row 0 has nothing above it and is always stored.
        if (r > 0 && line == previous) {
            record[repeat_at + static_cast<std::size_t>(r / 8)] |= static_cast<std::uint8_t>(1 << (r % 8));
            continue;
        }
        record.insert(record.end(), line.begin(), line.end());
        previous = line;
    }
    return true;
}

// The default glyph: a hollow box the size of a capital letter.
std::vector<std::uint8_t> default_glyph(const FontSpec &spec)
{
    // For font 0 (ascent 37) the box is 25 high and 15 wide and starts in row 12, so it stands on
    // the baseline. The minimum of 3 leaves room for a top, a side row and a bottom.
    const int height = std::max(3, spec.ascent * 7 / 10);
    const int width = std::max(3, height * 6 / 10);
    const int y_offset = spec.ascent - height;
    std::vector<std::uint8_t> r;
    const int x_offset = 1;
    // The box has the same outline at every height, so all five bands get the same edges.
    for (int k = 0; k < 5; ++k)
        r.push_back(static_cast<std::uint8_t>(x_offset));
    for (int k = 0; k < 5; ++k)
        r.push_back(static_cast<std::uint8_t>(x_offset + width - 1));
    r.push_back(static_cast<std::uint8_t>(x_offset));
    r.push_back(static_cast<std::uint8_t>(width));
    r.push_back(static_cast<std::uint8_t>(y_offset));
    r.push_back(static_cast<std::uint8_t>(height));
    const std::size_t repeat_at = r.size();
    r.resize(r.size() + static_cast<std::size_t>((height + 7) / 8), 0);
    const int row_bytes = (width + 7) / 8;
    std::vector<std::uint8_t> full(static_cast<std::size_t>(row_bytes), 0), sides(static_cast<std::size_t>(row_bytes), 0);
    for (int c = 0; c < width; ++c)
        full[static_cast<std::size_t>(c / 8)] |= static_cast<std::uint8_t>(0x80 >> (c % 8));
    // The side row has just its first and last pixel set; for width 15 the last one is bit 0x02 of
    // the second byte.
    sides[0] |= 0x80;
    sides[static_cast<std::size_t>((width - 1) / 8)] |= static_cast<std::uint8_t>(0x80 >> ((width - 1) % 8));
    r.insert(r.end(), full.begin(), full.end());
    r.insert(r.end(), sides.begin(), sides.end());
    // Only three rows are stored: top, one side row and bottom. Rows 2 to height - 2 are marked as
    // repeats of row 1, so the row stored last belongs to height - 1. With height 3 the loop marks
    // nothing.
    for (int row = 2; row < height - 1; ++row)
        r[repeat_at + static_cast<std::size_t>(row / 8)] |= static_cast<std::uint8_t>(1 << (row % 8));
    r.insert(r.end(), full.begin(), full.end());
    return r;
}

// Opens face 0, which for a collection such as a .ttc is its first font.
FT_Face open_face(FT_Library lib, const char *path)
{
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path, 0, &face) != 0)
        fail(std::string("cannot open the font file ") + path);
    return face;
}

} // namespace

int tools_font_main(int argc, char **argv);

int main(int argc, char **argv)
{
    // The shift makes "--tools" the argument 0 of tools_font_main, whose own arguments then start
    // at 1 as usual.
    if (argc > 1 && std::string(argv[1]) == "--tools")
        return tools_font_main(argc - 1, argv + 1);
    if (argc != 5) {
        std::fprintf(stderr, "usage: font_generator OUT_DIR SANS.ttf SANS_BOLD.ttf CJK.ttc\n");
        return 2;
    }
    const std::string out = argv[1];
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        fail("FreeType does not start");
    const Faces faces{open_face(lib, argv[2]), open_face(lib, argv[3]), open_face(lib, argv[4])};
    const std::vector<std::uint16_t> ideographs = gb2312_ideographs();
    const std::vector<std::uint16_t> text = text_repertoire(ideographs);

    std::vector<std::uint16_t> latin;
    add_range(latin, 0x20, 0x7E);
    add_range(latin, 0xA0, 0xFF);
    std::vector<std::uint16_t> hex, zero_cyr, big, huge, letters;
    add_chars(hex, u" +,-./0123456789:ABCDEFh");
    add_chars(zero_cyr, u"0\u0411\u0414");
    add_chars(big, u" %'+-0123456789:FINh\u00B0");
    add_chars(huge, u" %'-.0123456789EFINRh\u00B0");
    add_chars(letters, u" ABCE");

    // Font 5 is font 0; its entry is filled in below.
    const std::array<FontSpec, 10> specs = {{
        {47, 37, 36, false, 2, text},
        {17, 13, 14, false, 1, hex},
        {47, 37, 36, false, 2, zero_cyr},
        {25, 20, 19, false, 1, text},
        {31, 23, 24, false, 1, text},
        {},
        {43, 36, 46, true, 2, big},
        {60, 56, 48, false, 2, latin},
        {80, 75, 100, true, 3, huge},
        {16, 15, 16, true, 1, letters},
    }};

    // Slot i has its character in code_points[i] and its record at blob[offsets[i]]; `add` below
    // extends all three together, across all fonts.
    std::vector<std::uint8_t> blob;
    std::vector<std::uint16_t> code_points;
    std::vector<std::size_t> offsets;
    std::string descriptors;
    std::vector<int> font_index_of(10, -1);
    int descriptor_count = 0;
    std::string table = "const std::array<const FontDescriptor *, FONT_COUNT> font_table = {";
    for (int f = 0; f < 10; ++f) {
        // Slot 5 has an empty spec and emits no descriptor of its own; it points at font_0, which
        // the first turn of the loop has produced.
        if (f == 5) {
            table += "&font_0, ";
            continue;
        }
        const FontSpec &spec = specs[static_cast<std::size_t>(f)];
        // The set drops duplicates and sorts, so the codes of each font ascend in the generated
        // table.
        std::set<std::uint16_t> wanted(spec.repertoire.begin(), spec.repertoire.end());
        const std::size_t first = code_points.size();
        auto add = [&](std::uint16_t code, const std::vector<std::uint8_t> &record) {
            code_points.push_back(code);
            offsets.push_back(blob.size());
            blob.insert(blob.end(), record.begin(), record.end());
        };
        // The default glyph takes the font's first slot under code 0, which sorts before every
        // real character.
        add(0, default_glyph(spec));
        std::map<std::uint16_t, int> advances;
        std::vector<std::uint8_t> record;
        for (std::uint16_t code : wanted) {
            int advance = 0;
            // A character that no face can supply gets no slot, so a font may hold fewer glyphs
            // than its repertoire lists.
            if (!render(faces, spec, code, record, advance))
                continue;
            add(code, record);
            advances[code] = advance;
        }
        // The default glyph is not counted: the font fills slots first to first + count.
        const std::size_t count = code_points.size() - first - 1;
        int figure_cell = 0;
        // The widest digit sets the cell, so that every digit fits it. A font without digits, such
        // as font 9, takes its widest glyph instead.
        for (char16_t c = u'0'; c <= u'9'; ++c)
            if (advances.count(c))
                figure_cell = std::max(figure_cell, advances[c]);
        if (figure_cell == 0)
            for (auto &[code, adv] : advances)
                figure_cell = std::max(figure_cell, adv);
        const int fixed_advance = figure_cell;
        // The underline starts two rows below the ascent and is kept inside the box. Font 8 (80
        // rows, ascent 75) gets rows 77 to 79, font 0 only row 39.
        const int underline_top = std::min(spec.line_height - 1, spec.ascent + 2);
        const int underline_bottom = std::min(spec.line_height - 1, underline_top + std::max(0, spec.line_height / 24 - 1));
        char line[512];
        // The initialiser is positional, so the order of these values and zeros has to match the
        // fields of FontDescriptor.
        std::snprintf(line, sizeof line,
                      "constexpr FontDescriptor font_%d = {%zu, %zu, %d, %d, 0, 0, %d, 0, 0, %d, %d, 0, %d, %d, 0, {0, 0, 0}};\n",
                      f, count, first, fixed_advance, spec.line_height, spec.ascent, underline_top, underline_bottom,
                      figure_cell, spec.extra_spacing);
        descriptors += line;
        table += "&font_" + std::to_string(f) + ", ";
        std::fprintf(stderr, "font %d: %zu glyphs, line height %d, ascent %d, figure cell %d\n", f, count,
                     spec.line_height, spec.ascent, figure_cell);
        ++descriptor_count;
        font_index_of[static_cast<std::size_t>(f)] = f;
    }
    table += "};\n";

    std::ofstream bin(out + "/font_data.bin", std::ios::binary | std::ios::trunc);
    bin.write(reinterpret_cast<const char *>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!bin.good())
        fail("cannot write font_data.bin");
    bin.close();

    std::ofstream s(out + "/font_data.S", std::ios::trunc);
    // .incbin takes OUT_DIR as it was given, so a relative path must hold where the assembler
    // looks for files. The last section tells the linker that no executable stack is needed.
    s << "// Generated by font_generator: the glyph records of the fonts.\n"
         "    .section .rodata\n    .balign 4\n    .global panel_font_blob\n    .type panel_font_blob, %object\n"
         "panel_font_blob:\n    .incbin \""
      << out << "/font_data.bin\"\n    .size panel_font_blob, . - panel_font_blob\n"
      << "    .section .note.GNU-stack,\"\",%progbits\n";
    s.close();

    std::ofstream c(out + "/font_data.cpp", std::ios::trunc);
    c << "// Generated by font_generator: font descriptors, code points and glyph pointers.\n"
         "#include \"screen/fonts.h\"\n\nextern \"C\" const std::uint8_t panel_font_blob[];\n\nnamespace {\n"
      << descriptors << "const std::uint16_t code_points[" << code_points.size() << "] = {";
    for (std::size_t i = 0; i < code_points.size(); ++i)
        c << (i % 16 == 0 ? "\n" : "") << code_points[i] << ",";
    c << "\n};\nconst GlyphRecord *const glyphs[" << offsets.size() << "] = {";
    // Each offset becomes a pointer into the blob, so font_data.bin and this source belong to the
    // same run.
    for (std::size_t i = 0; i < offsets.size(); ++i)
        c << (i % 8 == 0 ? "\n" : "") << "panel_font_blob + " << offsets[i] << ",";
    c << "\n};\n} // namespace\n\n"
      << table << "const std::span<const std::uint16_t> code_point_table{code_points};\n"
      << "const std::span<const GlyphRecord *const> glyph_table{glyphs};\n";
    c.close();
    // Tested after both closes, so that an error in flushing the last bytes is seen too.
    if (!c.good() || !s.good())
        fail("cannot write the font sources");
    std::fprintf(stderr, "fonts: %zu glyph slots, %zu bytes of glyph records\n", code_points.size(), blob.size());
    FT_Done_FreeType(lib);
    return 0;
}
