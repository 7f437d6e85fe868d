// page_bench.cpp - draws a busy full page again and again, for callgrind.
//
//   page_bench ROUNDS
//
// The page (hand-assembled in the engine's byte format) has a full-screen
// background image, texts in every font, values in several formats, keyed
// icons, shapes and a list of eight rows with a scrollbar; twelve values are
// live. Each round shows the page and presents it, then changes the live
// values and refreshes. The run prints the rounds and the memory the built-in
// fonts, scripts and images take; bench/run_page_bench turns callgrind's counts
// into instructions per call.
#include "../tests/unit/script_encoder.h"
#include "frame/wide_text.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_format.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::array<std::int16_t, 12> live_values{};
std::array<WideText, 8> row_names{};
WideText row_text{};
std::int16_t row_value = 0;

std::vector<std::uint8_t> image(int w, int h, int seed)
{
    std::vector<std::uint8_t> r = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool key = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) > (w / 2) * (w / 2);
            const int v = key ? 0x7FFF : ((x * 31 / w) | ((y * 31 / h) << 5) | ((seed & 31) << 10));
            r.push_back(static_cast<std::uint8_t>(v));
            r.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    return r;
}

TestObject at(int type, int x, int y)
{
    TestObject t;
    t.type = type;
    t.coords = {{{x}, {y}, std::nullopt, std::nullopt}};
    return t;
}

TestObject box(int type, int x1, int y1, int x2, int y2, int fg)
{
    TestObject t = at(type, x1, y1);
    t.coords[2] = x2;
    t.coords[3] = y2;
    t.fg_mode = 3;
    t.fg = fg;
    return t;
}

