// page_widgets.cpp - touch-zone lookup, focus and the page list.
#include "screen/page_widgets.h"

#include "frame/pending_parts.h"

int touch_zone_at(int x, int y)
{
    if (x < 0 || x > 799 || y < 0 || y > 479)
        return -1;
    for (int zone = 0; zone < static_cast<int>(page_zones.size()); ++zone) {
        const PageTouchZone &z = page_zones[static_cast<std::size_t>(zone)];
        if (z.active && z.x1 <= x && x <= z.x2 && z.y1 <= y && y <= z.y2)
            return zone;
    }
    return -1;
}
