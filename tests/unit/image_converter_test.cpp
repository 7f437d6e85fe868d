// The image converter: PNG and SVG sources into image records, with sizes checked.
#include "temp_root.h"

#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

namespace {

// Runs the image converter as a separate program on small sources and checks its exit code, the
// C++ text it generates and its error messages. The tests put a source image into a temporary
// root, and run_converter adds the list and starts the program. Its output lands in /out.cpp and
// its errors in /err.txt of that same root, where the tests read them back.
int run_converter(const TempRoot &dir, const std::string &list)
{
    dir.write_file("/images.txt", list);
    // The quotes keep a path with spaces in one piece for the shell. The root is passed twice, as
    // the third and the fourth argument.
    const std::string cmd = std::string("'") + PANEL_IMAGE_CONVERTER_BIN + "' '" + dir.host("/out.cpp") + "' '" +
                            dir.host("/images.txt") + "' '" + dir.path() + "' '" + dir.path() + "' 2> '" +
                            dir.host("/err.txt") + "'";
    return run_command(cmd);
}

bool write_png(const std::string &path, int w, int h, const std::vector<std::uint8_t> &rgba)
{
    // libpng's simplified interface needs the structure zeroed and the version set before use. The
    // row stride of 0 in the call below means tightly packed rows, and the call returns non-zero
    // on success.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

} // namespace

TEST(ImageConverter, PngPixelsBecomePanelPixels)
{
    TempRoot dir;
    // 2 x 1: pure red, then a transparent pixel.
    ASSERT_TRUE(write_png(dir.host("/dot.png"), 2, 1, {255, 0, 0, 255, 0, 0, 255, 0}));
    ASSERT_EQ(run_converter(dir, "7 dot dot.png transparent=#00FF00\n"), 0) << dir.read_file("/err.txt");
    // Values are written as 16 bits, low byte first: 31,0 is 0x001F and 224,3 is 3 * 256 + 224 =
    // 0x03E0.
    const std::string out = dir.read_file("/out.cpp");
    // Width 2, height 1, red in the low five bits (0x001F), the transparent colour green (0x03E0).
    EXPECT_NE(out.find("constexpr ImageRecord image_7[] = {2,0,1,0,\n31,0,224,3,"), std::string::npos) << out;
    EXPECT_NE(out.find("    image_7,\n"), std::string::npos);
}

TEST(ImageConverter, SvgIsRenderedAtItsOwnSize)
{
    TempRoot dir;
    dir.write_file("/box.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'>"
                               "<rect width='3' height='2' fill='#0000ff'/></svg>");
    ASSERT_EQ(run_converter(dir, "0 box box.svg\n"), 0) << dir.read_file("/err.txt");
    const std::string out = dir.read_file("/out.cpp");
    // Blue sits in the high five bits: 0,124 is 0x7C00. It appears six times for 3 x 2 pixels.
    EXPECT_NE(out.find("image_0[] = {3,0,2,0,\n0,124,0,124,0,124,0,124,0,124,0,124,"), std::string::npos) << out;
}

TEST(ImageConverter, RefusesImagesLargerThanTheScreenAndBadLists)
{
    TempRoot dir;
    // One opaque row, a single pixel wider than the limit of 800; four bytes a pixel make 801 * 4.
    ASSERT_TRUE(write_png(dir.host("/wide.png"), 801, 1, std::vector<std::uint8_t>(801 * 4, 255)));
    EXPECT_EQ(run_converter(dir, "1 wide wide.png\n"), 1);
    EXPECT_NE(dir.read_file("/err.txt").find("wide.png is 801 x 1 (1..800 by 1..480)"), std::string::npos);
    ASSERT_TRUE(write_png(dir.host("/ok.png"), 1, 1, {0, 0, 0, 255}));
    // The image itself is valid, as 1 x 1 is within the limits, so the refusal comes from the
    // number 241.
    EXPECT_EQ(run_converter(dir, "241 ok ok.png\n"), 1);
    EXPECT_EQ(run_converter(dir, "3 a ok.png\n3 b ok.png\n"), 1);
    EXPECT_NE(dir.read_file("/err.txt").find("image 3 is listed twice"), std::string::npos);
}
