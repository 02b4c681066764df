#include "engine/runtime/text.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace engine {

static bool IsBlank(char16_t c) { return c == 32 || (c >= 9 && c <= 13); }

// The value of c as a digit of the base, or -1 when it is none
static int DigitValue(char16_t c, int base)
{
    int value = -1;
    if (c >= u'0' && c <= u'9') value = c - u'0';
    else if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
    else if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
    return value < base ? value : -1;
}

std::int32_t ParseInt(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int base = 10;
    if (i < text.size() && text[i] == u'%') base = 2, ++i;
    else if (i < text.size() && text[i] == u'$') base = 16, ++i;
    // Unsigned arithmetic wraps as the 32-bit int of the original does
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) break;
        value = value * std::uint32_t(base) + std::uint32_t(digit);
    }
    if (negative) value = 0u - value;
    return std::int32_t(value);
}

std::u16string IntToText(std::int32_t value)
{
    // Work on the magnitude as unsigned so the lowest int has one too
    std::uint32_t magnitude = value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value);
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits.insert(digits.begin(), u'-');
    return digits;
}

std::u16string TrimString(std::u16string_view text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] <= 32) ++first;
    while (last > first && text[last - 1] <= 32) --last;
    return std::u16string(text.substr(first, last - first));
}

std::u16string Mid(std::u16string_view text, int pos, int length)
{
    long long size = static_cast<long long>(text.size());
    long long start = static_cast<long long>(pos) - 1;
    long long end = length < 0 ? size : start + length;
    if (start < 0) start = 0;
    if (end > size) end = size;
    if (start >= end) return {};
    return std::u16string(text.substr(std::size_t(start), std::size_t(end - start)));
}

std::u16string Left(std::u16string_view text, int n)
{
    if (n <= 0) return {};
    return std::u16string(text.substr(0, std::size_t(n)));
}

std::u16string Right(std::u16string_view text, int n)
{
    if (n <= 0) return {};
    if (std::size_t(n) >= text.size()) return std::u16string(text);
    return std::u16string(text.substr(text.size() - std::size_t(n)));
}

std::u16string Replace(std::u16string_view text, std::u16string_view from, std::u16string_view to)
{
    if (from.empty()) return std::u16string(text);
    std::u16string result;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::u16string_view::npos; pos = hit + from.size()) {
        result.append(text.substr(pos, hit - pos));
        result.append(to);
    }
    result.append(text.substr(pos));
    return result;
}

std::u16string Chr(int code) { return std::u16string(1, char16_t(code & 0xFFFF)); }

