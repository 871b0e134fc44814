#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "files/clock.h"
#include "files/files.h"
#include "files/path_resolver.h"
#include "log/keyword_matcher.h"
#include "log/log_scanner.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/findings.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace kavlor {

// The trimmed copy of the log, made while the scan reads it: a line of 40 "*", then every
// byte of the log from the first recent "logged on" line on, as it stands in the log.
class TrimCopy : public ScanTap {
 public:
  // Sets up the trim of settings.LogFile, looked up through paths, for a run on `today`: its
  // day number taken, nothing copied yet.
  TrimCopy(const PathResolver& paths, const Settings& settings, const CalendarDate& today);
  // Removes the temporary file unless it became the log.
  ~TrimCopy() override;
  TrimCopy(const TrimCopy&) = delete;
  TrimCopy& operator=(const TrimCopy&) = delete;

  // Creates the temporary file beside the log, under a new name no one else can have made.
  void BeginScan(LineReader& reader) override;
  // Starts the byte copy at the first recent "logged on" line.
  void OnLine(std::string_view line, LineReader& reader) override;
  // Keeps the bytes after a Ctrl-Z and copies every byte to the log's current end into the
  // temporary file, which stays open.
  void EndScan(LineReader& reader) override;
  // Lines are wanted until the copy has started: from then on the reader copies every byte.
  bool WantsLines() const override { return !copying_; }
  // Blocks do, as only their "logged on" lines can start the copy.
  bool TakesBlocks() const override { return true; }
  // Starts the byte copy at the block's first recent "logged on" line, as OnLine would.
  void OnBlock(const LineBlock& block, std::span<const MarkedLine> marked,
               LineReader& reader) override;

  // True when line is a "logged on" line dated at most DaysToKeep days before today, or later.
  bool StartsCopy(std::string_view line) const;

  // Carries the copy on over the bytes of log from handled_to() to log_size, writing to out
  // what belongs to the trimmed log. Unless `final`, the bytes of a last line that the BBS
  // may still be writing are left for a later call, so out only ever gains whole lines.
  void TakeIn(ByteSource& log, std::uint64_t log_size, ByteSink& out, bool final);

  // Gives back the bytes at the end of the copy that follow its last finished line, so that
  // the copy can end on a whole line before it becomes the log: the BBS may have been
  // writing that line when it was read. Returns how many bytes the copy must lose; the next
  // TakeIn copies them again.
  std::uint64_t GiveBackUnfinishedLine(ByteSource& log);

  // True when the part of the log_size bytes of log that the trim drops (all of them while no
  // copy has started) holds an LF that follows no CR: lines that end with LF only, which the
  // line rules read as one line, so recent sessions among them would be dropped too.
  bool DropsBareLineFeed(ByteSource& log, std::uint64_t log_size) const;

  // True once every further byte of the log belongs to the copy: a recent "logged on" line
  // was found, or a Ctrl-Z ended the scan and the bytes from it on are kept.
  bool copying() const { return copying_; }
  // The log offset of the first byte of the copy, once it has started.
  std::uint64_t copied_from() const { return copied_from_; }
  // The log offset up to which every byte has been copied or judged not to belong.
  std::uint64_t handled_to() const { return handled_to_; }
  // The temporary file's path on the host, once the scan has created it.
  const std::string& temp_host_path() const { return temp_host_path_; }
  // The open temporary file, once the scan has created it; it is only ever used through this.
  FileHandle temp_handle() const { return temp_ ? temp_->handle() : FileHandle{}; }
  // Tells that the temporary file has become the log, so it is no longer removed.
  void TempBecameLog() { temp_is_log_ = true; }
  // Removes the temporary file: the log stays as it is.
  void Discard();
  // Ends the run with the failure that stopped the copy during the scan, if one did: the scan
  // and the bulletins go on without the trim, whose failure the trimming phase reports.
  void ReportCopyFailure() const;
  // True when the copy could not be written.
  bool copy_failed() const { return failure_.has_value(); }
  std::int32_t TodayNumber() const { return today_number_; }

 private:
  void StartCopy(LineReader& reader, std::uint64_t from, ByteSink& out);
  // Runs a step that writes the temporary file; a failure of it ends the copy, not the run.
  template <typename Step>
  void Guarded(Step step);

  // The temporary file as the scan writes it: a failed write ends the copy, and the file is
  // removed at once, so that a full disk has room for the bulletins again.
  class GuardedSink : public ByteSink {
   public:
    explicit GuardedSink(TrimCopy& trim) : trim_(trim) {}
    void Write(std::string_view bytes) override;

   private:
    TrimCopy& trim_;
  };

  PathResolver paths_;
  Text log_file_;
  std::string temp_host_path_;
  bool temp_is_log_ = false;
  int days_to_keep_;
  int today_year_;
  std::int32_t today_number_;
  bool copying_ = false;
  std::uint64_t handled_to_ = 0;
  std::uint64_t copied_from_ = 0;  // log offset of the first byte of the copy
  std::optional<OutputFile> temp_;
  std::optional<RunEnded> failure_;
  GuardedSink sink_{*this};
};

// The finding of a check after which a trim would keep nothing, none when a recent session was
// met: no session of the last DaysToKeep days, so a run leaves the log whole.
std::optional<Finding> KeepsNothingFinding(bool keeps_a_session, const Settings& settings);
// The warning of a run whose trim left the log whole, as it held no recent session.
Finding KeptWholeFinding(const Settings& settings);

}  // namespace kavlor
