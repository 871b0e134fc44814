#pragma once

#include <cstdint>
#include <string_view>

#include "files/clock.h"
#include "files/path_resolver.h"
#include "text/byte_stream.h"
#include "text/text.h"

namespace kavlor {

// The archive's file name for a run on date: each "%Y" of pattern becomes the four-digit
// year, "%m" the month and "%d" the day, two digits each.
Text ArchiveName(std::string_view pattern, const CalendarDate& date);

// What the header of one of Kavlor's gzip members records of it.
struct ArchiveMember {
  std::uint64_t start = 0;     // the archive offset of the member's first byte
  std::uint64_t bytes = 0;     // how many bytes of the log it holds
  std::uint32_t crc = 0;       // the CRC-32 of those bytes, as the member's trailer has it
  std::uint32_t head_crc = 0;  // the CRC-32 of the first of them, up to kHeadBytes
};

// How many of a member's first bytes head_crc covers.
inline constexpr std::uint64_t kHeadBytes = 64 * 1024;
// The length of the header of Kavlor's gzip members.
inline constexpr std::size_t kMemberHeaderSize = 40;

// Appends to the gzip file archive (a DOS path looked up through paths, created when missing) one
// member that holds the first `end` bytes of log exactly, compressed as they are read, and has the
// archive and its directory reach the disk. First it mends what a killed run left at the archive's
// end: an unfinished member is cut off, and so is a finished one that holds the log's first bytes
// as they still stand (its trim never happened). A failure ends the run and cuts the archive
// back to where it stood; nothing is appended when end is 0.
void ArchiveDropped(const PathResolver& paths, std::string_view archive, ByteSource& log,
                    std::uint64_t end);

}  // namespace kavlor
