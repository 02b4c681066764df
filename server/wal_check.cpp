#include "server/wal_check.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace server {

namespace {

// The log's layout, as SQLite documents its file format: a 32-byte header,
// then frames of a 24-byte header and one page each
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::uint32_t kMagic = 0x377f0682;   // the low bit set: checksums over big-endian words
constexpr std::uint32_t kFormat = 3007000;

std::uint32_t BigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t LittleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// SQLite's running checksum: two sums over pairs of 32-bit words
struct Checksum {
    std::uint32_t s0 = 0, s1 = 0;
    bool bigEndian = false;
    void Add(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            std::uint32_t x0 = bigEndian ? BigEndian32(bytes + i) : LittleEndian32(bytes + i);
            std::uint32_t x1 = bigEndian ? BigEndian32(bytes + i + 4) : LittleEndian32(bytes + i + 4);
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
    }
    bool Matches(const unsigned char* stored) const { return s0 == BigEndian32(stored) && s1 == BigEndian32(stored + 4); }
};

struct Header {
    std::uint32_t pageSize = 0;
    std::uint32_t salt1 = 0, salt2 = 0;
    Checksum sum;
};

bool ReadHeader(const unsigned char* h, Header& header)
{
    std::uint32_t magic = BigEndian32(h);
    if ((magic & ~1u) != kMagic || BigEndian32(h + 4) != kFormat) return false;
    header.pageSize = BigEndian32(h + 8);
    if (header.pageSize < 512 || header.pageSize > 65536 || (header.pageSize & (header.pageSize - 1))) return false;
    header.salt1 = BigEndian32(h + 16);
    header.salt2 = BigEndian32(h + 20);
    header.sum.bigEndian = magic & 1;
    header.sum.Add(h, 24);
    return header.sum.Matches(h + 24);
}

// One frame checked against the header and the running checksum, which it
// advances: the checksum of a frame covers its first 8 bytes and its page
bool FrameValid(const unsigned char* frame, std::uint32_t pageSize, const Header& header, Checksum& sum)
{
    if (BigEndian32(frame + 8) != header.salt1 || BigEndian32(frame + 12) != header.salt2) return false;
    sum.Add(frame, 8);
    sum.Add(frame + kFrameHeaderBytes, pageSize);
    return sum.Matches(frame + 16);
}

bool IsCommit(const unsigned char* frame) { return BigEndian32(frame + 4) != 0; }

std::string Plural(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The frames of the log's current generation as read
struct Scan {
    long replayable = 0;     // frames through the last commit before the first frame that fails
    long transactions = 0;   // commits among them
    long firstBad = -1;      // the first frame that fails, counted from 1; -1 when none does
    bool damaged = false;    // it failed its checksum, rather than the log ending mid-frame
    long pending = 0;        // good frames after the last commit
    Checksum beforeBad;      // the running checksum the first damaged frame should have continued
    // For every commit, before and past any damage (frames that still chain
    // their checksums from the stored ones), the frames through it
    std::vector<long> commitEnds;
};

bool ReadFrame(std::ifstream& in, std::vector<unsigned char>& frame, bool& cut)
{
    in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size()));
    cut = in.gcount() > 0 && std::size_t(in.gcount()) < frame.size();
    return std::size_t(in.gcount()) == frame.size();
}

// Past a damaged frame SQLite reads nothing more; the frames of this
// generation that follow it still chain their checksums from the stored
// ones, which tells which transactions the damage takes with it
void ScanPastDamage(std::ifstream& in, std::vector<unsigned char>& frame, const Header& header, Scan& scan)
{
    Checksum sum = header.sum;
    sum.s0 = BigEndian32(frame.data() + 16);
    sum.s1 = BigEndian32(frame.data() + 20);
    long index = scan.firstBad;
    if (IsCommit(frame.data())) scan.commitEnds.push_back(index);
    bool cut = false;
    while (ReadFrame(in, frame, cut) && FrameValid(frame.data(), header.pageSize, header, sum)) {
        index++;
        if (IsCommit(frame.data())) scan.commitEnds.push_back(index);
    }
}

Scan ScanFrames(std::ifstream& in, const Header& header)
{
    Scan scan;
    std::vector<unsigned char> frame(kFrameHeaderBytes + header.pageSize);
    Checksum sum = header.sum;
    long index = 0;
    bool cut = false;
    while (ReadFrame(in, frame, cut)) {
        // Frames of an earlier generation, left behind when the log was started over, end it
        bool current = BigEndian32(frame.data() + 8) == header.salt1 && BigEndian32(frame.data() + 12) == header.salt2;
        if (!current) break;
        index++;
        Checksum before = sum;
        if (!FrameValid(frame.data(), header.pageSize, header, sum)) {
            scan.firstBad = index;
            scan.beforeBad = before;
            scan.damaged = true;
            ScanPastDamage(in, frame, header, scan);
            return scan;
        }
        scan.pending++;
        if (IsCommit(frame.data())) {
            scan.replayable = index;
            scan.transactions++;
            scan.commitEnds.push_back(index);
            scan.pending = 0;
        }
    }
    if (cut || scan.pending > 0) scan.firstBad = scan.replayable + 1;
    return scan;
}

// How far checkpoints had copied this log into the database file, from the
// wal-index ("-shm") as SQLite documents it: two copies of a 48-byte header
// (the log's salts at byte 32 of each), then the checkpoint record, whose
// first word counts the frames copied and whose word at byte 32 is the end
// of the copy last begun. The values are in the machine's own byte order.
struct CopyProgress {
    bool known = false;
    long copied = 0, copying = 0;
    long committed = 0;   // the log's last commit as the wal-index knew it
};

