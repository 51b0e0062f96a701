// The text operations the site engine applies to pages and cells, kept
// beside the engine so that it stands on the text and web layers alone.
#pragma once

#include <string_view>

#include "core/text/text.h"

namespace velmora {

// Percent escapes decoded and the UTF-8 bytes read as GBK text.
Text decodedSiteText(std::string_view text);

// `page` decoded as decodedSiteText would decode it whole, in place:
// stretch by stretch, so that no second copy of a whole page is held.
void decodeSitePageInPlace(Text& page);

}  // namespace velmora
