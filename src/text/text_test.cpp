/*
 * Checks the text operations at their edges: positions at and past the end, empty arguments, bytes
 * above 0x7F and arguments that must fail. Most tests loop over a table of named rows; where the
 * functions under test differ from row to row, the row holds a lambda that makes the call. Failing
 * calls go through FailureOf, which turns the thrown message into a string to compare. Two tests
 * look beyond the result, at where a returned view points and at a target after a failed call.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "text/failure.h"

namespace kavlor {
namespace {

// The message of the failure that call raised, or "" when it returned.
std::string FailureOf(const std::function<void()>& call) {
  // Only RunEnded is caught; an exception of another type goes on to the test framework, which
  // reports it as a failure of the test.
  try {
    call();
  } catch (const RunEnded& ended) {
    return ended.message();
  }
  return {};
}

// The rows fix the order of the checks in Find. An empty text gives 0 even for an empty pattern,
// and an empty pattern gives start back only while start lies within the text.
TEST(FindTest, Positions) {
  static const struct {
    const char* name;
    std::string_view text, pattern;
    int start, want;
  } cases[] = {
      {"first occurrence", "abcabc", "c", 1, 3},
      {"from a later start", "abcabc", "c", 4, 6},
      {"start on the match", "abcabc", "abc", 4, 4},
      {"pattern longer than text", "abc", "abcd", 1, 0},
      {"pattern runs past the end", "abcab", "abc", 3, 0},
      {"empty pattern", "abc", "", 1, 1},
      {"empty pattern at last position", "abc", "", 3, 3},
      {"empty pattern past the end", "abc", "", 4, 0},
      {"empty text and pattern", "", "", 1, 0},
      {"empty text", "", "a", 1, 0},
      {"start far beyond", "abc", "a", 40, 0},
      {"absent", "abc", "x", 1, 0},
      {"byte exact case", "ABC", "b", 1, 0},
      {"bytes above 0x7F", "a\x82\xdb", "\xdb", 1, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.text, c.pattern, c.start), c.want) << c.name;
  // The table passes start in every row, so the default argument needs a call of its own.
  EXPECT_EQ(Find("xyx", "x"), 1) << "start defaults to 1";
}

TEST(CutTest, Parts) {
  static const struct {
    const char* name;
    // The views returned by these lambdas point into string literals, which live for the whole
    // program. A row that cut a local string would return a dangling view.
    std::function<std::string_view()> cut;
    std::string_view want;
  } cases[] = {
      {"LeftPart past the end", [] { return LeftPart("abc", 5); }, "abc"},
      {"LeftPart zero", [] { return LeftPart("abc", 0); }, ""},
      {"LeftPart inside", [] { return LeftPart("abc", 2); }, "ab"},
      {"RightPart inside", [] { return RightPart("abc", 2); }, "bc"},
      {"RightPart past the end", [] { return RightPart("abc", 9); }, "abc"},
      {"RightPart zero", [] { return RightPart("abc", 0); }, ""},
      {"MidPart inside", [] { return MidPart("abcdef", 3, 2); }, "cd"},
      {"MidPart runs past the end", [] { return MidPart("abcdef", 5, 10); }, "ef"},
      {"MidPart start past the end", [] { return MidPart("abc", 4, 1); }, ""},
      {"MidPart zero length", [] { return MidPart("abc", 2, 0); }, ""},
      {"MidPart to the end", [] { return MidPart("abcdef", 3); }, "cdef"},
      {"MidPart to the end from last", [] { return MidPart("abcdef", 6); }, "f"},
      {"MidPart to the end past it", [] { return MidPart("abc", 9); }, ""},
      {"TrimBlanks both ends", [] { return TrimBlanks("  a b  "); }, "a b"},
      {"TrimBlanks keeps TAB", [] { return TrimBlanks("\tx "); }, "\tx"},
      {"TrimBlanks only blanks", [] { return TrimBlanks("   "); }, ""},
      {"TrimBlanks empty", [] { return TrimBlanks(""); }, ""},
      {"TrimLeft start only", [] { return TrimLeft("  a  "); }, "a  "},
      {"TrimLeft keeps TAB", [] { return TrimLeft("\t a"); }, "\t a"},
      {"TrimLeft only blanks", [] { return TrimLeft("  "); }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cut(), c.want) << c.name;
}

// Comparing addresses proves that no copy is made, which comparing characters could not show.
TEST(CutTest, ViewsPointIntoTheArgument) {
  std::string text = "  abcdef  ";
  std::string_view mid = MidPart(text, 4, 2);
  // Position 4 is offset 3, so the view begins three bytes into text.
  EXPECT_EQ(mid.data(), text.data() + 3);
  EXPECT_EQ(TrimBlanks(text).data(), text.data() + 2);
}

// The row with "`az{" holds the bytes just outside a to z on either side, which would change if a
// bound were off by one. Bytes above 0x7F must stay as they are, even where the code page has
// letters there.
TEST(UpperCaseTest, OnlySmallLettersChange) {
  static const struct {
    const char* name;
    std::string_view text, want;
  } cases[] = {
      {"letters and others", "name-1\x82", "NAME-1\x82"},
      {"edges of the range", "`az{", "`AZ{"},
      {"capitals stay", "ABC", "ABC"},
      {"code page letters stay", "\x81\x84\xa4", "\x81\x84\xa4"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCase(c.text), c.want) << c.name;
}

TEST(RepeatTest, Texts) {
  static const struct {
    const char* name;
    std::function<Text()> make;
    // Held as a Text and not a view, because the row of forty asterisks is built from a temporary
    // string that a view would outlive.
    Text want;
  } cases[] = {
      {"first character only", [] { return RepeatChar(3, "xyz"); }, "xxx"},
      {"zero copies", [] { return RepeatChar(0, "x"); }, ""},
      {"forty asterisks", [] { return RepeatChar(40, "*"); }, std::string(40, '*')},
      {"high byte", [] { return RepeatChar(2, "\xdb"); }, "\xdb\xdb"},
      {"blanks", [] { return Blanks(4); }, "    "},
      {"no blanks", [] { return Blanks(0); }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.make(), c.want) << c.name;
}

TEST(SetFixedTest, CutOrPad) {
  static const struct {
    const char* name;
    std::string_view text, want;
  } cases[] = {
      {"padded", "ab", "ab   "},
      {"cut on the right", "abcdefg", "abcde"},
      {"empty fills with blanks", "", "     "},
      {"exact width", "abcde", "abcde"},
      {"trailing blanks kept", "a  ", "a    "},
  };
  for (const auto& c : cases) {
    FixedText<5> field;
    // The field starts out full of "#", so a byte that SetFixed failed to write would show up in
    // the comparison.
    field.bytes.fill('#');
    SetFixed(field, c.text);
    EXPECT_EQ(field.view(), c.want) << c.name;
  }
  EXPECT_EQ(BlankField<3>().view(), "   ");
}

// Each wanted text has the five characters of the target, whatever the length of the text laid
// over it. An empty text at position 5 is allowed and changes nothing.
TEST(OverlayTest, KeepsTheLength) {
  static const struct {
    const char* name;
    int start;
    std::string_view text, want;
  } cases[] = {
      {"inside", 2, "xy", "-xy--"},
      {"runs past the end", 4, "xyz", "---xy"},
      {"empty text at the end", 5, "", "-----"},
      {"at the first position", 1, "ab", "ab---"},
      {"last position", 5, "xyz", "----x"},
      {"longer than the target", 1, "abcdefgh", "abcde"},
  };
  for (const auto& c : cases) {
    // A fresh target for each row, since Overlay changes it in place.
    Text target = "-----";
    Overlay(target, c.start, c.text);
    EXPECT_EQ(target, c.want) << c.name;
  }
}

// The rows on empty texts show that start is checked before the length: Find and MidPart fail
// there instead of returning 0 or an empty view. For Overlay, position 6 of a five-character
// target is already outside, and an empty target has no valid position at all.
TEST(TextDomainTest, CallsOutsideTheDomainFail) {
  static const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"Find start 0", [] { Find("abc", "a", 0); }},
      {"Find start negative", [] { Find("", "", -1); }},
      {"LeftPart negative", [] { LeftPart("abc", -1); }},
      {"RightPart negative", [] { RightPart("abc", -1); }},
      {"MidPart start 0", [] { MidPart("abc", 0, 1); }},
      {"MidPart negative length", [] { MidPart("abc", 1, -1); }},
      {"MidPart start 0 to the end", [] { MidPart("abc", 0); }},
      {"MidPart start 0 on empty text", [] { MidPart("", 0); }},
      {"RepeatChar empty character", [] { RepeatChar(3, ""); }},
      {"RepeatChar negative", [] { RepeatChar(-1, "x"); }},
      {"Blanks negative", [] { Blanks(-2); }},
      {"Overlay past the end",
       [] {
         Text t = "-----";
         Overlay(t, 6, "x");
       }},
      {"Overlay start 0",
       [] {
         Text t = "-----";
         Overlay(t, 0, "x");
       }},
      {"Overlay on empty target",
       [] {
         Text t;
         Overlay(t, 1, "");
       }},
  };
  // Comparing the message, and not just the fact of a failure, ties each row to the illegal call.
  for (const auto& c : cases) EXPECT_EQ(FailureOf(c.call), msg::kIllegalFunctionCall) << c.name;
}

// Overlay checks start before it replaces anything, so a caller that catches the failure still has
// the old text.
TEST(TextDomainTest, OverlayFailureLeavesTargetAlone) {
  Text target = "-----";
  EXPECT_EQ(FailureOf([&] { Overlay(target, 6, "x"); }), msg::kIllegalFunctionCall);
  EXPECT_EQ(target, "-----");
}

}  // namespace
}  // namespace kavlor