std::size_t glyph_record_size(const GlyphRecord *g)
{
    const int rows = g[13];
    std::size_t stored = 0;
    for (int r = 0; r < rows; ++r)
        if (r == 0 || !(g[14 + r / 8] & (1 << (r % 8))))
            ++stored;
    return 14 + static_cast<std::size_t>(std::max(1, (rows + 7) / 8)) + stored * static_cast<std::size_t>((g[11] + 7) / 8);
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    gui_init();

    std::vector<std::vector<std::uint8_t>> images = {image(800, 480, 3), image(64, 64, 20), image(48, 48, 9)};
    std::vector<const ImageRecord *> image_list(IMAGE_COUNT, nullptr);
    for (std::size_t i = 0; i < images.size(); ++i)
        image_list[i] = images[i].data();

    std::vector<void *> bindings = {nullptr};
    std::vector<TestObject> page;
    TestObject bg = at(OBJ_BACKGROUND_IMAGE, 0, 0);
    bg.number = 0;
    page.push_back(bg);
    page.push_back(box(OBJ_FILLED_RECT, 0, 0, 799, 44, 0x5000));
    const char16_t *samples[] = {u"Combi 180\u00B0C \u4E2D\u6587", u"0123456789:ABCDEFh", u"0\u0411\u0414",
                                 u"Preheat \u0394 \u0416", u"Cooking time left",  u"", u"12:45 85%",
                                 u"\u00C0\u00C9\u00D6 Large", u"180\u00B0", u"ABCE"};
    for (int f = 0; f < 10; ++f) {
        if (f == 5)
            continue;
        TestObject t = at(OBJ_TEXT, 20 + (f % 2) * 380, 40 + f * 44);
        t.text = samples[f];
        t.font_byte = f == 0 ? 4 : f - 1;
        t.fg_mode = 2;
        t.bg_mode = 5;
        page.push_back(t);
    }
    for (int k = 0; k < 12; ++k) {
        TestObject fmt;
        fmt.type = OBJ_NUMBER_FORMAT;
        fmt.format = {k % 3 == 2 ? 3 : 0, 0x08 | 0x20, 6, k % 3 == 0 ? 1 : 0};
        page.push_back(fmt);
        TestObject v = at(OBJ_VALUE, 560 + (k % 2) * 110, 80 + (k / 2) * 50);
        v.font_byte = 3; // font 4
        v.var_type = 4;
        v.live = true;
        v.fg_mode = 1;
        v.bg_mode = 2;
        v.box = {{100, 0, 0}};
        page.push_back(v);
        bindings.push_back(&live_values[static_cast<std::size_t>(k)]);
    }
    for (int k = 0; k < 6; ++k) {
        TestObject icon = at(OBJ_IMAGE, 20 + k * 70, 400);
        icon.number = 1 + k % 2;
        icon.key = 0x7FFF;
        page.push_back(icon);
    }
    TestObject circle = box(OBJ_CIRCLE, 480, 420, 40, 0, 0x001F);
    circle.coords[3] = std::nullopt;
    circle.bg_mode = 3, circle.bg = 0x7C00;
    page.push_back(circle);
    TestObject ellipse = box(OBJ_ELLIPSE, 600, 430, 60, 30, 0x03E0);
    ellipse.bg_mode = 5;
    page.push_back(ellipse);
    TestObject frame = box(OBJ_FRAME, 300, 100, 540, 380, 0x0000);
    frame.border = 2;
    frame.bg_mode = 2;
    frame.list_part = LIST_BOX;
    page.push_back(frame);
    TestObject bar = box(OBJ_FILLED_RECT, 520, 102, 538, 378, 0x4210);
    bar.bg_mode = 3, bar.bg = 0x6318;
    bar.list_part = LIST_SCROLLBAR;
    page.push_back(bar);
    TestObject row = at(OBJ_SUBPAGE, 310, 105);
    row.number = 1;
    row.list_part = LIST_ROW_TEMPLATE;
    row.row_height = 55;
    page.push_back(row);
    for (int k = 0; k < 4; ++k)
        page.push_back(box(OBJ_LINE, 0, 46 + k, 799, 46 + k, 0x001F * k));

    // The row: its name and a number, from the row's position.
    TestObject name = at(OBJ_VALUE, 10, 38);
    name.modes = {1, 1, 0, 0};
    name.var_type = 9;
    name.font_byte = 4;
    name.fg_mode = 1;
    TestObject number = at(OBJ_VALUE, 150, 0);
    number.modes = {1, 1, 0, 0};
    number.var_type = 4;
    number.font_byte = 2;
    const std::size_t row_first = bindings.size();
    bindings.push_back(row_text.data());
    bindings.push_back(&row_value);

    std::vector<std::vector<std::uint8_t>> scripts(PAGE_COUNT, std::vector<std::uint8_t>{0, 0, 0});
    scripts[0] = encode_script(1, page);
    scripts[1] = encode_script(static_cast<int>(row_first), {name, number});
    std::vector<PageScript> table(PAGE_COUNT);
    for (std::size_t i = 0; i < scripts.size(); ++i)
        table[i] = PageScript{scripts[i]};
    std::vector<std::uint16_t> select(PAGE_COUNT, 0);
    page_assets = PageAssets{table, select, bindings, image_list};

    for (std::size_t i = 0; i < row_names.size(); ++i)
        wide_copy(row_names[i], to_wide(("Recipe " + std::to_string(i + 1)).c_str()));
    list_row_callback = [](std::int16_t r) {
        wide_copy(row_text, row_names[static_cast<std::size_t>(r) % row_names.size()].data());
        row_value = static_cast<std::int16_t>(r * 15);
    };
    list_row_count = 8;
    list_selected_row = 2;

    for (int round = 0; round < rounds; ++round) {
        show_page(0, -1, 1);
        (void)fb_present();
        for (std::size_t k = 0; k < live_values.size(); ++k)
            live_values[k] = static_cast<std::int16_t>(round * 7 + static_cast<int>(k) * 113);
        refresh_page();
    }

    std::size_t glyph_bytes = 0;
    for (const GlyphRecord *g : glyph_table)
        glyph_bytes += glyph_record_size(g);
    std::size_t script_bytes = 0, scripts_with_objects = 0;
    for (const PageScript &s : page_table) {
        script_bytes += s.size();
        scripts_with_objects += s[2] != 0;
    }
    std::size_t image_bytes = 0;
    for (const ImageRecord *i : image_table)
        if (i)
            image_bytes += 4 + 2u * static_cast<std::size_t>(i[0] | (i[1] << 8)) * static_cast<std::size_t>(i[2] | (i[3] << 8));
    std::printf("rounds %d (each: show_page, fb_present, refresh_page with %d live objects)\n", rounds, live_count);
    std::printf("fonts: %zu glyph slots, %zu bytes of glyph records, %zu bytes of code points, %zu bytes of glyph pointers, %zu bytes of descriptors\n",
                glyph_table.size(), glyph_bytes, code_point_table.size() * 2, glyph_table.size() * sizeof(void *),
                static_cast<std::size_t>(9 * sizeof(FontDescriptor)));
    std::printf("pages: %zu scripts (%zu with objects), %zu bytes of scripts, %zu bytes of script pointers, %zu binding entries (%zu bytes), %zu bytes of selector values\n",
                page_table.size(), scripts_with_objects, script_bytes, page_table.size() * sizeof(PageScript),
                binding_table.size(), binding_table.size() * sizeof(void *), page_select_values.size() * 2);
    std::printf("images: %zu bytes of image records\n", image_bytes);
    (void)fb_close();
    return 0;
}
