/*
 * Any bytes go through the JPEG decoder, and CheckPixmap examines what it returns.
 */
#include "tests/fuzz/draw/check_pixmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckPixmap(engine::loaders::DecodeJpeg(data, size).get());
    return 0;
}
