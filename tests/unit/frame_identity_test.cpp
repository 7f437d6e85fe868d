// Pixel identity of the screen engine.
//
// Every page of page_table, drawn over a patterned screen in two states of
// the page variables (show_page, then refresh_page with the live values
// changed), and the screens of the picture tests must give the very pixels
// that tests/unit/page_frames.txt recorded for them. A frame is compared only
// while everything it is drawn from is as it was when it was recorded (the
// scripts of the page and of its sub-pages, their images and bindings, the
// fonts, and for the screens the page variables): a page whose sources
// changed since is counted as new or changed, not failed. Record again, only
// when a change of the pictures is intended, with
// PANEL_RECORD_FRAMES=tests/unit/page_frames.txt.
//
// The fast paths of the fills, glyphs and images are also drawn against
// their plain, pixel by pixel forms over many random cases.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/tray_timers.h"
#include "data/language_tables.h"
#include "data/param_store.h"
#include "fb_png.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_format.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 64-bit running hash in the FNV-1a order: each byte is xored in before the multiply, so the
// result depends on the order of the calls as well as on the bytes. The recorded source hashes
// come from it, so a change to the constants or the order makes every frame count as changed.
struct Hash {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
    // The terminating zero is hashed too, so that "ab" then "c" and "a" then "bc" give different
    // results.
    void text(const std::string &s) { bytes(s.data(), s.size() + 1); }
    // Takes the bytes of the object as they lie in memory, so a hashed pointer would give its
    // address, not what it points to.
    template <typename T> void value(const T &v) { bytes(&v, sizeof v); }
};

