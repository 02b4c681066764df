// Sending the best run to the score server, signed by the install's key,
// before the exchange: the server plays it again and only then lets its
// total onto a verified board.
//
// The request is the client's form POST to /runs with the fields
//   id     the player number, decimal
//   name   the player's name
//   stamp  milliseconds since 1970 when it was signed; the server takes a
//          number's uploads only in rising order, so an old one sent again
//          cannot undo a newer name
//   run    the run file (run_file.h), base64url
//   key    the public key, base64url
//   sig    the Ed25519 signature of UploadMessage(...), base64url
// and the server answers 200 when it accepted the run, 4xx with a reason
// when not.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scores/http.h"
#include "scores/identity.h"

namespace scores {

inline constexpr const char16_t* kUploadPath = u"runs";

// What is signed: every field but the key and the signature, each length
// first, so that no two uploads read the same
std::string UploadMessage(std::int32_t playerId, const std::u16string& name, std::int64_t stamp,
                          const std::string& run);

// The form's names and values, in the order sent
void UploadForm(std::int32_t playerId, const std::u16string& name, std::int64_t stamp, const std::string& run,
                const Identity& identity, std::vector<std::u16string>& names, std::vector<std::u16string>& values);

// Posts the run; true when the server answered 200. The reply's status line
// and its last line (the server's reason) go into `answer` for a test or a log.
bool UploadRun(const std::u16string& host, int port, const THttpLimits& limits, std::int32_t playerId,
               const std::u16string& name, std::int64_t stamp, const std::string& run, const Identity& identity,
               std::string& answer);

// base64url without padding: letters, digits, "-" and "_", none of which
// the client's form encoding changes
std::string Base64Url(const std::string& bytes);
// False for any character outside the alphabet or a length no encoding has
bool FromBase64Url(const std::string& text, std::string& bytes);

} // namespace scores
