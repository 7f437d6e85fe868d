// main.cpp - the entry of the oven's main program.
#include "frame/program_frame.h"

int main() { frame_main(); }
