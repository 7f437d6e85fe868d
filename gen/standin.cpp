// standin.cpp - standin PATH KIND: writes a fresh device stand-in record
// (KIND: watchdog, backlight, rtc, console, value, encoder, flash, storage)
// for the default installation. An encoder is a value device that reports its movement since the last read.
#include "platform/device.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    struct Kind {
        const char *name;
        DeviceKind kind;
    };
    const Kind kinds[] = {{"watchdog", DeviceKind::watchdog}, {"backlight", DeviceKind::backlight},
                          {"rtc", DeviceKind::rtc},           {"console", DeviceKind::console},
                          {"value", DeviceKind::value},       {"flash", DeviceKind::flash},
                          {"storage", DeviceKind::storage}};
    if (argc == 3)
        for (const Kind &k : kinds)
            if (std::strcmp(argv[2], k.name) == 0) {
                if (dev_create_standin(argv[1], k.kind))
                    return 0;
                std::perror(argv[1]);
                return 1;
            }
    if (argc == 3 && std::strcmp(argv[2], "encoder") == 0) {
        DeviceStandin *rec = dev_create_standin(argv[1], DeviceKind::value) ? dev_map_standin(argv[1]) : nullptr;
        if (rec) {
            rec->mode = VALUE_MOVEMENT;
            return 0;
        }
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr, "usage: standin PATH watchdog|backlight|rtc|console|value|encoder|flash|storage\n");
    return 2;
}