namespace {

// The sine of 0 to 90 whole degrees, each the double nearest the true value
// (worked out in 60-digit decimal arithmetic). The game's angles are whole
// degrees, and a recorded run replayed on another machine must turn and
// bounce its objects exactly as it did: the C library's sin and cos are not
// the same everywhere (glibc picks a code path by the processor, and its
// FMA and SSE2 paths differ in the last bit for about one angle in 700)
constexpr double kSinWholeDegrees[91] = {
    0x0.0p+0, 0x1.1df0b2b89dd1ep-6, 0x1.1de58c9f7dc27p-5,
    0x1.acbc748efc90ep-5, 0x1.1db8f6d6a5128p-4, 0x1.64fd6b8c28103p-4,
    0x1.ac2609b3c576cp-4, 0x1.f32d44c4f62d3p-4, 0x1.1d06c968d9e19p-3,
    0x1.4060b67a85375p-3, 0x1.63a1a7e0b738ap-3, 0x1.86c6ddd76624fp-3,
    0x1.a9cd9ac4258f6p-3, 0x1.ccb3236cdc675p-3, 0x1.ef74bf2e4b91dp-3,
    0x1.0907dc1930690p-2, 0x1.1a40add328e29p-2, 0x1.2b637cf83d5c7p-2,
    0x1.3c6ef372fe950p-2, 0x1.4d61bd000cddbp-2, 0x1.5e3a8748a0bf5p-2,
    0x1.6ef801fced33cp-2, 0x1.7f98deee59681p-2, 0x1.901bd2298ffabp-2,
    0x1.a07f921061ad1p-2, 0x1.b0c2d77379853p-2, 0x1.c0e45dabe05c8p-2,
    0x1.d0e2e2b44de01p-2, 0x1.e0bd274245078p-2, 0x1.f071eedefa0ecp-2,
    0x1.0000000000000p-1, 0x1.07b3120fddf13p-1, 0x1.0f5193eacdd2ap-1,
    0x1.16daed770771dp-1, 0x1.1e4e88411fd12p-1, 0x1.25abcf87c4978p-1,
    0x1.2cf2304755a5ep-1, 0x1.342119455beb6p-1, 0x1.3b37fb1bdc939p-1,
    0x1.4236484487abep-1, 0x1.491b7523c161dp-1, 0x1.4fe6f81384fd4p-1,
    0x1.5698496e20bd8p-1, 0x1.5d2ee398c9c2bp-1, 0x1.63aa430e07310p-1,
    0x1.6a09e667f3bcdp-1, 0x1.704d4e6a54d39p-1, 0x1.7673fe0c86982p-1,
    0x1.7c7d7a833bec2p-1, 0x1.82694b4a11c37p-1, 0x1.8836fa2cf5039p-1,
    0x1.8de613515a328p-1, 0x1.9376253f463d1p-1, 0x1.98e6c0ea27a14p-1,
    0x1.9e3779b97f4a8p-1, 0x1.a367e59158747p-1, 0x1.a8779cda8eea5p-1,
    0x1.ad663a8ae2fdcp-1, 0x1.b2335c2cda945p-1, 0x1.b6dea1e76eadep-1,
    0x1.bb67ae8584caap-1, 0x1.bfce277d339c7p-1, 0x1.c411b4f6d2708p-1,
    0x1.c83201d3d2c6dp-1, 0x1.cc2ebbb5638cap-1, 0x1.d0079302dd767p-1,
    0x1.d3bc3aeff7f95p-1, 0x1.d74c6982c666fp-1, 0x1.dab7d7997cb58p-1,
    0x1.ddfe40effb805p-1, 0x1.e11f642522d1cp-1, 0x1.e41b02bfeb4cbp-1,
    0x1.e6f0e134454ffp-1, 0x1.e9a0c6e7bdb1fp-1, 0x1.ec2a7e35e7b80p-1,
    0x1.ee8dd4748bf15p-1, 0x1.f0ca99f79ba25p-1, 0x1.f2e0a214e870fp-1,
    0x1.f4cfc327a0080p-1, 0x1.f697d6938b6c2p-1, 0x1.f838b8c811c17p-1,
    0x1.f9b24942fe45cp-1, 0x1.fb046a930947ap-1, 0x1.fc2f025a23e8bp-1,
    0x1.fd31f94f867c6p-1, 0x1.fe0d3b41815a2p-1, 0x1.fec0b7170fff6p-1,
    0x1.ff4c5ed12e61dp-1, 0x1.ffb0278bf0567p-1, 0x1.ffec097f5af8ap-1,
    0x1.0000000000000p+0
};

bool WholeDegrees(double degrees) { return std::fabs(degrees) < 9.0e15 && degrees == std::trunc(degrees); }

// sin of a whole number of degrees, by the table's quarter turn
double SinWhole(double degrees)
{
    double turn = std::fmod(degrees, 360.0);   // exact for whole numbers
    int d = int(turn < 0 ? turn + 360.0 : turn);
    if (d <= 90) return kSinWholeDegrees[d];
    if (d <= 180) return kSinWholeDegrees[180 - d];
    if (d <= 270) return -kSinWholeDegrees[d - 180];
    return -kSinWholeDegrees[360 - d];
}

} // namespace

double SinDeg(double degrees)
{
    if (WholeDegrees(degrees)) return SinWhole(degrees);
    return std::sin(degrees * (std::numbers::pi / 180.0));
}

double CosDeg(double degrees)
{
    if (WholeDegrees(degrees)) return SinWhole(degrees + 90.0);
    return std::cos(degrees * (std::numbers::pi / 180.0));
}

double FloatMod(double a, double b) { return std::fmod(a, b); }

std::int32_t FloatToInt(double value)
{
    using Limits = std::numeric_limits<std::int32_t>;
    if (std::isnan(value)) return 0;
    if (value <= double(Limits::min())) return Limits::min();
    if (value >= double(Limits::max())) return Limits::max();
    return std::int32_t(value);
}

} // namespace engine
