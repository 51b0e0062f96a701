#include "core/sites/site_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/text/ascii.h"
#include "core/text/codepage.h"
#include "core/web/encoders.h"

namespace velmora {

Text decodedSiteText(std::string_view text) {
    // Without an escape the decoder would copy every byte: only the
    // UTF-8 reading is left, and that runs over whole stretches at once.
    if (text.find('%') == std::string_view::npos) return utf8ToGbk(text);
    return percentDecodeUtf8(text);
}

void decodeSiteTextInPlace(Text& text) {
    // One look at the bytes says which decoding a cell needs: plain ASCII
    // decodes to itself (most links and many titles).
    bool escapes = false, high = false;
    const std::size_t size = text.size();
    if (size >= 8) {
        // Eight bytes at a time, the last eight overlapping those before.
        std::uint64_t percents = 0, bits = 0;
        for (std::size_t at = 0;; at += 8) {
            const std::uint64_t word = eightBytesAt(text.data() + std::min(at, size - 8));
            percents |= hasByte(word, '%');
            bits |= word;
            if (at + 8 >= size) break;
        }
        escapes = percents != 0;
        high = hasHighByte(bits) != 0;
    } else {
        for (char c : text) escapes |= c == '%', high |= static_cast<unsigned char>(c) >= 0x80;
    }
    if (escapes)
        percentDecodeUtf8InPlace(text);
    else if (high)
        utf8ToGbkInPlace(text);
}

namespace {

// Can the page be cut before byte `at` and each side be decoded on its own
// as within the whole? The byte must be ASCII and not "%" (so it ends any
// UTF-8 sequence as itself), and no escape may reach it (an escape takes
// the two bytes after its "%").
bool isDecodeCut(std::string_view page, std::size_t at) {
    auto c = static_cast<unsigned char>(page[at]);
    return c < 0x80 && c != '%' && (at < 1 || page[at - 1] != '%') && (at < 2 || page[at - 2] != '%');
}

}  // namespace

std::size_t lastDecodeCut(std::string_view page, std::size_t from, std::size_t end) {
    for (std::size_t at = std::min(end, page.size()); at > from + 1;)
        if (isDecodeCut(page, --at)) return at;
    return from;
}

PageStretch decodeStretchInPlace(Text& page, PageStretch at, std::size_t end) {
    // Stretches without an escape only need their UTF-8 read; stretches
    // with escapes go through the decoder. No stretch is much longer than
    // this, so no second copy of the page is ever held.
    constexpr std::size_t kStretch = std::size_t{64} << 10;
    // Bytes are only ever written before `at.read`.
    const std::string_view view = std::string_view(page).substr(0, std::min(end, page.size()));
    const std::size_t size = view.size();
    const std::size_t read = at.read;
    auto firstCutFrom = [&](std::size_t from) {
        while (from < size && !isDecodeCut(view, from)) ++from;
        return from;
    };
    const std::size_t escape = view.find('%', read);
    end = read;
    bool escapes = false;
    if (escape == std::string_view::npos) {
        end = size - read > kStretch ? firstCutFrom(read + kStretch) : size;
    } else {
        // The escape-free stretch up to the last cut before the escape.
        for (end = escape; end > read && !isDecodeCut(view, end); --end) {
        }
        if (end - read > kStretch) end = firstCutFrom(read + kStretch);
        if (end == read) {
            escapes = true;
            end = firstCutFrom(escape + 1);
        }
    }
    const std::string_view stretch = view.substr(read, end - read);
    // ASCII without escapes reads as itself: most of a page.
    if (!escapes && std::all_of(stretch.begin(), stretch.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        if (at.write != read) std::memmove(page.data() + at.write, stretch.data(), stretch.size());
        return {end, at.write + stretch.size()};
    }
    // Decoding never lengthens a text, so the result fits where its
    // source stood.
    Text out = escapes ? percentDecodeUtf8(stretch) : utf8ToGbk(stretch);
    std::memcpy(page.data() + at.write, out.data(), out.size());
    return {end, at.write + out.size()};
}

void decodeSitePageInPlace(Text& page) {
    PageStretch at;
    while (at.read < page.size()) at = decodeStretchInPlace(page, at);
    page.resize(at.write);
}

}  // namespace velmora
