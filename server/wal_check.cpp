#include "server/wal_check.h"

#include <cstdint>
#include <fstream>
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

// Past a damaged frame SQLite reads nothing more; the frames of this
// generation that follow it still chain their checksums from the stored
// ones, which tells how many transactions the damage takes with it
long TransactionsAfterDamage(std::ifstream& in, std::vector<unsigned char>& frame, const Header& header)
{
    Checksum sum = header.sum;
    sum.s0 = BigEndian32(frame.data() + 16);
    sum.s1 = BigEndian32(frame.data() + 20);
    long lost = IsCommit(frame.data()) ? 1 : 0;
    while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size()))) {
        if (!FrameValid(frame.data(), header.pageSize, header, sum)) break;
        lost += IsCommit(frame.data());
    }
    return lost;
}

} // namespace

WalReport ReadWal(const std::string& walPath)
{
    WalReport report;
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
    std::vector<unsigned char> frame(kFrameHeaderBytes + header.pageSize);
    Checksum sum = header.sum;
    long read = 0, pending = 0;
    bool cut = false, damaged = false;
    while (true) {
        in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size()));
        if (in.gcount() == 0) break;
        if (std::size_t(in.gcount()) < frame.size()) {
            cut = true;
            break;
        }
        bool current = BigEndian32(frame.data() + 8) == header.salt1 && BigEndian32(frame.data() + 12) == header.salt2;
        // Frames of an earlier generation, left behind when the log was started over, end it
        if (!current) break;
        read++;
        if (!FrameValid(frame.data(), header.pageSize, header, sum)) {
            damaged = true;
            break;
        }
        pending++;
        if (IsCommit(frame.data())) {
            report.frames += pending;
            report.transactions++;
            pending = 0;
        }
    }
    if (damaged) {
        long lost = TransactionsAfterDamage(in, frame, header);
        report.damage = "the log " + walPath + " is damaged at frame " + std::to_string(read) + ": " +
                        Plural(lost, "transaction", "transactions") + " from there on cannot be replayed and " +
                        (lost == 1 ? "is" : "are") + " lost";
    } else if (cut || pending > 0) {
        report.damage = "the log " + walPath + " ends inside a transaction (the server stopped mid-write, or the file"
                        " was cut short): " + Plural(pending + (cut ? 1 : 0), "frame", "frames") + " after the last"
                        " whole transaction " + (pending + (cut ? 1 : 0) == 1 ? "is" : "are") + " dropped";
    }
    return report;
}

} // namespace server
