#pragma once

#include <string_view>

namespace kavlor {

// The UTF-8 form of the character that a code page 437 byte shows on the PC screen; the
// bytes below 0x20 and 0x7F show their glyphs too, so no text byte acts as a control.
std::string_view Cp437Glyph(unsigned char byte);

}  // namespace kavlor
