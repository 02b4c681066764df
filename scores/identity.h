// The install's identity on the score board: an Ed25519 key pair, made at
// first need and kept beside the save file, readable by its owner alone.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace scores {

struct Identity {
    std::array<std::uint8_t, 32> publicKey{};
    std::array<std::uint8_t, 64> secretKey{};   // the seed, then the public key
};

// The key file: "VBKEY" 1 and the 32-byte seed the pair is made from
inline constexpr std::size_t kKeyFileBytes = 6 + 32;

// Reads the pair from the file, or makes a new one and writes it there
// (mode 600) when there is none, or when it is damaged or cannot be read:
// a new pair only costs the rows the old one owned. False, with a reason,
// when no key could be kept: an upload signed by a key that is lost would
// bind the player number to it for good. made tells that the pair is new.
bool LoadOrMakeIdentity(const std::string& path, Identity& identity, bool& made, std::string& error);

// Ed25519 signature of the message
std::array<std::uint8_t, 64> Sign(const Identity& identity, const std::string& message);
bool SignatureValid(const std::array<std::uint8_t, 32>& publicKey, const std::array<std::uint8_t, 64>& signature,
                    const std::string& message);

} // namespace scores
