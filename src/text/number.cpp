/*
 * Reads a number from the start of a text, tells whether there was one to read, rounds a double
 * into 16 bits and prints an int behind a sign place. NumberValue and HoldsNumber both cut the
 * text to kLookedAt characters and pass leading blanks, then branch on "&" to radix digits or a
 * decimal form. They walk the same grammar separately, one building the value and the other
 * stopping at the first digit. A change to what one accepts therefore has to be made in the other
 * too.
 */
#include "text/number.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "text/failure.h"

namespace kavlor {

namespace {

constexpr std::size_t kLookedAt = 255;

// CR is left out here, so "\r&H10" never reaches the "&" branch and gives 0, while "\r12" still
// gives 12 because DecimalValue skips CR itself.
bool IsSkippedLead(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsSkippedInner(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The radix that the letter after "&" names ("H" 16, "O" or none 8), i moved past the letter.
int RadixAfterAmpersand(std::string_view text, std::size_t& i) {
  if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
    ++i;
    return 16;
  }
  if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) ++i;
  return 8;
}

double RadixValue(std::string_view text, std::size_t i) {
  int radix = RadixAfterAmpersand(text, i);
  double value = 0;
  for (; i < text.size(); ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= radix) break;
    // "1F" in radix 16 gives 1, then 1 * 16 + 15 = 31. A double holds the sum, so a long run of
    // digits loses low bits instead of wrapping.
    value = value * radix + digit;
  }
  return value;
}

// Collects the decimal number into the form strtod reads, skipping inner blanks.
double DecimalValue(std::string_view text, std::size_t i) {
  std::string number;
  auto skip = [&] {
    while (i < text.size() && IsSkippedInner(text[i])) ++i;
  };
  skip();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool point = false;
  bool digits = false;
  // Blanks are skipped before the first test and after each step, so "1 5" is collected as "15".
  for (skip(); i < text.size(); ++i, skip()) {
    if (IsDigit(text[i])) {
      number += text[i];
      digits = true;
    } else if (text[i] == '.' && !point) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string exponent = "e";
    ++i;
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
    bool exponent_digits = false;
    for (skip(); i < text.size() && IsDigit(text[i]); ++i, skip()) {
      exponent += text[i];
      exponent_digits = true;
    }
    // An exponent without digits is dropped whole: "5E-" leaves "5".
    if (exponent_digits) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace

double NumberValue(std::string_view text) {
  text = text.substr(0, kLookedAt);
  std::size_t i = 0;
  while (i < text.size() && IsSkippedLead(text[i])) ++i;
  if (i < text.size() && text[i] == '&') return RadixValue(text, i + 1);
  return DecimalValue(text, i);
}

bool HoldsNumber(std::string_view text) {
  text = text.substr(0, kLookedAt);
  std::size_t i = 0;
  while (i < text.size() && IsSkippedLead(text[i])) ++i;
  if (i < text.size() && text[i] == '&') {
    ++i;
    int radix = RadixAfterAmpersand(text, i);
    int digit = i < text.size() ? HexDigit(text[i]) : -1;
    return digit >= 0 && digit < radix;
  }
  // As DecimalValue reads it: blanks anywhere, one sign, digits and one point.
  bool sign = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (IsDigit(c)) return true;
    if (IsSkippedInner(c)) continue;
    // A sign after the point is refused, as DecimalValue takes one only before the digits and the
    // point.
    if ((c == '+' || c == '-') && !sign && !point) {
      sign = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return false;
}

std::int16_t RoundToInt16(double x) {
  // nearbyint follows the default rounding mode, which sends halves to the even neighbour.
  double rounded = std::nearbyint(x);
  // The range is tested after rounding, so 32767.4 passes and 32767.5, rounded to 32768, fails.
  // The negated form also catches NaN, for which both comparisons are false.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) Fail(msg::kOverflow);
  return static_cast<std::int16_t>(rounded);
}

Text NumberText(int n) {
  Text text(1, n < 0 ? '-' : ' ');
  long magnitude = n < 0 ? -static_cast<long>(n) : n;
  text += std::to_string(magnitude);
  return text;
}

}  // namespace kavlor