// The frame, word by word (a byte-wise hash of 200 frames is slow under the sanitizers).
std::uint64_t frame_hash()
{
    // Takes four 16-bit pixels per step, so SCREEN_FRAME_BYTES has to be a multiple of 8: 800 x
    // 480 x 2 = 768000 bytes make 96000 steps. The shift by 29 after each multiply brings the high
    // bits back down, since a multiply alone carries a difference only upwards.
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    const auto *p = reinterpret_cast<const unsigned char *>(screen_back_buffer.data());
    for (std::size_t i = 0; i < SCREEN_FRAME_BYTES; i += 8) {
        std::uint64_t w;
        // The copy reads the word without asking for 8-byte alignment of the buffer.
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    return h;
}

// A screen that shows through whatever a page leaves transparent.
void pattern_screen()
{
    // Neighbouring pixels differ, so a wrongly placed or missed pixel is likely to show: (0,0)
    // gets 0, (1,0) gets 37 + 1 = 38 and (0,1) gets 101 + 1 = 102. The mask keeps bit 15 clear.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>((x * 37 + y * 101 + (x ^ y)) & 0x7FFF);
}

// --- the page variables, by their registry
template <typename T> void fill_one(T &v, int state, std::size_t index)
{
    // State 0 clears the variable. State 1 gives a scalar 1 and an array element its own index,
    // except that element 0 gets 1 so that none is left at zero. The cast cuts to the type:
    // element 300 of an 8-bit unsigned array would get 44.
    if (state == 0)
        v = T{};
    else
        v = static_cast<T>(index == 0 ? 1 : index);
}
// Chosen over the template for texts. They are filled in both states, with the two samples
// alternating: a lone text gets the first in state 0 and the second in state 1, and neighbours in
// an array always differ.
void fill_one(WideText &v, int state, std::size_t index)
{
    const char16_t *samples[] = {u"Combi 180\u00B0C 12:45", u"\u00C0\u00C9\u00D6 \u0416 \u4E2D\u6587 -5,5%"};
    // Cleared first, so that nothing of a longer earlier text stays behind the new one.
    v = WideText{};
    wide_copy(v, samples[(static_cast<std::size_t>(state) + index) % 2]);
}

// The variables come from the registry, so one added to page_vars.def is filled here without a
// change. The two macros are undefined after the include because the functions below define them
// anew for the same list.
void fill_page_vars(int state)
{
#define PAGE_VAR(type, name) fill_one(name, state, 0);
#define PAGE_ARRAY(type, name, count)                                                                                  \
    for (std::size_t i = 0; i < (count); ++i)                                                                          \
        fill_one(name[i], state, i);
#include "screen/page_vars.def"
#undef PAGE_VAR
#undef PAGE_ARRAY
}

// The name of every page variable's address, and the non-zero ones with their bytes.
std::map<const void *, std::string> page_var_names()
{
    // Lets sources_hash put a variable's name in place of its address, which may differ from build
    // to build. The key of an array element is its own address, so a binding to the middle of an
    // array is found too.
    std::map<const void *, std::string> names;
#define PAGE_VAR(type, name) names[&name] = #name;
#define PAGE_ARRAY(type, name, count)                                                                                  \
    for (std::size_t i = 0; i < (count); ++i)                                                                          \
        names[&name[i]] = std::string(#name) + "[" + std::to_string(i) + "]";
#include "screen/page_vars.def"
#undef PAGE_VAR
#undef PAGE_ARRAY
    return names;
}

// Variables whose bytes are all zero add nothing, so a new variable that a screen leaves at zero
// does not change the hashes already recorded. The name goes in before the bytes, so the same
// value in another variable gives another hash.
template <typename T> void hash_if_set(Hash &h, const char *name, const T &v)
{
    static const T zero{};
    if (std::memcmp(&v, &zero, sizeof v) != 0) {
        h.text(name);
        h.bytes(&v, sizeof v);
    }
}

// Follows the order of the registry: moving an entry that is set changes the hash even when its
// value stays the same.
std::uint64_t page_vars_hash()
{
    Hash h;
#define PAGE_VAR(type, name) hash_if_set(h, #name, name);
#define PAGE_ARRAY(type, name, count)                                                                                  \
    for (std::size_t i = 0; i < (count); ++i)                                                                          \
        hash_if_set(h, (std::string(#name) + "[" + std::to_string(i) + "]").c_str(), name[i]);
#include "screen/page_vars.def"
#undef PAGE_VAR
#undef PAGE_ARRAY
    return h.h;
}

// --- what a page is drawn from
std::size_t glyph_size(const GlyphRecord *g)
{
    // A set bit r in the flag bytes from g[14] on means that row r repeats the row above and has
    // no bitmap of its own; row 0 is always stored. A glyph 10 wide with 12 rows, 3 of them
    // repeats, takes 14 + 2 + 9 x 2 = 34 bytes. With no rows, one flag byte is still counted.
    const int rows = g[13];
    std::size_t stored = 0;
    for (int r = 0; r < rows; ++r)
        if (r == 0 || !(g[14 + r / 8] & (1 << (r % 8))))
            ++stored;
    return 14 + static_cast<std::size_t>(std::max(1, (rows + 7) / 8)) + stored * static_cast<std::size_t>((g[11] + 7) / 8);
}

// One hash for all fonts, which goes into the sources of every frame: a single changed glyph
// therefore makes all frames count as changed, also those that do not draw it.
std::uint64_t fonts_hash()
{
    Hash h;
    for (const FontDescriptor *f : font_table)
        if (f)
            h.value(*f);
    // The entries are two bytes each, hence the factor.
    h.bytes(code_point_table.data(), code_point_table.size() * 2);
    for (const GlyphRecord *g : glyph_table)
        if (g)
            h.bytes(g, glyph_size(g));
    return h.h;
}

// Sets rather than lists: each number is hashed once and in ascending order, however the pages
// reach one another.
struct Sources {
    std::set<int> pages;
    std::set<int> images;
    std::set<int> bindings;
};

// The pages a page runs (its sub-pages, and theirs), the images they draw and
// the binding entries they may take.
void collect(int page, Sources &s)
{
    // A page already in the set ends the descent, which also stops pages that include each other
    // in a circle. Numbers outside the table are passed over.
    if (page < 0 || page >= PAGE_COUNT || !s.pages.insert(page).second)
        return;
    ScriptReader reader{page_table[static_cast<std::size_t>(page)]};
    const ScriptHeader header = read_script_header(reader);
    if (reader.overrun)
        return;
    // A script holds only the number of its first binding entry; the others follow by counting, so
    // the counting must go through the objects in script order. With first_binding 10, an
    // OBJ_VALUE with two bound fields takes 10, 11 and 12, and the next object starts at 13.
    int binding = header.first_binding;
    PageObject o{};
    for (int i = 0; i < header.object_count; ++i) {
        // A script that cannot be read further keeps what was gathered so far.
        if (!parse_object(reader, o, 0))
            return;
        for (std::uint8_t b : o.binding_type)
            if (b != NO_BINDING)
                s.bindings.insert(binding++);
        // These types take one more entry, after those of their bound fields.
        if (o.type == OBJ_SELECT_SUBPAGE || o.type == OBJ_VALUE || o.type == OBJ_WRAPPED_VALUE)
            s.bindings.insert(binding++);
        if (o.type == OBJ_SUBPAGE)
            collect(o.number, s);
        // Which of the pages is shown depends on a value at run time, so all of them count as
        // sources: number 40 with page_count 3 gives pages 40, 41 and 42.
        if (o.type == OBJ_SELECT_SUBPAGE)
            for (int k = 0; k < o.page_count; ++k)
                collect(o.number + k, s);
        if (o.type == OBJ_IMAGE || o.type == OBJ_BACKGROUND_IMAGE)
            s.images.insert(o.number);
    }
}

// Two runs give the same result when the pages, images, bound variables and fonts are the same.
// Each number goes in before its data, so that equal data under another number is told apart.
std::uint64_t sources_hash(std::initializer_list<int> pages, std::uint64_t fonts,
                           const std::map<const void *, std::string> &names)
{
    Sources s;
    for (int p : pages)
        collect(p, s);
    Hash h;
    h.value(fonts);
    for (int p : s.pages) {
        const PageScript &script = page_table[static_cast<std::size_t>(p)];
        h.value(p);
        h.bytes(script.data(), script.size());
        h.value(page_select_values[static_cast<std::size_t>(p)]);
    }
    for (int i : s.images) {
        h.value(i);
        const ImageRecord *image = i >= 0 && i < IMAGE_COUNT ? image_table[static_cast<std::size_t>(i)] : nullptr;
        // The record is a 4-byte header, width and height with the low byte first, then two bytes
        // per pixel: the width bytes 0x20 0x03 mean 800. A number without an image adds only
        // itself.
        if (image)
            h.bytes(image, 4 + 2u * static_cast<std::size_t>(image[0] | (image[1] << 8)) *
                                  static_cast<std::size_t>(image[2] | (image[3] << 8)));
    }
    for (int b : s.bindings) {
        const void *at = static_cast<std::size_t>(b) < binding_table.size() ? binding_table[static_cast<std::size_t>(b)] : nullptr;
        const auto found = names.find(at);
        // A bound variable goes in by name. "?" stands for an address that is not in the registry,
        // "-" for an empty entry or a number past the table.
        h.text(found == names.end() ? std::string(at ? "?" : "-") : found->second);
    }
    return h.h;
}

// Every number of the live objects of the page shown steps by one.
void step_live_numbers()
{
    // Works on the live objects that the last show_page left, so it has to run between show_page
    // and refresh_page. A variable that two live objects share is stepped twice.
    for (int i = 0; i < live_count; ++i) {
        const PageObject &o = live_slots[static_cast<std::size_t>(i)];
        auto *at = static_cast<unsigned char *>(const_cast<void *>(o.variable));
        if (!at)
            continue;
        // The step is done on unsigned values, also for the signed types, so it wraps without
        // signed overflow: 0x7FFF becomes 0x8000 and 255 in a byte becomes 0. Types not listed,
        // such as texts, stay as they are.
        switch (o.variable_type) {
        case VAR_BOOL:
            *at = *at ? 0 : 1;
            break;
        case VAR_U8:
        case VAR_S8:
            *at = static_cast<unsigned char>(*at + 1);
            break;
        case VAR_U16:
        case VAR_S16: {
            std::uint16_t v;
            std::memcpy(&v, at, 2);
            v = static_cast<std::uint16_t>(v + 1);
            std::memcpy(at, &v, 2);
            break;
        }
        case VAR_U32:
        case VAR_S32: {
            std::uint32_t v;
            std::memcpy(&v, at, 4);
            ++v;
            std::memcpy(at, &v, 4);
            break;
        }
        default:
            break;
        }
    }
}

// The name is the key in page_frames.txt and must not contain " | ", which separates the fields
// there. The pixels are compared only when the sources agree.
struct Frame {
    std::string name;
    std::uint64_t sources;
    std::uint64_t pixels;
};

// Stands in for a list's row callback, so that list pages can be drawn without the screen that
// would fill their rows.
void no_row(std::int16_t) {}

// Every page with objects, in two states, shown and refreshed.
void page_frames(std::vector<Frame> &out, std::uint64_t fonts, const std::map<const void *, std::string> &names)
{
    for (int page = 0; page < PAGE_COUNT; ++page) {
        const PageScript &script = page_table[static_cast<std::size_t>(page)];
        // Passes over scripts too short to hold the byte at index 2 and those where it is zero.
        if (script.size() < 3 || script[2] == 0)
            continue;
        // Computed once per page: it depends on scripts, images, bindings and fonts, not on the
        // values, so it serves all four frames of the page.
        const std::uint64_t sources = sources_hash({page}, fonts, names);
        for (int state = 0; state < 2; ++state) {
            fill_page_vars(state);
            list_row_callback = no_row;
            list_row_count = 8;
            list_selected_row = 2;
            // The pattern is laid only before show_page. The refresh frame is drawn over the shown
            // one, so it also records what refresh_page leaves untouched.
            pattern_screen();
            show_page(static_cast<std::int16_t>(page), state == 0 ? -1 : 0, 1);
            const std::string name = "page " + std::to_string(page) + " state " + std::to_string(state);
            out.push_back({name + " show", sources, frame_hash()});
            step_live_numbers();
            refresh_page();
            out.push_back({name + " refresh", sources, frame_hash()});
        }
    }
    // Put back, so that the screens drawn next do not find the stub and its eight rows.
    list_row_callback = nullptr;
    list_row_count = 0;
    list_selected_row = -1;
}

// The screens of the picture tests and the screen kit, as the screens build them.
void screen_frames(std::vector<Frame> &out, std::uint64_t fonts, const std::map<const void *, std::string> &names)
{
    // The page list has to name every page that the draw function shows by itself; collect finds
    // only the sub-pages named in their scripts. A page left out could change its pixels without
    // changing the sources, and the frame would then fail instead of counting as changed.
    auto frame = [&](const std::string &name, std::initializer_list<int> pages, const std::function<void()> &draw) {
        pattern_screen();
        draw();
        Hash h;
        h.value(sources_hash(pages, fonts, names));
        // Taken after the drawing, so it covers the values that the draw function itself wrote
        // into the page variables.
        h.value(page_vars_hash());
        out.push_back({name, h.h, frame_hash()});
        if (const char *dir = std::getenv("PANEL_SCREENSHOT_DIR")) {
            std::string file = std::string(dir) + "/frame_" + name + ".png";
            // Runs over the whole path, so the directory given must have no spaces in its name.
            for (char &c : file)
                c = c == ' ' ? '_' : c;
            EXPECT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, file)) << file;
        }
    };
    // The settings from here on carry over from frame to frame, so the order of the blocks
    // matters: moving one can change the picture of those after it.
    chamber_temp = 25;
    auto_steps[6].value = 180;
    frame("home", {PAGE_HOME}, [] { show_home_page(HOME_ICON_NONE); });
    param_values[140] = 1;
    param_values[248] = 1;
    param_values[216] = 10;
    maint_requests = MAINT_DESCALE_HOURS;
    chamber_temp = 230;
    frame("home locked", {PAGE_HOME}, [] { show_home_page(HOME_ICON_LOCKED); });
    // Undone here, so that the locked home screen's settings do not reach the later screens.
    param_values[140] = param_values[248] = param_values[216] = 0;
    maint_requests = 0;

    screen_code = SCREEN_MANUAL_COOKING;
    wide_copy(working_recipe.recipe_name.data(), to_wide("Roast chicken"));
    // Only phases 1 and 2 are set up. The loop below goes on to 3, one past recipe_phase_count,
    // which it draws through reset_manual_page instead of binding a phase.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 35, 6));
    UiWorld::set_phase(2, UiWorld::make_phase(PHASE_COMBI, 160, 75, 0, 3, 60, 0, PHASE_FAN_REDUCED | PHASE_VENT_OPEN));
    working_recipe.recipe_finishes = 0x12;
    recipe_phase_count = 2;
    chamber_temp = 22;
    status_bar_kind = 2;
    for (std::uint8_t phase = 1; phase <= 3; ++phase) {
        frame("cooking phase " + std::to_string(phase), {PAGE_COOKING}, [phase] {
            shown_phase = phase;
            if (phase == 3)
                reset_manual_page();
            else
                bind_phase_to_screen(phase);
            show_page(PAGE_COOKING, -1, 1);
            refresh_page();
        });
    }

    wide_copy(text_slots[1], language_text(269));
    wide_copy(text_slots[2], to_wide("Descaling 03 s"));
    wide_copy(text_slots[3], language_text(17));
    wide_copy(text_slots[4], language_text(18));
    wide_copy(msgbox_third_caption, language_text(19));
    // The second page in each list goes with the third argument: 794 with 0, 795 with 1 and 796
    // with 2. It is listed so that a change of its script counts as a change of the sources.
    frame("message 746 bar 0", {746, 794}, [] { show_message_box(746, 0, 0, 0); });
    frame("message 747 bar 1", {747, 795}, [] { show_message_box(747, -1, 1, 0); });
    frame("message 752 bar 2", {752, 796}, [] {
        show_message_box(752, 1, 2, 0);
        refresh_page();
    });

    wide_copy(keyboard_prompt, language_text(237));
    wide_copy(keyboard_text, to_wide("Roast"));
    // The prompt and the text are set once and serve both keyboard frames; only the captions, the
    // accents and the second argument of show_page differ.
    keyboard_write_captions(0);
    keyboard_select_key(5);
    frame("keyboard", {394}, [] { show_page(394, 0, 1); });
    keyboard_write_captions(1);
    keyboard_fill_accents(0);
    frame("keyboard accents", {394}, [] {
        show_page(394, 3, 1);
        refresh_page();
    });
}

std::vector<Frame> all_frames()
{
    const std::uint64_t fonts = fonts_hash();
    const std::map<const void *, std::string> names = page_var_names();
    std::vector<Frame> frames;
    page_frames(frames, fonts, names);
    {
        // The page frames leave the page variables at their stepped state 1 values, so the screens
        // get a world of their own. The language is chosen before the strings are loaded, and both
        // come before screen_frames, which asks for texts by number.
        UiWorld world;
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        screen_frames(frames, fonts, names);
    }
    return frames;
}

std::string recorded_path() { return std::string(PANEL_SOURCE_DIR) + "/tests/unit/page_frames.txt"; }

} // namespace

TEST(FrameIdentity, EveryPageAndScreenDrawsTheRecordedPixels)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    gui_init();
    const std::vector<Frame> frames = all_frames();
    (void)fb_close();
    // Guards against a run that draws next to nothing: with four frames a page and ten screens,
    // passing 400 takes at least 98 pages with objects.
    ASSERT_GT(frames.size(), 400u);

    // Recording replaces the whole file and ends as skipped, not passed, since nothing was
    // compared.
    if (const char *record = std::getenv("PANEL_RECORD_FRAMES")) {
        std::ofstream out(record);
        out << "# name | sources | pixels: frames recorded by frame_identity_test (PANEL_RECORD_FRAMES)\n";
        for (const Frame &f : frames)
            out << f.name << " | " << std::hex << f.sources << " | " << f.pixels << std::dec << "\n";
        ASSERT_TRUE(out.good()) << record;
        GTEST_SKIP() << frames.size() << " frames recorded in " << record;
    }

    std::ifstream in(recorded_path());
    ASSERT_TRUE(in.good()) << recorded_path();
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> recorded;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The first and the last separator enclose the sources. In "page 3 state 0 show | 1a | 2b"
        // they stand at 19 and 24, so the sources are the 24 - 19 - 3 = 2 characters from 22 on.
        // With one separator or none the two positions are equal and the line is refused.
        const auto a = line.find(" | "), b = line.rfind(" | ");
        ASSERT_NE(a, b) << line;
        recorded[line.substr(0, a)] = {std::stoull(line.substr(a + 3, b - a - 3), nullptr, 16),
                                       std::stoull(line.substr(b + 3), nullptr, 16)};
    }
    int compared = 0, changed = 0;
    for (const Frame &f : frames) {
        const auto it = recorded.find(f.name);
        if (it == recorded.end() || it->second.first != f.sources) {
            ++changed; // a new page, or one whose sources changed since the recording
            continue;
        }
        ++compared;
        // An expectation, not an assertion, so one run names every frame that differs.
        EXPECT_EQ(f.pixels, it->second.second)
            << f.name << ": not the recorded pixels (when the change is intended, record again with "
            << "PANEL_RECORD_FRAMES=" << recorded_path() << ")";
    }
    std::printf("frames compared with the recording: %d; new or changed since: %d\n", compared, changed);
    // Without this, a run in which no frame could be compared would look like a pass.
    if (compared == 0)
        GTEST_SKIP() << "no frame's sources are as recorded (other fonts or pages): nothing to compare";
}

