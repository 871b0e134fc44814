#include "maint/trim_archive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {

constexpr std::size_t kChunk = 1024 * 1024;
// The level that keeps a trim about as fast as copying: the dropped part is old log text,
// which compresses well even at the fastest level.
constexpr int kLevel = 1;
// The extra field of Kavlor's members: subfield "Kv" with start, bytes, crc and head_crc.
constexpr unsigned char kFlagExtra = 0x04;
constexpr std::size_t kExtraLength = 28;
constexpr std::size_t kSubfieldLength = 24;
constexpr std::size_t kTrailerSize = 8;

void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLittle(const char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

// The header of a member.
std::string MemberHeader(const ArchiveMember& m) {
  std::string header = {'\x1F', '\x8B', '\x08', static_cast<char>(kFlagExtra)};
  PutLittle(header, 0, 4);  // no time: the member is the same bytes whenever it is made
  header += '\x00';         // extra flags
  header += '\xFF';         // the system is not told
  PutLittle(header, kExtraLength, 2);
  header += "Kv";
  PutLittle(header, kSubfieldLength, 2);
  PutLittle(header, m.start, 8);
  PutLittle(header, m.bytes, 8);
  PutLittle(header, m.crc, 4);
  PutLittle(header, m.head_crc, 4);
  return header;
}

// The member that header, read at offset, starts; none when it is no header of Kavlor's or
// records another offset. A header cut short by the archive's end, of at least its first four
// bytes, is a member that a killed run did not finish, recorded as holding no byte.
std::optional<ArchiveMember> ParseHeader(std::string_view header, std::uint64_t offset) {
  std::string want = MemberHeader({offset, 0, 0, 0});
  // Everything up to and with the start offset is fixed; the rest are the member's values.
  std::size_t fixed = std::min<std::size_t>(24, header.size());
  if (fixed < 4 || header.substr(0, fixed) != std::string_view(want).substr(0, fixed)) {
    return std::nullopt;
  }
  ArchiveMember m;
  m.start = offset;
  if (header.size() < kMemberHeaderSize) return m;
  m.bytes = GetLittle(header.data() + 24, 8);
  m.crc = static_cast<std::uint32_t>(GetLittle(header.data() + 32, 4));
  m.head_crc = static_cast<std::uint32_t>(GetLittle(header.data() + 36, 4));
  return m;
}

// The archive file, open for reading and appending, and how it fails.
class Archive {
 public:
  Archive(std::string_view shown, std::string host) : shown_(shown), host_(std::move(host)) {}
  ~Archive() {
    if (file_.valid()) CurrentFileSystem().Close(file_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  void Open() {
    Check(CurrentFileSystem().Open(host_, kOpenRead | kOpenWrite | kOpenCreate | kOpenAppend, 0644,
                                   file_));
  }
  std::uint64_t Size() {
    FileInfo info;
    Check(CurrentFileSystem().Stat(file_, info));
    return info.size;
  }
  std::string Read(std::uint64_t offset, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    Check(CurrentFileSystem().ReadAt(file_, offset, bytes.data(), n, got));
    bytes.resize(got);
    return bytes;
  }
  void Append(std::string_view bytes) { Check(WriteAll(CurrentFileSystem(), file_, bytes)); }
  void CutTo(std::uint64_t size) { Check(CurrentFileSystem().Truncate(file_, size)); }
  // Has the file and its directory entry reach the disk.
  void Sync() {
    Check(CurrentFileSystem().Sync(file_));
    Check(CurrentFileSystem().SyncDirectory(ParentOf(host_)));
  }
  // Cuts the file back to size, as far as it can, after a failure.
  void CutBackQuietly(std::uint64_t size) noexcept {
    if (!file_.valid()) return;
    if (CurrentFileSystem().Truncate(file_, size) == FsError::kNone) {
      CurrentFileSystem().Sync(file_);
    }
  }

  [[noreturn]] void FailWith(std::string_view why) {
    throw RunEnded::Failure("Log not trimmed: the archive " + std::string(shown_) +
                                " could not be written (" + std::string(why) + ")",
                            {});
  }

 private:
  void Check(FsError error) {
    if (error != FsError::kNone) FailWith(FaultMessage(FileOp::kOpenForWriting, error));
  }
  std::string_view shown_;
  std::string host_;
  FileHandle file_;
};

// The CRC-32 of the log's bytes from `from` up to end.
std::uint32_t CrcOf(ByteSource& log, std::uint64_t from, std::uint64_t end,
                    std::vector<char>& chunk) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (from < end) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - from));
    std::size_t got = log.ReadAt(from, chunk.data(), want);
    if (got == 0) Fail(msg::kInputPastEnd);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(got));
    from += got;
  }
  return static_cast<std::uint32_t>(crc);
}

