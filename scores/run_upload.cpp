/*
 * Builds, signs and posts an upload of a run file. UploadMessage makes the bytes to be signed,
 * with a fixed first line and length-prefixed fields. UploadForm signs those bytes and lays out
 * the six form fields, sending the binary ones in base64url. UploadRun posts the form with Thttp
 * and reports whether the status line says 200. Base64Url and FromBase64Url convert between bytes
 * and the unpadded alphabet.
 */
#include "scores/run_upload.h"

#include "engine/runtime/text.h"
#include "engine/runtime/ustring.h"
#include "scores/exchange.h"

namespace scores {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of kAlphabet, and -1 for any other character.
int DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

void PutField(std::string& out, const std::string& field)
{
    // The byte length in decimal, a colon and then the field, so "Ann" gives "3:Ann".
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

} // namespace

std::string Base64Url(const std::string& bytes)
{
    std::string out;
    // (n * 4 + 2) / 3 is 4n/3 rounded up, the exact output length.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        // Each byte adds eight bits, and six-bit digits are taken from the top; higher stale bits
        // in acc are masked away.
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 63]);
        }
    }
    // Leftover bits are shifted up and padded with zeros into one more digit, so one byte gives
    // two digits and two bytes give three.
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
    return out;
}

bool FromBase64Url(const std::string& text, std::string& bytes)
{
    bytes.clear();
    // A length of 4k + 1 leaves a last digit of only six bits, less than a byte, which no encoding
    // produces.
    if (text.size() % 4 == 1) return false;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = DigitValue(c);
        if (v < 0) return false;
        acc = (acc << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(char((acc >> bits) & 0xFF));
        }
    }
    // The bits left over must be the zeros the encoder padded with
    return (acc & ((1u << bits) - 1)) == 0;
}

std::string UploadMessage(std::int32_t playerId, const std::u16string& name, std::int64_t stamp,
                          const std::string& run)
{
    std::string message = "Varnick Bozzle verified run 1\n";
    PutField(message, std::to_string(playerId));
    PutField(message, engine::ToBytes(name));
    PutField(message, std::to_string(stamp));
    PutField(message, run);
    return message;
}

void UploadForm(std::int32_t playerId, const std::u16string& name, std::int64_t stamp, const std::string& run,
                const Identity& identity, std::vector<std::u16string>& names, std::vector<std::u16string>& values)
{
    // Signs the same values that are posted, so the server can rebuild the message from the form.
    auto signature = Sign(identity, UploadMessage(playerId, name, stamp, run));
    std::string key(identity.publicKey.begin(), identity.publicKey.end());
    names = {u"id", u"name", u"stamp", u"run", u"key", u"sig"};
    values = {engine::IntToText(playerId), name, engine::ToText(std::to_string(stamp)), engine::ToText(Base64Url(run)),
              engine::ToText(Base64Url(key)), engine::ToText(Base64Url(std::string(signature.begin(), signature.end())))};
}

bool UploadRun(const std::u16string& host, int port, const THttpLimits& limits, std::int32_t playerId,
               const std::u16string& name, std::int64_t stamp, const std::string& run, const Identity& identity,
               std::string& answer)
{
    std::vector<std::u16string> names, values;
    UploadForm(playerId, name, stamp, run, identity, names, values);
    Thttp http;
    http.limits = limits;
    std::u16string reply;
    // If Open fails, reply stays empty and the status check below fails.
    if (http.Open(host, 0, port)) reply = http.Post(kUploadPath, names, values);
    http.Close();
    // The status line is the reply up to its first newline, or the whole reply when it has none.
    std::u16string status = reply.substr(0, reply.find(u'\n'));
    answer = engine::ToBytes(status) + " / " + engine::ToBytes(LastReplyLine(reply));
    // "HTTP/1.x 200 ..."
    return status.size() >= 12 && status.compare(0, 7, u"HTTP/1.") == 0 && status.compare(8, 5, u" 200 ") == 0;
}

} // namespace scores
