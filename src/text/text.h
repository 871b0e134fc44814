#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavlor {

// A text: 0 to kMaxTextLength single-byte code page 437 characters, positions counted from 1.
using Text = std::string;

// The longest text Kavlor holds; longer log lines are analysed on their first bytes.
inline constexpr std::size_t kMaxTextLength = 32767;

// A flag as the BBS world stores it: true is -1, false is 0.
using Flag = std::int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;

// The cutting operations return views into their argument: keep the argument alive.

// Position of pattern in text at or after start, 0 when absent; start below 1 fails.
int Find(std::string_view text, std::string_view pattern, int start = 1);
// The first n characters; n below 0 fails.
std::string_view LeftPart(std::string_view text, int n);
// Up to n characters from position start; start below 1 or n below 0 fails.
std::string_view MidPart(std::string_view text, int start, int n);
// The characters from position start to the end; start below 1 fails.
std::string_view MidPart(std::string_view text, int start);
// The last n characters; n below 0 fails.
std::string_view RightPart(std::string_view text, int n);
// The text without leading and trailing blanks (0x20 only).
std::string_view TrimBlanks(std::string_view text);
// The text without leading blanks.
std::string_view TrimLeft(std::string_view text);
// The text with exactly the bytes a to z made capital.
Text UpperCase(std::string_view text);
// n copies of the first character of c; n below 0 or an empty c fails.
Text RepeatChar(int n, std::string_view c);
// n blanks; n below 0 fails.
Text Blanks(int n);
// Overwrites target from position start, never changing its length; start outside it fails.
void Overlay(Text& target, int start, std::string_view text);

// A fixed-width text field: always exactly W characters, blank-padded on the right.
template <std::size_t W>
struct FixedText {
  std::array<char, W> bytes;

  // All W characters, trailing blanks included.
  std::string_view view() const { return {bytes.data(), W}; }
  friend bool operator==(const FixedText&, const FixedText&) = default;
};

// Stores text into field: cut on the right or padded with blanks.
template <std::size_t W>
void SetFixed(FixedText<W>& field, std::string_view text) {
  std::size_t n = text.size() < W ? text.size() : W;
  for (std::size_t i = 0; i < n; ++i) field.bytes[i] = text[i];
  for (std::size_t i = n; i < W; ++i) field.bytes[i] = ' ';
}

// A field of W blanks.
template <std::size_t W>
FixedText<W> BlankField() {
  FixedText<W> field;
  SetFixed(field, {});
  return field;
}

}  // namespace kavlor