// The last member of Kavlor's in the archive's first `size` bytes, found from the end.
std::optional<ArchiveMember> LastMember(Archive& archive, std::uint64_t size) {
  std::uint64_t high = size;
  while (high > 0) {
    std::uint64_t low = high - std::min<std::uint64_t>(kChunk, high);
    std::string chunk = archive.Read(low, static_cast<std::size_t>(high - low));
    for (std::size_t i = chunk.size(); i-- > 0;) {
      if (chunk[i] != '\x1F') continue;
      if (i + 4 <= chunk.size() && chunk.compare(i, 4, "\x1F\x8B\x08\x04") != 0) continue;
      std::string header = archive.Read(low + i, kMemberHeaderSize);
      if (std::optional<ArchiveMember> m = ParseHeader(header, low + i)) return m;
    }
    high = low;
  }
  return std::nullopt;
}

// True when the log's first n bytes have the CRC-32 crc; false too when it has fewer bytes.
bool LogStartsWith(ByteSource& log, std::uint64_t n, std::uint32_t crc, std::vector<char>& chunk) {
  if (n > 0) {
    char last = 0;
    if (log.ReadAt(n - 1, &last, 1) != 1) return false;
  }
  return CrcOf(log, 0, n, chunk) == crc;
}

// Cuts off what a killed run left at the archive's end: its unfinished member, or a finished
// one whose trim never happened, as the log still starts with the bytes it holds.
void MendEnd(Archive& archive, ByteSource& log, std::vector<char>& chunk) {
  std::uint64_t size = archive.Size();
  std::optional<ArchiveMember> last = LastMember(archive, size);
  if (!last) return;
  bool finished = false;
  if (size >= last->start + kMemberHeaderSize + kTrailerSize) {
    std::string trailer = archive.Read(size - kTrailerSize, kTrailerSize);
    finished = trailer.size() == kTrailerSize && GetLittle(trailer.data(), 4) == last->crc &&
               GetLittle(trailer.data() + 4, 4) == (last->bytes & 0xFFFFFFFFu);
  }
  bool never_trimmed =
      finished && LogStartsWith(log, std::min(last->bytes, kHeadBytes), last->head_crc, chunk) &&
      LogStartsWith(log, last->bytes, last->crc, chunk);
  if (finished && !never_trimmed) return;
  archive.CutTo(last->start);
  archive.Sync();
}

// Compresses the log's first end bytes into archive as the body of one member.
void AppendBody(Archive& archive, ByteSource& log, std::uint64_t end, std::vector<char>& chunk) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    archive.FailWith("no memory for compressing");
  }
  std::vector<char> out(kChunk / 4);
  auto drain = [&](int flush) {
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      std::size_t have = out.size() - z.avail_out;
      if (have > 0) archive.Append(std::string_view(out.data(), have));
    } while (z.avail_out == 0);
  };
  try {
    for (std::uint64_t at = 0; at < end;) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
      std::size_t got = log.ReadAt(at, chunk.data(), want);
      if (got == 0) Fail(msg::kInputPastEnd);
      z.next_in = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_in = static_cast<uInt>(got);
      drain(Z_NO_FLUSH);
      at += got;
    }
    drain(Z_FINISH);
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
}

}  // namespace

Text ArchiveName(std::string_view pattern, const CalendarDate& date) {
  char year[8];
  char month[4];
  char day[4];
  std::snprintf(year, sizeof year, "%04d", date.year % 10000);
  std::snprintf(month, sizeof month, "%02d", date.month % 100);
  std::snprintf(day, sizeof day, "%02d", date.day % 100);
  Text name;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      char c = pattern[i + 1];
      const char* part = c == 'Y' ? year : c == 'm' ? month : c == 'd' ? day : nullptr;
      if (part != nullptr) {
        name += part;
        ++i;
        continue;
      }
    }
    name += pattern[i];
  }
  return name;
}

void ArchiveDropped(const PathResolver& paths, std::string_view archive_name, ByteSource& log,
                    std::uint64_t end) {
  ScopedWhere where("writing the archive " + std::string(archive_name));
  Archive archive(archive_name, HostPath(paths, archive_name, PathUse::kOpen));
  archive.Open();
  std::vector<char> chunk(kChunk);
  MendEnd(archive, log, chunk);
  if (end == 0) return;
  ArchiveMember member;
  member.start = archive.Size();
  member.bytes = end;
  member.head_crc = CrcOf(log, 0, std::min(end, kHeadBytes), chunk);
  member.crc = CrcOf(log, 0, end, chunk);
  try {
    archive.Append(MemberHeader(member));
    AppendBody(archive, log, end, chunk);
    std::string trailer;
    PutLittle(trailer, member.crc, 4);
    PutLittle(trailer, end & 0xFFFFFFFFu, 4);
    archive.Append(trailer);
    archive.Sync();
  } catch (const RunEnded&) {
    archive.CutBackQuietly(member.start);
    throw;
  }
}

}  // namespace kavlor
