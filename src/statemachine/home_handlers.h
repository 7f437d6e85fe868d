// home_handlers.h - the handler of the home page (screen 0).
//
// What it does today: the state the home page puts back every pass, the
// clock kept current, the maintenance and service banners, the touch of a
// tile, and the manual-cooking tile. The other tiles open pages that are not
// part of the program yet; their touches are taken and do nothing.
#pragma once

void handle_home_screen();
