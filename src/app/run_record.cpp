/*
 * Turns the record of one run into a single line of text and appends that line to a shared file.
 * RunRecordLine formats the time through IsoTimeText and passes free text through FieldValue, so
 * that tabs stay field separators and the line end stays unique. AppendRunRecord takes the
 * finished line as it is and reports failure by its return value.
 */
#include "app/run_record.h"

#include <cstdio>
#include <cstdlib>

#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/files.h"

namespace kavlor {

namespace {

// The value as one field: tabs and line ends would split the line, so they become blanks.
std::string FieldValue(std::string_view value) {
  std::string field(value);
  for (char& c : field) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return field;
}

}  // namespace

std::string IsoTimeText(const RunTime& time, int utc_offset_minutes) {
  // The sign is printed apart, so hours and minutes come from the magnitude: -570 gives "-", 570 /
  // 60 = 9 and 570 % 60 = 30, hence "-09:30".
  int offset = std::abs(utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.date.year,
                time.date.month, time.date.day, time.hour, time.minute, time.second,
                utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string RunRecordLine(const RunRecord& record) {
  std::string written;
  for (const Text& name : record.written) {
    if (!written.empty()) written += ",";
    written += FieldValue(name);
  }
  // Without a trim the field stays empty, which keeps it distinct from a trim that dropped 0
  // lines.
  auto count = [&](std::uint64_t n) { return record.trimmed ? std::to_string(n) : std::string(); };
  std::string line = IsoTimeText(record.time, record.utc_offset_minutes);
  line += "\tstatus=" + std::to_string(static_cast<int>(record.status));
  line += "\tsessions=" + std::to_string(record.sessions);
  line += "\tlisted=" + std::to_string(record.listed);
  line += "\twritten=" + written;
  line += "\tkept=" + count(record.kept_lines);
  line += "\tdropped=" + count(record.dropped_lines);
  line += "\tarchive=" + FieldValue(record.archive);
  line += "\twarnings=" + std::to_string(record.warnings);
  line += "\tfailure=" + FieldValue(record.failure);
  line += "\r\n";
  return line;
}

Text AppendRunRecord(const PathResolver& paths, std::string_view path, std::string_view line) {
  try {
    std::string host = HostPath(paths, path, PathUse::kOpen);
    FileSystem& fs = CurrentFileSystem();
    FileHandle file;
    FsError error = fs.Open(host, kOpenWrite | kOpenCreate | kOpenAppend, 0644, file);
    if (error == FsError::kNone) {
      error = WriteAll(fs, file, line);
      FsError closed = fs.Close(file);
      // The close runs even after a failed write, but its error counts only when the write
      // succeeded, so the first cause is reported.
      if (error == FsError::kNone) error = closed;
    }
    if (error != FsError::kNone) return Text(FaultMessage(FileOp::kOpenForWriting, error, host));
  } catch (const RunEnded& end) {
    return end.message();
  }
  return {};
}

}  // namespace kavlor
