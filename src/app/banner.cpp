#include "app/banner.h"

#include "app/run.h"

namespace kavlor {

namespace {
constexpr std::string_view kFreeText = "  Bulletins from your log   ";
static_assert(kFreeText.size() == 28);
}  // namespace

Text BannerRow(int row) {
  switch (row) {
    case 1:
      return "\xDB" + RepeatChar(78, "\xDF") + "\xDB";
    case 2:
      return "\xDD  Kavlor " + Text(VersionText) + " \xFE Orlamo Previous Caller History \xFE " +
             Text(kFreeText) + " \xDE";
    default:
      return "\xDB" + RepeatChar(78, "\xDC") + "\xDB";
  }
}

void ShowBanner(Console& console) {
  console.LineEnd();
  console.SetColours(colour::kBrightWhite, colour::kBlue);
  // Each row fills the 80 columns, so the next one starts on a new row by itself.
  for (int row = 1; row <= 3; ++row) console.Write(BannerRow(row));
  console.SetColours(colour::kWhite, colour::kBlack);
  console.LineEnd();
  console.LineEnd();
}

}  // namespace kavlor
