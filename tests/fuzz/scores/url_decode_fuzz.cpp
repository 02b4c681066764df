// Any text through the client's URL decoding, taken as UTF-16 so characters
// past one byte come too: it must stay in bounds whatever "%" sequences end
// the text, never lengthen it, and undo the encoding of one-byte text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scores/http.h"

namespace {

void Fail(const char* why)
{
    std::fprintf(stderr, "url_decode_fuzz: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 8192) return 0;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));

    std::u16string decoded = scores::Thttp::UrlDecode(text);
    if (decoded.size() > text.size()) Fail("decoding lengthened the text");
    if (text.find(u'%') == std::u16string::npos && decoded != text) Fail("text without % changed");

    // Encoding keeps one byte of each character; decoding gives it back
    std::u16string narrow = text;
    for (char16_t& c : narrow) c = char16_t(c & 0xff);
    std::u16string encoded = scores::Thttp::UrlEncode(narrow);
    if (scores::Thttp::UrlDecode(encoded) != narrow) Fail("no round trip");
    return 0;
}
