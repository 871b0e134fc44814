/*
 * Implements text operations that count positions from 1 on top of the standard string types,
 * which count from 0. Each function checks its arguments first and ends in IllegalCall when they
 * are out of range, then subtracts 1 from a position before using it as an offset. The cutting
 * functions return views and copy nothing, while UpperCase and RepeatChar build new texts and
 * Overlay writes in place.
 */
#include "text/text.h"

#include <algorithm>

#include "text/failure.h"

namespace kavlor {

namespace {
[[noreturn]] void IllegalCall() { Fail(msg::kIllegalFunctionCall); }
int Length(std::string_view text) { return static_cast<int>(text.size()); }
}  // namespace

int Find(std::string_view text, std::string_view pattern, int start) {
  if (start < 1) IllegalCall();
  if (text.empty()) return 0;
  // An empty pattern matches at start itself, but only within the text: for "abc", start 3 gives 3
  // and start 4 gives 0.
  if (pattern.empty()) return start <= Length(text) ? start : 0;
  if (start > Length(text)) return 0;
  std::size_t found = text.find(pattern, static_cast<std::size_t>(start - 1));
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string_view LeftPart(std::string_view text, int n) {
  if (n < 0) IllegalCall();
  return n >= Length(text) ? text : text.substr(0, static_cast<std::size_t>(n));
}

std::string_view MidPart(std::string_view text, int start, int n) {
  if (n < 0 || start < 1) IllegalCall();
  // This also keeps substr from throwing, which it does for an offset beyond the size.
  if (start > Length(text)) return {};
  // substr cuts n to what is left, so position 5 with n 10 in "abcdef" gives "ef".
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n));
}

std::string_view MidPart(std::string_view text, int start) {
  if (start < 1) IllegalCall();
  if (start > Length(text)) return {};
  return text.substr(static_cast<std::size_t>(start - 1));
}

std::string_view RightPart(std::string_view text, int n) {
  if (n < 0) IllegalCall();
  return n >= Length(text) ? text : text.substr(text.size() - static_cast<std::size_t>(n));
}

std::string_view TrimBlanks(std::string_view text) {
  std::string_view left = TrimLeft(text);
  std::size_t end = left.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : left.substr(0, end + 1);
}

std::string_view TrimLeft(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  return begin == std::string_view::npos ? std::string_view{} : text.substr(begin);
}

Text UpperCase(std::string_view text) {
  Text result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

Text RepeatChar(int n, std::string_view c) {
  if (n < 0 || c.empty()) IllegalCall();
  return Text(static_cast<std::size_t>(n), c[0]);
}

Text Blanks(int n) { return RepeatChar(n, " "); }

void Overlay(Text& target, int start, std::string_view text) {
  // An empty target refuses every start, since even 1 is beyond its length.
  if (start < 1 || start > Length(target)) IllegalCall();
  std::size_t at = static_cast<std::size_t>(start - 1);
  // At most the room from start to the end is replaced, by equally many bytes: "xyz" at 4 in five
  // characters writes only "xy".
  std::size_t k = std::min(text.size(), target.size() - at);
  target.replace(at, k, text.substr(0, k));
}

}  // namespace kavlor
