// The exchange's scrambling with its round keys derived once: every request
// is unscrambled and every new board scrambled, and deriving sixteen keys of
// up to 128 characters each time cost more than the rest of the cipher.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace server {

class ExchangeCipher {
public:
    ExchangeCipher(std::u16string_view key, int rounds);
    // The same results as the game's ScrambleText and UnscrambleText with
    // this key and round count
    std::u16string Scramble(std::u16string_view text) const;
    std::u16string Unscramble(std::u16string_view text) const;

private:
    std::vector<std::u16string> keys_;   // index 0 is the key itself
    int rounds_;
};

// The cipher of the game's exchange
const ExchangeCipher& TheExchangeCipher();

} // namespace server
