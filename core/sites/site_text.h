// The text operations the site engine applies to pages and cells, kept
// beside the engine so that it stands on the text and web layers alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/text/text.h"

namespace velmora {

// Percent escapes decoded and the UTF-8 bytes read as GBK text.
Text decodedSiteText(std::string_view text);
// The same in place.
void decodeSiteTextInPlace(Text& text);

// `page` decoded as decodedSiteText would decode it whole, in place:
// stretch by stretch, so that no second copy of a whole page is held.
void decodeSitePageInPlace(Text& page);

// Where decoding a page in place has got: the fetched bytes from `read`
// on are left, the decoded ones end at `write` (never after `read`).
struct PageStretch {
    std::size_t read = 0;
    std::size_t write = 0;
};

// One stretch of decodeSitePageInPlace: the one that starts at `at.read`
// (the page's start or where the stretch before it ended) decoded to
// `at.write`. Decoding stretch after stretch gives the whole page's
// decoding. With `end`, a place decoding may be cut at (see
// lastDecodeCut), the bytes from `end` on are left for later.
PageStretch decodeStretchInPlace(Text& page, PageStretch at, std::size_t end = std::string_view::npos);

// The last place in (`from`, `end`) before which the page can be cut and
// each side decoded on its own as within the whole (an ASCII byte that no
// escape reaches); `from` when there is none.
std::size_t lastDecodeCut(std::string_view page, std::size_t from, std::size_t end);

}  // namespace velmora