namespace {

// --- the primitives in their plain forms: every pixel tested against the clip
using Screen = std::vector<std::uint16_t>;

// The clip includes its edges on all four sides. The plain forms below compute an index only after
// this test, so they rely on the clip lying within the screen.
bool inside_clip(int x, int y)
{
    return !clip_empty && x >= clip_x1 && x <= clip_x2 && y >= clip_y1 && y <= clip_y2;
}

void plain_fill(Screen &s, int x1, int y1, int x2, int y2, std::uint16_t colour)
{
    // The origin is added before the corners are put in order, and both corners are filled: 10 to
    // 7 with an origin of 5 becomes 12 to 15, four columns.
    x1 += draw_origin_x, x2 += draw_origin_x, y1 += draw_origin_y, y2 += draw_origin_y;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (inside_clip(x, y))
                s[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] = colour;
}

void plain_glyph(Screen &s, int x, int y, const GlyphRecord *g, std::uint16_t colour)
{
    const int width = g[11], rows = g[13];
    const int left = x + draw_origin_x + g[10], top = y + draw_origin_y + g[12];
    // The bitmap begins behind the flag bytes, of which there is one for each 8 rows begun.
    const GlyphRecord *bitmap = g + 14 + (rows + 7) / 8;
    int stored = -1;
    for (int r = 0; r < rows; ++r) {
        // Repeated rows keep the index of the row above: with only bit 1 set, rows 0, 1 and 2 read
        // the stored rows 0, 0 and 1. Within a row the highest bit is the leftmost pixel, so
        // column 9 is bit 0x40 of the second byte.
        if (r == 0 || !(g[14 + r / 8] & (1u << (r % 8))))
            ++stored;
        for (int c = 0; c < width; ++c)
            if ((bitmap[stored * ((width + 7) / 8) + c / 8] & (0x80u >> (c % 8))) && inside_clip(left + c, top + r))
                s[static_cast<std::size_t>((top + r) * SCREEN_WIDTH + left + c)] = colour;
    }
}

void plain_blit(Screen &s, const ImageRecord *image, int x, int y, int wx1, int wy1, int wx2, int wy2, int key,
                bool windowed)
{
    const int w = image[0] | (image[1] << 8), h = image[2] | (image[3] << 8);
    const int ix = x + draw_origin_x, iy = y + draw_origin_y;
    int vx1 = ix, vy1 = iy, vx2 = ix + w - 1, vy2 = iy + h - 1;
    if (windowed) {
        // The window moves with the draw origin as the image does, may come with its corners
        // swapped, and includes its edges. An image 10 wide at 100 with a window from 105 to 120
        // is drawn from 105 to 109.
        int a = wx1 + draw_origin_x, b = wy1 + draw_origin_y, c = wx2 + draw_origin_x, d = wy2 + draw_origin_y;
        if (a > c)
            std::swap(a, c);
        if (b > d)
            std::swap(b, d);
        vx1 = std::max(vx1, a), vy1 = std::max(vy1, b), vx2 = std::min(vx2, c), vy2 = std::min(vy2, d);
    }
    for (int py = vy1; py <= vy2; ++py)
        for (int px = vx1; px <= vx2; ++px) {
            const ImageRecord *p = image + 4 + 2 * ((py - iy) * w + (px - ix));
            const auto v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
            // A key of -1 draws every pixel; any other key leaves out the pixels equal to it in
            // all 16 bits.
            if (inside_clip(px, py) && (key == -1 || v != static_cast<std::uint16_t>(key)))
                s[static_cast<std::size_t>(py * SCREEN_WIDTH + px)] = v;
        }
}

// Taken before each case, so that the plain form and the real one start from the same pixels.
Screen screen_copy() { return Screen(&screen_back_buffer[0][0], &screen_back_buffer[0][0] + SCREEN_WIDTH * SCREEN_HEIGHT); }

// The first pixel where the back buffer and `want` differ, as "x,y", or "".
std::string first_difference(const Screen &want)
{
    const std::uint16_t *have = &screen_back_buffer[0][0];
    // On a screen 800 wide, index 1605 is reported as "5,2".
    for (std::size_t i = 0; i < want.size(); ++i)
        if (have[i] != want[i])
            return std::to_string(i % SCREEN_WIDTH) + "," + std::to_string(i / SCREEN_WIDTH);
    return "";
}

// A random clip (now and then empty, whole or cut at the screen's edges) and draw origin.
void random_clip(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> any(-60, 860), pick(0, 9);
    // The last case's origin is cleared before the clip is set; the new shift comes only
    // afterwards, in about three cases of ten.
    draw_origin_x = draw_origin_y = 0;
    const int kind = pick(rng);
    if (kind == 0)
        clip_reset();
    else if (kind == 1)
        clip_set(10, 10, 5, 20); // inverted: nothing is drawn
    else
        clip_set(static_cast<std::int16_t>(any(rng)), static_cast<std::int16_t>(any(rng) * 6 / 10),
                 static_cast<std::int16_t>(any(rng)), static_cast<std::int16_t>(any(rng) * 6 / 10));
    if (pick(rng) < 3) {
        std::uniform_int_distribution<int> shift(-30, 30);
        draw_origin_x = static_cast<std::int16_t>(shift(rng));
        draw_origin_y = static_cast<std::int16_t>(shift(rng));
    }
}

} // namespace

