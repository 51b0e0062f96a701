/*
 * Thin wrappers that site entries use to fix up matched texts. Each forwards to a site-text, text
 * or address helper, adding only the host prefix, the order of removals or the byte limit of the
 * extra column.
 */
#include "core/scrapers/fixups.h"

#include "core/settings/host_settings.h"
#include "core/sites/site_text.h"
#include "core/web/encoders.h"

namespace velmora {

Text prefixWithHost(const Text& host, std::string_view text) {
    Text out = baseAddress(host);
    out.append(text);
    return out;
}

Text decoded(std::string_view text) {
    return decodedSiteText(text);
}

void decodePageInPlace(Text& page) {
    decodeSitePageInPlace(page);
}

Text removeEach(std::string_view text, std::initializer_list<std::string_view> removals) {
    Text out(text);
    // Each removal runs on the result of the one before, so text joined by an earlier removal can
    // still be caught by a later one.
    for (std::string_view what : removals) out = removeAll(out, what);
    return out;
}

void removeRedFontTags(Text& page) {
    removeAllInPlace(page, "<font color='red'>");
}

Text firstExtraBytes(std::string_view text) {
    return leftBytes(text, kExtraTextBytes);
}

}  // namespace velmora
