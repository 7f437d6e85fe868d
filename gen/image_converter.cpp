// image_converter.cpp - turns the image sources into the engine's image records.
//
//   image_converter OUT.cpp IMAGES.txt SOURCE_DIR WORK_DIR
//
// IMAGES.txt lists one image a line: NUMBER NAME FILE [transparent=#RRGGBB].
// A PNG is read as it is; an SVG is first rendered at its own size by
// rsvg-convert into WORK_DIR. Pixels less than half opaque take the
// transparent colour (white unless named), which pages use as the key colour.
// Sizes are checked here (1..800 by 1..480), since the engine trusts its records.
//
//   image_converter --tools OUT.cpp IMAGES.txt SOURCE_DIR WORK_DIR
//
// The maintenance tools' images: IMAGES.txt lists NUMBER NAME FILE WIDTHxHEIGHT
// [transparent=#RRGGBB] (the size as shown on the portrait screen, checked
// against the source), and the records are stored rotated for the panel:
// height, width, then one stored row per screen column, its bottom pixel
// first. Writes tools_image_table.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Converts a list of pictures into C++ arrays of 15-bit pixels and a table of pointers to them.
// Both modes read the list line by line, have an SVG rendered to PNG, decode to RGBA, check the
// size and append one array to a text buffer. The output is written under a temporary name and
// renamed only after the whole list has passed, so a failure leaves an earlier output in place.
// main stores pixels as byte pairs in screen order, tools_main as rotated 16-bit words. main
// parses its lines itself, so a change of list syntax concerns parse_entry as well.
[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "image_converter: %s\n", why.c_str());
    std::exit(1);
}

// A comment starts with '#' at the start of a line or after a blank ("#RRGGBB" is a colour).
std::string without_comment(const std::string &line)
{
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// Keeps the top five bits of each colour, red lowest. White becomes 31 in all three fields,
// 0x7FFF, and bit 15 stays 0. The arguments must lie within 0-255.
int rgb555(int r, int g, int b) { return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10); }

