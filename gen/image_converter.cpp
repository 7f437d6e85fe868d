// image_converter.cpp - turns the image sources into the engine's image records.
//
//   image_converter OUT.cpp IMAGES.txt SOURCE_DIR WORK_DIR
//
// IMAGES.txt lists one image a line: NUMBER NAME FILE [transparent=#RRGGBB].
// A PNG is read as it is; an SVG is first rendered at its own size by
// rsvg-convert into WORK_DIR. Pixels less than half opaque take the
// transparent colour (white unless named), which pages use as the key colour.
// Sizes are checked here (1..800 by 1..480), since the engine trusts its records.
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

int rgb555(int r, int g, int b) { return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10); }

std::string shell_word(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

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
    image.format = PNG_FORMAT_RGBA;
    Rgba out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        fail("cannot decode " + path + ": " + image.message);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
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
        if (number < 0 || number > 240 || name.empty() || file.empty())
            fail(where + "expected: NUMBER (0-240) NAME FILE [transparent=#RRGGBB]");
        if (arrays.count(number))
            fail(where + "image " + std::to_string(number) + " is listed twice");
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
        data << "// " << number << " " << name << " (" << file << ")\nconstexpr ImageRecord " << array << "[] = {"
             << (image.width & 255) << "," << (image.width >> 8) << "," << (image.height & 255) << ","
             << (image.height >> 8) << ",";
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
