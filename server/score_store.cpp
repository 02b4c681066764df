/*
 * Converts player names between the one-byte-per-character form and UTF-8, formats a board as the
 * game's text, and tells PostgreSQL locations from SQLite files. It also hides passwords in
 * locations written to the log and opens the matching store.
 */
#include "server/score_store.h"

#include "engine/runtime/text.h"
#include "server/postgres_store.h"
#include "server/sqlite_store.h"

namespace server {

std::string NameToUtf8(const std::u16string& name)
{
    std::string out;
    for (char16_t c : name) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            // Two bytes built from the character's low eight bits: 0xE9 gives 0xC3 then 0xA9.
            out.push_back(char(0xC0 | ((c >> 6) & 0x03)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string NameFromUtf8(const unsigned char* text)
{
    std::u16string out;
    for (const unsigned char* p = text; p && *p; p++) {
        if (*p < 0x80) {
            out.push_back(*p);
        } else if ((*p & 0xE0) == 0xC0 && p[1]) {
            out.push_back(char16_t(((*p & 0x1F) << 6) | (p[1] & 0x3F)));
            p++;
        }
    }
    return out;
}

std::u16string BoardText(const Board& board)
{
    std::u16string text;
    for (const BoardRow& row : board) {
        // Rows {a,5} and {b,3} give "a|5|b|3".
        if (!text.empty()) text += u"|";
        text += row.name + u"|" + engine::IntToText(std::int32_t(row.best));
    }
    return text;
}

bool IsPostgresLocation(const std::string& db)
{
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::string DatabaseForLog(const std::string& db)
{
    if (!IsPostgresLocation(db)) return db;
    std::size_t user = db.find("://") + 3;
    std::size_t at = db.find('@', user);
    std::size_t slash = db.find('/', user);
    // A slash before the '@' means the '@' lies past the user part, so there is no password to
    // hide.
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return db;
    std::size_t colon = db.find(':', user);
    if (colon == std::string::npos || colon > at) return db;
    return db.substr(0, colon + 1) + "***" + db.substr(at);
}

std::unique_ptr<ScoreStore> OpenScoreStore(const StoreOptions& options, std::string& error)
{
    if (IsPostgresLocation(options.db)) {
        if (!options.backups.folder.empty()) {
            error = "--backup is for a SQLite board; PostgreSQL keeps its own backups (pg_dump, see the README)";
            return nullptr;
        }
        auto store = std::make_unique<PostgresStore>();
        // A moderation command passes -1, leaving the board's kind as it is.
        if (!store->Open(options.db, options.connections, options.serving ? options.verified : -1, error))
            return nullptr;
        return store;
    }
    auto store = std::make_unique<SqliteStore>();
    if (!store->Open(options, error)) return nullptr;
    return store;
}

} // namespace server
