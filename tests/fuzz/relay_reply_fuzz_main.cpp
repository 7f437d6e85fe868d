// relay_reply_fuzz_main.cpp - the libFuzzer entry of the reply path.
#include "relay_reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    relay_fuzz_one(data, size);
    return 0;
}