// Quotes a name so that the shell behind std::system takes it as one word, blanks included. An
// apostrophe closes the quotes, is escaped and opens them again: it's becomes 'it'\''s'.
std::string shell_word(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Four bytes a pixel (red, green, blue, alpha), top row first and without padding, so pixel (x, y)
// starts at (y * width + x) * 4.
struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

Rgba read_png(const std::string &path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        fail("cannot read " + path + ": " + image.message);
    // Has libpng convert any PNG colour type to 8-bit RGBA. It must be set before PNG_IMAGE_SIZE,
    // which depends on the format, and before the pixels are read.
    image.format = PNG_FORMAT_RGBA;
    Rgba out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows; no background is given because the alpha is
    // kept for the opacity test.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        fail("cannot decode " + path + ": " + image.message);
    return out;
}


// `where` is the "list:line: " prefix of error messages. The size stays 0 when the list has none,
// and 0x7FFF is white.
struct ListEntry {
    int number = -1;
    std::string name, file, where;
    int width = 0, height = 0;
    int transparent = 0x7FFF;
};

// Reads one list line; false for a line without an entry.
bool parse_entry(const std::string &raw, const std::string &where, bool with_size, ListEntry &e)
{
    const std::string line = without_comment(raw);
    std::stringstream ss(line);
    // Blank and comment-only lines end here, as does any line that does not start with a number.
    if (!(ss >> e.number))
        return false;
    ss >> e.name >> e.file;
    e.where = where;
    std::string option;
    if (with_size) {
        std::string size;
        ss >> size;
        const std::size_t x = size.find('x');
        if (x == std::string::npos || std::sscanf(size.c_str(), "%dx%d", &e.width, &e.height) != 2)
            fail(where + "expected: NUMBER NAME FILE WIDTHxHEIGHT [transparent=#RRGGBB]");
    }
    // A missing name or file leaves its string empty, so this also catches lines that are too
    // short.
    if (e.number < 0 || e.name.empty() || e.file.empty())
        fail(where + "expected: NUMBER NAME FILE" + (with_size ? " WIDTHxHEIGHT" : "") + " [transparent=#RRGGBB]");
    while (ss >> option) {
        // The prefix has 13 characters and the colour six, hence the length 19 and the offset 13
        // below. #FF8000 gives 31 | 16 << 5 = 543.
        if (option.rfind("transparent=#", 0) != 0 || option.size() != 19)
            fail(where + "unknown option " + option);
        const long v = std::strtol(option.c_str() + 13, nullptr, 16);
        e.transparent = rgb555(static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                               static_cast<int>(v & 255));
    }
    return true;
}

Rgba load_image(const ListEntry &e, const std::string &source_dir, const std::string &work)
{
    std::string png = source_dir + "/" + e.file;
    // The ending is compared exactly, in lower case. The rendered PNG is named after the entry and
    // read back at once, before another entry can write to the same name.
    if (e.file.size() > 4 && e.file.substr(e.file.size() - 4) == ".svg") {
        png = work + "/" + e.name + ".png";
        const std::string cmd = "rsvg-convert -o " + shell_word(png) + " " + shell_word(source_dir + "/" + e.file);
        if (std::system(cmd.c_str()) != 0)
            fail(e.where + "rsvg-convert could not render " + e.file);
    }
    return read_png(png);
}

int tools_main(int argc, char **argv)
{
    // Here argv[0] is "--tools", so the four paths make argc 5.
    if (argc != 5) {
        std::fprintf(stderr, "usage: image_converter --tools OUT.cpp IMAGES.txt SOURCE_DIR WORK_DIR\n");
        return 2;
    }
    const std::string out_path = argv[1], list = argv[2], source_dir = argv[3], work = argv[4];
    std::ifstream in(list);
    if (!in)
        fail("cannot read " + list);
    // Maps each image number to its array name; it reveals duplicates, and its last key gives the
    // length of the table.
    std::map<int, std::string> arrays;
    std::ostringstream data;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        ListEntry e;
        if (!parse_entry(line, list + ":" + std::to_string(n) + ": ", true, e))
            continue;
        if (arrays.count(e.number))
            fail(e.where + "image " + std::to_string(e.number) + " is listed twice");
        const Rgba image = load_image(e, source_dir, work);
        if (image.width != e.width || image.height != e.height)
            fail(e.where + e.file + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 ", the list says " + std::to_string(e.width) + " x " + std::to_string(e.height));
        if (image.width < 1 || image.width > 480 || image.height < 1 || image.height > 800)
            fail(e.where + e.file + " does not fit the portrait screen (1..480 by 1..800)");
        const std::string array = "image_" + std::to_string(e.number);
        arrays[e.number] = array;
        data << "// " << e.number << " " << e.name << " (" << e.file << "), " << e.width << " x " << e.height
             << ": one stored row per screen column, bottom pixel first\nconst std::uint16_t " << array << "[] = {"
             << image.height << "," << image.width << ",";
        int k = 0;
        // Walks the columns from left to right and each one upwards. An image 2 wide and 3 high is
        // stored as (column, row) 0,2 0,1 0,0 1,2 1,1 1,0, so a stored row has `height` pixels,
        // which is why the height comes first in the header.
        for (int column = 0; column < image.width; ++column) {
            for (int row = image.height - 1; row >= 0; --row, ++k) {
                const std::uint8_t *p = &image.pixels[(static_cast<std::size_t>(row) * image.width + column) * 4];
                // Opacity is a plain cut without blending: alpha 127 takes the transparent colour,
                // alpha 128 keeps the pixel's own.
                const int v = p[3] < 128 ? e.transparent : rgb555(p[0], p[1], p[2]);
                data << (k % 16 == 0 ? "\n" : "") << v << ",";
            }
        }
        data << "\n};\n";
    }
    // The map is sorted, so its last key is the highest number. An unused number below it is
    // caught when the table is written.
    const int count = arrays.empty() ? 0 : arrays.rbegin()->first + 1;
    std::ostringstream c;
    // The generated assertion stops the build when the list and TOOLS_IMAGE_COUNT disagree.
    c << "// Generated by image_converter --tools from assets/tool_images.\n#include \"tools/minigui/tools_scripts.h\"\n\n"
      << "static_assert(TOOLS_IMAGE_COUNT == " << count << ", \"the image list and TOOLS_IMAGE_COUNT differ\");\n\n"
      << "namespace {\n" << data.str() << "} // namespace\n\n"
      << "const std::array<const std::uint16_t *, TOOLS_IMAGE_COUNT> tools_image_table = {\n";
    for (int i = 0; i < count; ++i) {
        if (!arrays.count(i))
            fail(list + ": image " + std::to_string(i) + " is missing (the numbers run from 0 without a gap)");
        c << "    " << arrays[i] << ",\n";
    }
    c << "};\n";
    const std::string tmp = out_path + ".tmp";
    std::ofstream out(tmp, std::ios::trunc);
    out << c.str();
    out.close();
    // The stream is tested after closing, so a failed flush also prevents the rename.
    if (!out.good() || std::rename(tmp.c_str(), out_path.c_str()) != 0)
        fail("cannot write " + out_path);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--tools")
        return tools_main(argc - 1, argv + 1);
    if (argc != 5) {
        std::fprintf(stderr, "usage: image_converter OUT.cpp IMAGES.txt SOURCE_DIR WORK_DIR\n");
        return 2;
    }
    const std::string out_path = argv[1], list = argv[2], source_dir = argv[3], work = argv[4];
    std::ifstream in(list);
    if (!in)
        fail("cannot read " + list);
    std::map<int, std::string> arrays;
    std::string line;
    int n = 0;
    std::ostringstream data;
    while (std::getline(in, line)) {
        ++n;
        line = without_comment(line);
        std::stringstream ss(line);
        int number = -1;
        std::string name, file, option;
        if (!(ss >> number))
            continue;
        ss >> name >> file;
        const std::string where = list + ":" + std::to_string(n) + ": ";
        // 240 is the highest number because the table written at the end has 241 entries.
        if (number < 0 || number > 240 || name.empty() || file.empty())
            fail(where + "expected: NUMBER (0-240) NAME FILE [transparent=#RRGGBB]");
        if (arrays.count(number))
            fail(where + "image " + std::to_string(number) + " is listed twice");
        // Set afresh for each line, so a colour named for one image does not carry over to the
        // next.
        int transparent = 0x7FFF;
        while (ss >> option) {
            if (option.rfind("transparent=#", 0) != 0 || option.size() != 19)
                fail(where + "unknown option " + option);
            const long v = std::strtol(option.c_str() + 13, nullptr, 16);
            transparent = rgb555(static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                                 static_cast<int>(v & 255));
        }
        std::string png = source_dir + "/" + file;
        if (file.size() > 4 && file.substr(file.size() - 4) == ".svg") {
            png = work + "/" + name + ".png";
            const std::string cmd = "rsvg-convert -o " + shell_word(png) + " " + shell_word(source_dir + "/" + file);
            if (std::system(cmd.c_str()) != 0)
                fail(where + "rsvg-convert could not render " + file);
        }
        const Rgba image = read_png(png);
        if (image.width < 1 || image.width > 800 || image.height < 1 || image.height > 480)
            fail(where + file + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " (1..800 by 1..480)");
        const std::string array = "image_" + std::to_string(number);
        arrays[number] = array;
        // Width and height are written as two bytes each, low byte first: 800 becomes 32,3.
        data << "// " << number << " " << name << " (" << file << ")\nconstexpr ImageRecord " << array << "[] = {"
             << (image.width & 255) << "," << (image.width >> 8) << "," << (image.height & 255) << ","
             << (image.height >> 8) << ",";
        // The pixels follow row by row from the top left, without rotation, each as low byte then
        // high byte; white is 255,127.
        for (int i = 0; i < image.width * image.height; ++i) {
            const std::uint8_t *p = &image.pixels[static_cast<std::size_t>(i) * 4];
            const int v = p[3] < 128 ? transparent : rgb555(p[0], p[1], p[2]);
            data << (i % 16 == 0 ? "\n" : "") << (v & 255) << "," << (v >> 8) << ",";
        }
        data << "\n};\n";
    }
    std::ostringstream c;
    c << "// Generated by image_converter from assets/images.\n#include \"screen/page_format.h\"\n\nnamespace {\n"
      << data.str() << "} // namespace\n\nconst std::array<const ImageRecord *, IMAGE_COUNT> image_table = {\n";
    // Gaps are allowed here, unlike in the tools' list: an unlisted number becomes a null pointer,
    // so the other images keep their numbers.
    for (int i = 0; i < 241; ++i)
        c << "    " << (arrays.count(i) ? arrays[i] : "nullptr") << ",\n";
    c << "};\n";
    const std::string tmp = out_path + ".tmp";
    std::ofstream out(tmp, std::ios::trunc);
    out << c.str();
    out.close();
    if (!out.good() || std::rename(tmp.c_str(), out_path.c_str()) != 0)
        fail("cannot write " + out_path);
    return 0;
}