TEST(FrameIdentity, PrimitivesDrawWhatTheirPlainFormsDraw)
{
    TempRoot root;
    root.use_in_process();
    // A fixed seed, so a failing case comes back under the same number when the same build runs
    // again.
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> coord(-40, 840), small(0, 40), byte(0, 255), colour(0, 0x7FFF);
    pattern_screen();

    for (int n = 0; n < 300; ++n) {
        random_clip(rng);
        const int x = coord(rng), y = coord(rng) * 6 / 10;
        // Two cases in three take widths up to 840, also negative ones, and every fifth is a
        // single row high, so long spans and plain lines both occur.
        const int w = n % 3 == 0 ? small(rng) : coord(rng), h = n % 5 == 0 ? 0 : small(rng);
        // Half the colours with both bytes equal, which take memset.
        const auto c = static_cast<std::uint16_t>(n % 2 ? colour(rng) : byte(rng) * 0x0101 & 0x7FFF);
        Screen want = screen_copy();
        plain_fill(want, x, y, x + (n % 4 == 0 ? -w : w), y + h, c);
        fill_rect(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                  static_cast<std::int16_t>(x + (n % 4 == 0 ? -w : w)), static_cast<std::int16_t>(y + h), c);
        ASSERT_EQ(first_difference(want), "") << "fill " << n << " at " << x << "," << y << " w " << w << " colour " << c;
    }

    for (int n = 0; n < 300; ++n) {
        random_clip(rng);
        const int width = 1 + small(rng) % 24, rows = 1 + small(rng) % 30;
        // Sized as if every row were stored, because the flags are filled at random below. A
        // random flag on row 0 must have no effect.
        std::vector<std::uint8_t> g(14 + static_cast<std::size_t>((rows + 7) / 8) +
                                    static_cast<std::size_t>(rows * ((width + 7) / 8)));
        g[10] = static_cast<std::uint8_t>(small(rng) % 5);
        g[11] = static_cast<std::uint8_t>(width);
        g[12] = static_cast<std::uint8_t>(small(rng) % 8);
        g[13] = static_cast<std::uint8_t>(rows);
        for (std::size_t i = 14; i < g.size(); ++i)
            g[i] = static_cast<std::uint8_t>(byte(rng));
        // Across each edge of the clip, and anywhere.
        const int edge = small(rng) % 30;
        // The periods 3 and 4 have no common factor, so any 12 cases in a row pair each choice for
        // x with each for y, corners of the clip included.
        const int x = n % 3 == 0 ? clip_x1 - edge : n % 3 == 1 ? clip_x2 - edge : coord(rng);
        const int y = n % 4 == 0 ? clip_y1 - edge : n % 4 == 1 ? clip_y2 - edge : coord(rng) * 6 / 10;
        const auto c = static_cast<std::uint16_t>(colour(rng));
        Screen want = screen_copy();
        if (!clip_empty)
            plain_glyph(want, x, y, g.data(), c);
        draw_glyph(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), g.data(), c);
        ASSERT_EQ(first_difference(want), "") << "glyph " << n << " width " << width << " at " << x << "," << y;
    }

    for (int n = 0; n < 300; ++n) {
        random_clip(rng);
        const int w = 1 + small(rng), h = 1 + small(rng) % 20;
        const auto key = static_cast<std::uint16_t>(colour(rng));
        std::vector<std::uint8_t> image = {static_cast<std::uint8_t>(w), 0, static_cast<std::uint8_t>(h), 0};
        // Runs of the key colour among other pixels, and pixels one bit off the key.
        for (int i = 0; i < w * h; ++i) {
            // Roughly a third of the pixels are the key. The values 90 to 109 flip one bit of it,
            // and being 20 in a row they reach all 16 bits: 96 flips bit 0 and 95 flips bit 15. A
            // comparison that ignored a bit would be caught.
            const int k = byte(rng);
            const auto v = static_cast<std::uint16_t>(k < 90 ? key : k < 110 ? key ^ (1u << (k % 16)) : colour(rng));
            image.push_back(static_cast<std::uint8_t>(v));
            image.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        const int x = coord(rng), y = coord(rng) * 6 / 10;
        const bool windowed = n % 3 == 0;
        // The first corner can fall right of or below the second (x + 30 against x), so swapped
        // windows are tried too. When windowed is false the same numbers are passed and must have
        // no effect.
        const int wx1 = x + small(rng) - 10, wy1 = y + small(rng) - 10, wx2 = x + small(rng), wy2 = y + small(rng);
        const int use_key = n % 4 == 0 ? -1 : key;
        Screen want = screen_copy();
        plain_blit(want, image.data(), x, y, wx1, wy1, wx2, wy2, use_key, windowed);
        blit_image(image.data(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(wx1),
                   static_cast<std::int16_t>(wy1), static_cast<std::int16_t>(wx2), static_cast<std::int16_t>(wy2), use_key,
                   windowed ? 1 : 0);
        ASSERT_EQ(first_difference(want), "") << "image " << n << " " << w << "x" << h << " at " << x << "," << y;
    }
    // The clip and the origin are globals that outlive this test, so they are put back for
    // whatever draws next in the same process.
    clip_reset();
    draw_origin_x = draw_origin_y = 0;
}
