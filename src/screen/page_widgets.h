// page_widgets.h - the interactive layer over the page engine: the touch-zone
// lookup, the focus moves and the page list with its row provider.
#pragma once

// The lowest-numbered active touch zone of the page shown last that holds the
// point (edges included), or -1; a point off the 800 x 480 screen gives -1.
int touch_zone_at(int x, int y);
