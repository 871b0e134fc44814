#pragma once

#include <string>
#include <string_view>

namespace kavlor::testing {

// What is wrong with json_text by the JSON Schema of the caller data that ships with Kavlor,
// one fault a line: "" when it validates. Where the tests run without python3 (Windows under
// Wine) nothing is checked and the answer is "".
std::string CallerJsonSchemaFaults(std::string_view json_text);
// True where CallerJsonSchemaFaults checks anything.
bool CallerJsonSchemaChecked();

}  // namespace kavlor::testing
