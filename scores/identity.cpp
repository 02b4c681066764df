/*
 * Loads an Ed25519 key pair from a seed file, or makes and writes a new one, and signs and checks
 * messages through libsodium. The file holds only the magic and the seed, and the pair is rebuilt
 * from the seed on each load, so the same file always gives the same keys. StartSodium runs the
 * library's start-up once per process; LoadOrMakeIdentity and SignatureValid check it. Sign does
 * not check it and uses whatever secret key the Identity holds, which LoadOrMakeIdentity fills.
 */
#include "scores/identity.h"

#include <sodium.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scores/atomic_file.h"

namespace scores {

namespace {

constexpr char kMagic[6] = {'V', 'B', 'K', 'E', 'Y', 1};

bool StartSodium()
{
    // The static initialiser calls sodium_init once, and later calls only read the cached result.
    static const bool started = sodium_init() >= 0;
    return started;
}

// The whole file, when it is a regular file of the key's size
bool ReadKeyFile(const std::string& path, std::string& bytes)
{
    // O_NONBLOCK keeps a FIFO at the path from stalling the open, and the checks below reject
    // anything but a regular file of exactly kKeyFileBytes (38) bytes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == off_t(kKeyFileBytes);
    bytes.assign(kKeyFileBytes, '\0');
    // The read is attempted only when the file checks passed, and a short read also fails.
    ok = ok && ::read(fd, bytes.data(), kKeyFileBytes) == ssize_t(kKeyFileBytes);
    ::close(fd);
    return ok;
}

void FromSeed(const unsigned char* seed, Identity& identity)
{
    // Both keys come deterministically from the 32-byte seed that follows the 6-byte magic.
    crypto_sign_seed_keypair(identity.publicKey.data(), identity.secretKey.data(), seed);
}

} // namespace

bool LoadOrMakeIdentity(const std::string& path, Identity& identity, bool& made, std::string& error)
{
    made = false;
    if (!StartSodium()) return error = "the signing library cannot start", false;
    std::string bytes;
    // A file of the right size whose first six bytes differ from the magic, version byte included,
    // falls through to a new key.
    if (ReadKeyFile(path, bytes) && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0) {
        FromSeed(reinterpret_cast<const unsigned char*>(bytes.data()) + sizeof kMagic, identity);
        return true;
    }
    // A damaged file goes first, so that one made read-only is replaced too
    ::unlink(path.c_str());
    unsigned char seed[32];
    // The seed is drawn at random, copied after the magic and then wiped from the stack.
    randombytes_buf(seed, sizeof seed);
    bytes.assign(kMagic, sizeof kMagic);
    bytes.append(reinterpret_cast<const char*>(seed), sizeof seed);
    sodium_memzero(seed, sizeof seed);
    // The file is private to the player whatever the old one's mode was
    if (!WriteFileAtomically(path, bytes, 0600) || ::chmod(path.c_str(), 0600) != 0) {
        // On failure the file bytes are wiped, identity is left untouched and made stays false.
        sodium_memzero(bytes.data(), bytes.size());
        return error = "cannot keep a key at " + path, false;
    }
    // The pair is derived from the bytes just written, so it matches what a later load reads back.
    FromSeed(reinterpret_cast<const unsigned char*>(bytes.data()) + sizeof kMagic, identity);
    sodium_memzero(bytes.data(), bytes.size());
    made = true;
    return true;
}

std::array<std::uint8_t, 64> Sign(const Identity& identity, const std::string& message)
{
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), identity.secretKey.data());
    return signature;
}

bool SignatureValid(const std::array<std::uint8_t, 32>& publicKey, const std::array<std::uint8_t, 64>& signature,
                    const std::string& message)
{
    if (!StartSodium()) return false;
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), publicKey.data()) == 0;
}

} // namespace scores
