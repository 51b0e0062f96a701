#include "core/scrapers/fixups.h"

#include <cstring>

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

void decodePageInPlace(Text& page) {
    constexpr std::size_t kStretch = std::size_t{64} << 10;
    std::size_t read = 0, write = 0;
    while (read < page.size()) {
        std::size_t end = page.size();
        if (end - read > kStretch) {
            // Cut before a "<" that no escape reaches: an escape takes the
            // two bytes after its "%", and a "<" ends any UTF-8 sequence,
            // so each stretch decodes as it would within the whole page.
            for (end = read + kStretch; end < page.size(); ++end) {
                const void* next = std::memchr(page.data() + end, '<', page.size() - end);
                if (!next) {
                    end = page.size();
                    break;
                }
                end = static_cast<std::size_t>(static_cast<const char*>(next) - page.data());
                if (page[end - 1] != '%' && page[end - 2] != '%') break;
            }
        }
        // Decoding never lengthens a text, so the result fits where its
        // source stood.
        Text out = decoded(std::string_view(page).substr(read, end - read));
        std::memcpy(page.data() + write, out.data(), out.size());
        write += out.size();
        read = end;
    }
    page.resize(write);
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
