#include "core/scrapers/fixups.h"

#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "core/web/encoders.h"

namespace velmora {

Text prefixWithHost(const Text& host, std::string_view text) {
    return baseAddress(host) + Text(text);
}

Text decoded(std::string_view text) {
    // Without an escape the decoder would copy every byte: only the
    // UTF-8 reading is left, and that runs over whole stretches at once.
    if (text.find('%') == std::string_view::npos) return utf8ToGbk(text);
    return percentDecodeUtf8(text);
}

Text removeEach(std::string_view text, std::initializer_list<std::string_view> removals) {
    Text out(text);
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
