// What a SQLite log (the "-wal" file) left by an earlier run holds, read
// before SQLite opens the database. SQLite replays such a log without a
// word up to its first damaged frame. Once checkpoints have copied part of
// the log into the database file, that can be wrong: the file may already
// hold newer versions of pages than the frames before the damage, and
// replaying them would mix old pages with new ones. So the log is read
// here, with the checkpoint progress the "-shm" file recorded, and a plan
// made: replay it, put it aside and start from the database file alone, or
// refuse to start.
#pragma once
#include <string>

namespace server {

enum class LogPlan {
    Replay,    // let SQLite replay the log (what it replays is consistent)
    SetAside,  // move the log away: the database file alone is the newest whole board
    Refuse,    // neither: the damage reaches into a copy that a crash cut short, or that
               // passed over pages a reader still needed
};

struct WalReport {
    long long bytes = 0;
    long frames = 0;         // frames SQLite would replay: those up to the last whole transaction
    long transactions = 0;   // whole transactions among them
    LogPlan plan = LogPlan::Replay;
    // Empty when nothing in the log is lost; otherwise what is wrong, what
    // is done and what is lost, as one line for the log
    std::string damage;
};

// A missing or empty log gives an empty report with the Replay plan
WalReport ReadWal(const std::string& dbPath);

} // namespace server
