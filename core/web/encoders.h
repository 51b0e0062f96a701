// Keyword encoders for search addresses, and the decoder for texts taken
// from UTF-8 pages. Pure functions, safe on any thread.
#pragma once

#include "core/text/text.h"

namespace velmora {

// Percent-encodes every byte of the GBK keyword except ASCII letters and
// digits ("%" + two upper-case hex digits).
Text percentEncodeGbk(std::string_view keyword);

// Percent-encodes the UTF-8 form of the GBK keyword: ASCII punctuation,
// TAB, LF and CR are escaped, other ASCII (the space included) passes, and
// each other character becomes its escaped UTF-8 bytes. Characters are
// read as the GBK conversion reads them: a double-byte character, the euro
// sign (the one single byte above 0x7F), or a byte that starts no
// character, which becomes "?" (%3F).
Text percentEncodeUtf8(std::string_view keyword);

// Decodes percent escapes and reads the resulting bytes as UTF-8, giving
// GBK text. A "%" always consumes the two positions after it.
Text percentDecodeUtf8(std::string_view text);
// As percentDecodeUtf8, in place: decoding never lengthens a text.
void percentDecodeUtf8InPlace(Text& text);

// `encoded` (a keyword after its encoder) with the space and the other
// control bytes escaped as well: the UTF-8 encoder lets them through, and
// in a request target they would break the request line.
Text escapeForRequestTarget(std::string_view encoded);

}  // namespace velmora
