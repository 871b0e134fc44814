#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/byte_stream.h"

namespace kavlor {

// Whole lines taken from a LineReader in one piece, each ended by a CR or a CR LF.
struct LineBlock {
  // The lines with their line ends; kReadableAfterLine bytes may be read after it.
  std::string_view text;
  // Bit i % 64 of word i / 64 is set when text[i] is a CR; one word for each 64 bytes, and
  // a word of zeros after them.
  const std::uint64_t* cr_bits = nullptr;
  // The number of lines, which is the number of CRs in text.
  std::size_t lines = 0;
};

class LineReader;

// A block of lines taken from a LineReader, which keeps the block's bytes and CR bits as they
// are until the handle is released; a handle without a block holds nothing.
class HeldBlock {
 public:
  HeldBlock() = default;
  HeldBlock(HeldBlock&& other) noexcept { *this = std::move(other); }
  HeldBlock& operator=(HeldBlock&& other) noexcept;
  HeldBlock(const HeldBlock&) = delete;
  HeldBlock& operator=(const HeldBlock&) = delete;
  ~HeldBlock() { Release(); }

  // The block's lines; valid until Release.
  const LineBlock& block() const { return block_; }
  // The number of lines, none once released.
  std::size_t lines() const { return block_.lines; }
  // Lets the reader reuse the block's buffer and CR bits.
  void Release();

 private:
  friend class LineReader;
  HeldBlock(LineReader& reader, const LineBlock& block) : reader_(&reader), block_(block) {}

  LineReader* reader_ = nullptr;
  LineBlock block_;
};

// Index in bytes of the first LF that follows no CR, or bytes.size() when there is none;
// cr_before tells whether the byte before bytes is a CR.
std::size_t FindBareLineFeed(std::string_view bytes, bool cr_before);

// The line of block that holds the byte at pos, without its line end; pos must lie in a line,
// not on its line end.
std::string_view LineAt(const LineBlock& block, std::size_t pos);

// Index of the start of the first line of block that begins after pos, or the block's size
// after its last line; no byte after the block's last CR may be pos.
std::size_t NextLineStart(const LineBlock& block, std::size_t pos);

// Splits a source into text lines: CR or CR LF ends a line, an LF before a CR keeps the CR in
// the line, NUL bytes are dropped and a Ctrl-Z ends the file. One line is held at a time.
class LineReader {
 public:
  // Bytes after the end of every line view that ReadLine hands out which may be read, so that
  // a search can load whole blocks past the line's last byte; their values mean nothing.
  static constexpr std::size_t kReadableAfterLine = 64;

  // Reads from source, whose current position is `start_offset` bytes into the file.
  explicit LineReader(ByteSource& source, std::uint64_t start_offset = 0,
                      std::size_t buffer_size = 1024 * 1024);

  // True when no further byte can be read: the end of the source, or a Ctrl-Z next.
  bool AtEndOfFile() {
    // Asked before every line, so the common answer, a held byte that is no Ctrl-Z, is inline.
    if (position_ < length_ && buffer_[position_] != '\x1A' && !end_mark_ && !drained_)
      return false;
    return AtEndOfFileSlowly();
  }
  // The held lines from the next one on that need no rule but the CR or CR LF end: up to the
  // first NUL, Ctrl-Z, LF not right after a CR or line longer than kMaxTextLength, and up to
  // the last CR whose next byte is held; when no such line is held whole, the part of a line
  // at the buffer's end is kept and the source read once after it, unless a held block's
  // buffer would take the read. Each line reads as ReadLine would give it; an empty block
  // when ReadLine must take the next line. The handle keeps the block valid, so that it can
  // still be handled while the next one is taken: at most one block may be held when the next
  // is taken, and no read may fill a held block's buffer (either fails with
  // kIllegalFunctionCall).
  HeldBlock TakeCleanLines();
  // The next line without its line end, cut to kMaxTextLength; at the end fails.
  // The view stays valid until the next call; kReadableAfterLine bytes may be read after it.
  std::string_view ReadLine();

  // File offset of the first byte of the line last read.
  std::uint64_t line_offset() const { return line_offset_; }
  // File offset just past the last line read, its line end included.
  std::uint64_t offset() const { return buffer_offset_ + position_; }
  // LF bytes that the lines read so far hold; the LF of a CR LF line end is no part of a line.
  std::uint64_t bare_lf_count() const { return bare_lf_count_; }
  // File offset of the Ctrl-Z that ended the file, once reading has stopped in front of it.
  std::optional<std::uint64_t> end_mark_offset() const { return end_mark_; }

  // From now on copies the raw bytes of the source from offset `from` on to sink, whatever
  // the line rules drop; `from` must not lie past offset().
  void StartRawCopy(std::uint64_t from, ByteSink& sink);
  // Copies every byte left in the source (after a Ctrl-Z too) to the raw copy's sink.
  void DrainRawCopy();
  // File offset just past every byte that has been taken from the source.
  std::uint64_t source_offset() const { return buffer_offset_ + length_; }

 private:
  friend class HeldBlock;
  // Ends a hold on the buffer and CR bits of block.
  void Release(const LineBlock& block);
  bool Refill();
  // Refill that keeps the held bytes, moved to the start of the buffer, and reads after them;
  // false when the source gave nothing more.
  bool RefillKeepingHeld();
  // Reads from the source into the other buffer from index `kept` on, so that the lines of
  // the buffer before stay readable for one more read; the bytes read.
  std::size_t ReadIntoOtherBuffer(std::size_t kept);
  // AtEndOfFile where the next byte is not simply at hand.
  bool AtEndOfFileSlowly();
  // Bytes the buffer takes in one read.
  std::size_t capacity() const;

  ByteSource& source_;
  std::vector<char> buffer_;
  std::vector<char> other_buffer_;  // the buffer before the last read, or the next to fill
  std::uint64_t buffer_offset_;     // file offset of buffer_[0]
  std::size_t length_ = 0;          // bytes held in buffer_
  std::size_t position_ = 0;        // next byte to take
  std::vector<char> line_;          // a line copied out of the buffer, kReadableAfterLine after it
  std::vector<std::uint64_t> cr_bits_;        // the CR bits of the last block TakeCleanLines gave
  std::vector<std::uint64_t> other_cr_bits_;  // those of the block before, or the next one's
  std::size_t line_length_ = 0;               // bytes of the copied line in line_
  std::uint64_t line_offset_ = 0;
  std::optional<std::uint64_t> end_mark_;
  ByteSink* raw_copy_ = nullptr;
  bool drained_ = false;
  std::uint64_t bare_lf_count_ = 0;
  // The held blocks in buffer_ and other_buffer_, and those whose CR bits are cr_bits_ and
  // other_cr_bits_.
  int buffer_holds_ = 0;
  int other_holds_ = 0;
  int cr_bits_holds_ = 0;
  int other_cr_bits_holds_ = 0;
};

}  // namespace kavlor
