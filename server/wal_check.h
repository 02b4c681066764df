// What a SQLite log (the "-wal" file) left by an earlier run holds, read
// before SQLite opens the database. SQLite replays such a log without a
// word and drops everything from the first damaged frame on; this says what
// will be replayed and what will be dropped, so the operator hears of it.
#pragma once
#include <string>

namespace server {

struct WalReport {
    long long bytes = 0;
    long frames = 0;         // frames SQLite will replay: those up to the last whole transaction
    long transactions = 0;   // whole transactions among them
    // Empty when nothing in the log is lost; otherwise what is wrong and
    // what is dropped, as one line for the log
    std::string damage;
};

// A missing or empty log gives an empty report
WalReport ReadWal(const std::string& walPath);

} // namespace server
