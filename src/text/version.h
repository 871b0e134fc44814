#pragma once

#include <string_view>

namespace kavlor {

// The version shown in the banner and in both bulletin footers.
inline constexpr std::string_view VersionText = "1.00";

}  // namespace kavlor
