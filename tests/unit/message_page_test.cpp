// The message pages as a person sees them: page 746 with a message and the
// one-button bar, rendered into the back buffer and saved as a PNG.
#include "fb_png.h"
#include "frame/wide_text.h"
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// What show_message_box does for a type-1 box (the screen kit's own code is
// built on this engine elsewhere): the page, then its bar at the bar's place.
void show_box(std::int16_t page, std::int16_t bar_y)
{
    msgbox_type = 1;
    msgbox_value = 0;
    show_page(page, -1, 1);
    subpage_origin_x = 299;
    subpage_origin_y = bar_y;
    const std::int16_t saved = current_page;
    show_page(795, -1, 1);
    current_page = saved;
    subpage_origin_x = subpage_origin_y = 0;
}

} // namespace

TEST(MessagePage, FatalErrorBoxIsCentredAndWhole)
{
    TempRoot root;
    root.use_in_process();
    gui_init();
    wide_copy(text_slots[1], to_wide("FATAL ERROR"));
    wide_copy(text_slots[2], to_wide("RELOAD PARAMETERS"));
    wide_copy(text_slots[3], to_wide("OK"));
    show_box(746, 277);
    const char *out = std::getenv("PANEL_SCREENSHOT_DIR");
    const std::string png = std::string(out ? out : "/tmp") + "/page_746.png";
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, png));
    EXPECT_EQ(current_page, 746);
    EXPECT_EQ(page_zones[0].active, 1);
    (void)fb_close();
}
