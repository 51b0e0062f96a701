// HTML character references in scraped text: "&amp;", "&#20013;",
// "&#x4E2D;". Pages put them in titles and links; the rows keep them as
// the page wrote them, and they are decoded where a person or a browser
// sees the text.
//
// A reference that does not name a character stays exactly as written:
// an unknown name, a missing ";", no digits, a value of 0, a surrogate or
// anything beyond U+10FFFF. '&' is never a trail byte in GBK or UTF-8, so
// the byte-wise scan is safe in both.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// UTF-8 in, UTF-8 out.
std::string decodeCharRefsUtf8(std::string_view utf8);

// GBK in, GBK out; a character with no GBK form becomes "?", as every
// conversion to GBK does. Text without '&' comes back byte for byte.
std::string decodeCharRefsGbk(std::string_view gbk);

}  // namespace velmora
