/*
 * Implements the exchange's scrambling, with the round keys derived once in the constructor and
 * held in keys_. Scramble appends check digits and mixes, then runs the rounds from the last key
 * down: each round rotates the text, adds key units mod 256 and mixes again. Finally it writes two
 * hex digits per unit. Unscramble reads the hex back and walks the same steps in reverse order. It
 * then refuses a text whose last four units differ from the check digits of the rest.
 */
#include "server/exchange_cipher.h"

#include "scores/cipher.h"
#include "scores/exchange.h"

namespace server {

namespace {

// a mod n without a division when a is near n, as it nearly always is here
inline std::size_t Wrap(std::size_t a, std::size_t n)
{
    // Example: Wrap(13, 5) subtracts twice and gives 3; from 4n up it falls back to %.
    if (a < 4 * n) {
        while (a >= n) a -= n;
        return a;
    }
    return a % n;
}

// The game's mixing step, with the same picks
inline void MixStep(char16_t* t, std::size_t n, std::size_t i)
{
    std::size_t d = t[Wrap(i + 2, n)];
    std::size_t p = Wrap(i + 1 + d, n);
    if (p == i) p = Wrap(i + 2 + d, n);
    t[i] = char16_t(t[i] ^ t[p]);
}

void MixForward(std::u16string& t)
{
    for (std::size_t i = 0; i < t.size(); ++i) MixStep(t.data(), t.size(), i);
}

void MixBackward(std::u16string& t)
{
    for (std::size_t i = t.size(); i-- > 0;) MixStep(t.data(), t.size(), i);
}

int HexDigit(char16_t c)
{
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'0' && c <= u'9') return c - u'0';
    return 0;   // anything else counts as 0, as in the game
}

} // namespace

ExchangeCipher::ExchangeCipher(std::u16string_view key, int rounds) : rounds_(rounds > 0 ? rounds : 0)
{
    keys_.emplace_back(key);
    // No keys are derived from an empty key; Scramble and Unscramble then return empty before they
    // read keys_[j].
    for (int j = 1; j <= rounds_ && !key.empty(); ++j) keys_.push_back(scores::NextRoundKey(keys_.back()));
}

std::u16string ExchangeCipher::Scramble(std::u16string_view text) const
{
    if (text.empty() || keys_[0].empty()) return {};
    std::u16string t(text);
    t += scores::CheckDigits(text);
    MixForward(t);
    const std::size_t n = t.size();
    std::u16string v(n, u'\0');
    for (std::size_t j = std::size_t(rounds_); j >= 1; --j) {
        const std::u16string& k = keys_[j];
        const std::size_t m = k.size();
        // Round j takes the text rotated left by s, so v[i] is t[(s + i) % n] plus key unit (1 +
        // 7j + i) % m.
        std::size_t s = k[(n + 3 * j) % m] % n;
        std::size_t at = (1 + 7 * j) % m;   // key position for i = 0, then steps by one
        for (std::size_t i = 0, from = s; i < n; ++i) {
            v[i] = char16_t((t[from] + k[at]) % 256);
            if (++from == n) from = 0;
            if (++at == m) at = 0;
        }
        t.swap(v);
        MixForward(t);
    }
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string digits(2 * n, u'0');
    for (std::size_t i = 0; i < n; ++i) {
        digits[2 * i] = kDigits[(t[i] >> 4) & 15];
        digits[2 * i + 1] = kDigits[t[i] & 15];
    }
    return digits;
}

std::u16string ExchangeCipher::Unscramble(std::u16string_view text) const
{
    if (text.empty() || keys_[0].empty()) return {};
    // An odd-length text's last unit is read from its single digit.
    const std::size_t n = (text.size() + 1) / 2;
    std::u16string b(n, u'\0');
    for (std::size_t i = 0; i < n; ++i) {
        int value = HexDigit(text[2 * i]);
        if (2 * i + 1 < text.size()) value = value * 16 + HexDigit(text[2 * i + 1]);
        b[i] = char16_t(value);
    }
    std::u16string v(n, u'\0');
    for (std::size_t j = 1; j <= std::size_t(rounds_); ++j) {
        const std::u16string& k = keys_[j];
        const std::size_t m = k.size();
        MixBackward(b);
        std::size_t at = (1 + 7 * j) % m;
        for (std::size_t i = 0; i < n; ++i) {
            // Adding 256 before % keeps the difference from going below zero.
            v[i] = char16_t((b[i] + 256 - (k[at] & 255)) % 256);
            if (++at == m) at = 0;
        }
        std::size_t s = k[(n + 3 * j) % m] % n;
        // Reading from n - s gives b[i] the unit that sat at (i - s) mod n, which undoes
        // Scramble's left rotation by s.
        for (std::size_t i = 0, from = n - s; i < n; ++i) {
            if (from == n) from = 0;
            b[i] = v[from++];
        }
    }
    MixBackward(b);
    // Fewer than four units cannot hold the check digits.
    if (n < 4) return {};
    std::u16string plain = b.substr(0, n - 4);
    if (b.compare(n - 4, 4, scores::CheckDigits(plain)) != 0) return {};
    return plain;
}

const ExchangeCipher& TheExchangeCipher()
{
    // A function-local static, built once on the first call, even when several threads call at the
    // same time.
    static const ExchangeCipher cipher(scores::kExchangeKey, scores::kExchangeRounds);
    return cipher;
}

} // namespace server