CopyProgress ReadCopyProgress(const std::string& shmPath, const unsigned char* walHeader)
{
    CopyProgress progress;
    unsigned char shm[136];
    std::ifstream in(shmPath, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(shm), sizeof shm)) return progress;
    std::uint32_t maxFrame, copied, copying;
    std::memcpy(&maxFrame, shm + 16, 4);
    std::memcpy(&copied, shm + 96, 4);
    std::memcpy(&copying, shm + 128, 4);
    // A header being rewritten, or one of another generation of the log, says nothing
    bool whole = std::memcmp(shm, shm + 48, 48) == 0 && shm[12] == 1;
    bool thisLog = std::memcmp(shm + 32, walHeader + 16, 8) == 0;
    if (!whole || !thisLog || copied > copying || copying > maxFrame) return progress;
    progress = {true, long(copied), long(copying), long(maxFrame)};
    return progress;
}

// A checkpoint that finished is not always a copy of the board as of its
// last frame: while a reader still needs an older version of a page, the
// checkpoint passes over every page that a frame past that reader's point
// holds too, and leaves it to a later one. So the file alone is the board
// as of `copied` only when the checkpoint took in every commit there was
// (nothing was committed after it), or when, page by page, the file holds
// the newest version that the copied frames give. The damaged frame's page
// counts as held when the file's copy of it makes that frame's checksum
// whole again; frames that can no longer be read prove nothing.
bool FileHoldsCopy(const std::string& dbPath, std::ifstream& wal, const Header& header, const Scan& scan,
                   const CopyProgress& copy)
{
    if (copy.copied == copy.committed) return true;
    std::size_t frameBytes = kFrameHeaderBytes + header.pageSize;
    std::vector<unsigned char> frame(frameBytes), page(header.pageSize);
    auto readFrame = [&](long index, std::size_t bytes) {
        wal.clear();
        wal.seekg(std::streamoff(kHeaderBytes + std::size_t(index - 1) * frameBytes));
        return bool(wal.read(reinterpret_cast<char*>(frame.data()), std::streamsize(bytes)));
    };
    std::map<std::uint32_t, long> newest;   // page number -> its newest copied frame
    for (long index = 1; index <= copy.copied; index++) {
        if (!readFrame(index, 8)) return false;
        newest[BigEndian32(frame.data())] = index;
    }
    std::ifstream db(dbPath, std::ios::binary);
    for (auto [pageNumber, index] : newest) {
        if (pageNumber == 0 || !readFrame(index, frameBytes)) return false;
        db.seekg(std::streamoff(pageNumber - 1) * header.pageSize);
        if (!db.read(reinterpret_cast<char*>(page.data()), header.pageSize)) return false;
        if (scan.damaged && index == scan.firstBad) {
            Checksum sum = scan.beforeBad;
            sum.Add(frame.data(), 8);
            sum.Add(page.data(), page.size());
            if (!sum.Matches(frame.data() + 16)) return false;
        } else if (std::memcmp(frame.data() + kFrameHeaderBytes, page.data(), page.size()) != 0) {
            return false;
        }
    }
    return true;
}

long TransactionsAfter(const Scan& scan, long kept)
{
    long lost = 0;
    for (long end : scan.commitEnds) lost += end > kept;
    return lost;
}

} // namespace

WalReport ReadWal(const std::string& dbPath)
{
    WalReport report;
    std::string walPath = dbPath + "-wal";
    std::ifstream in(walPath, std::ios::binary | std::ios::ate);
    if (!in) return report;
    report.bytes = in.tellg();
    in.seekg(0);
    if (report.bytes == 0) return report;
    unsigned char h[kHeaderBytes];
    Header header;
    if (!in.read(reinterpret_cast<char*>(h), kHeaderBytes) || !ReadHeader(h, header)) {
        report.damage = "the log " + walPath + " has a damaged header: none of its " + std::to_string(report.bytes) +
                        " bytes can be replayed";
        return report;
    }
    Scan scan = ScanFrames(in, header);
    report.frames = scan.replayable;
    report.transactions = scan.transactions;
    if (scan.firstBad < 0) return report;

    std::string what = scan.damaged ? "the log " + walPath + " is damaged at frame " + std::to_string(scan.firstBad)
                                    : "the log " + walPath + " ends inside a transaction (the server stopped"
                                      " mid-write, or the file was cut short)";
    CopyProgress copy = ReadCopyProgress(dbPath + "-shm", h);
    // What the database file holds reaches no further than what is replayed:
    // the replay is whole
    if (!copy.known || scan.replayable >= copy.copying) {
        long lost = TransactionsAfter(scan, scan.replayable);
        report.damage = what + ": " + (lost > 0 ? Plural(lost, "transaction", "transactions") + " from there on " +
                                                      (lost == 1 ? "is" : "are") + " lost"
                                                : "what follows the last whole transaction is dropped");
        return report;
    }
    // Everything up to the damage is in the file already, and no copy was under way
    bool finished = copy.copied == copy.copying;
    if (finished && FileHoldsCopy(dbPath, in, header, scan, copy)) {
        report.plan = LogPlan::SetAside;
        report.frames = report.transactions = 0;
        report.damage = what + ", within what the database file already holds: starting from the file alone, " +
                        Plural(TransactionsAfter(scan, copy.copied), "transaction", "transactions") +
                        " written after its last checkpoint lost";
        return report;
    }
    report.plan = LogPlan::Refuse;
    report.damage = what + (finished ? ", within what a checkpoint copied into the database file, which passed over"
                                       " pages a reader still needed"
                                     : ", inside a checkpoint that a crash cut short") +
                    ": the board cannot be made whole from the file and the log; restore a backup, as the README says";
    return report;
}

} // namespace server
