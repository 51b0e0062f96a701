// The fix-ups that site entries apply to matched texts before they become
// cells. Removal and prefixing keep to the GBK text rules of text/text.h.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/scrapers/site_descriptor.h"
#include "core/text/text.h"

namespace velmora {

// At most this many bytes of an extra text (column 3) are kept.
inline constexpr std::size_t kExtraTextBytes = 70;

// The site's base address ("http://" + host, no trailing "/") then `text`,
// so a link that starts with "/" becomes absolute on that host.
Text prefixWithHost(const Text& host, std::string_view text);

// Percent escapes decoded and the UTF-8 bytes read as GBK text.
Text decoded(std::string_view text);

// `page` decoded as decoded() would decode it whole, in place: stretch by
// stretch, so that no second copy of a whole page is ever held.
void decodePageInPlace(Text& page);

// Every occurrence of each text removed, in the order given.
Text removeEach(std::string_view text, std::initializer_list<std::string_view> removals);

// The first kExtraTextBytes bytes (a double-byte character across the
// limit is cut in two).
Text firstExtraBytes(std::string_view text);

// Page preparation of the two sites that wrap the searched word in a red
// font tag: every opening tag goes, in place; the closing ones stay for
// the row fix-ups.
void removeRedFontTags(Text& page);

}  // namespace velmora
