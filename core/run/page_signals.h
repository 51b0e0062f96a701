// What a page that gave no row says about why: an anti-bot interstitial in
// its place, a charset other than the site's, or a layout the pattern no
// longer knows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/sites/site_definition.h"
#include "core/text/text.h"

namespace velmora {

// The anti-bot interstitial a response is, by its markers, or nullptr.
// Only a status of 403, 429 or 503 counts: those are what these pages come
// with, and a page that merely mentions a marker then stays what it is.
// The markers, compared without regard to ASCII case:
//   Cloudflare ("Just a moment..."): <title>Just a moment...</title>,
//     "cf-chl", "cf_chl_opt", "challenge-platform" in the body;
//   DDoS-Guard: "ddos-guard" in the body or the Server header.
// Returns "Cloudflare" or "DDoS-Guard".
const char* challengeMarker(int httpStatus, std::string_view server, std::string_view body);

// Where a page's charset was declared.
enum class CharsetSource { None, Header, Meta };

struct DeclaredCharset {
    std::string name;  // lower case, "gb2312"; empty when none was declared
    CharsetSource source = CharsetSource::None;
};

// The body bytes looked at for a <meta> charset: a page declares it in
// its head, and a browser looks no further either.
inline constexpr std::size_t kCharsetScanBytes = 4096;

// The charset the Content-Type header names, else the first <meta> that
// names one (<meta charset=...> or the http-equiv form's content) within
// the first kCharsetScanBytes of the body. The header wins over the page,
// as it does in a browser.
DeclaredCharset declaredCharset(std::string_view contentType, std::string_view body);

// True when `charset` (lower case) is a name of `encoding`: gbk, gb2312,
// gb18030 and cp936 for a GBK site; utf-8 and utf8 for a UTF-8 site.
bool charsetFits(std::string_view charset, KeywordEncoding encoding);

// The longest text that every match of `pattern` (GBK, the matcher's
// syntax) must contain as it stands: a run of literal characters outside
// any alternation, lookaround or optional part. Empty when the pattern has
// none.
Text longestFixedText(std::string_view pattern);

struct LayoutCheck {
    bool changed = false;
    std::string detail;  // UTF-8, says what is missing when changed
};

// What a page without rows must hold to still be the site's result page:
// the site's no-results text, compared exactly, else the pattern's
// longest fixed text, ASCII letters compared without regard to case as
// the matcher compares them; nothing to look for when that is empty.
struct LayoutMark {
    Text text;
    bool ignoreCase = false;
};
LayoutMark layoutMark(std::string_view pattern, const std::optional<Text>& noResults);

// What the layout check needs to know of a prepared page, for a page that
// was never held whole.
struct PreparedPageFacts {
    bool empty = true;       // nothing was left of it
    bool holdsMark = false;  // its layout mark stands in it
};
PreparedPageFacts preparedPageFacts(std::string_view preparedPage, const LayoutMark& mark);

// Whether a page without rows still looks like the site's result page.
// With `noResults` (the text the site shows when it found nothing): the
// page must show that text. Without: the pattern's longest fixed text must
// stand in the page, ASCII letters compared without regard to case as the
// matcher compares them. A page with nothing in it (`preparedPage` empty)
// is a changed one: a site that answers a search with an empty page no
// longer serves its result page there. `fetchedBytes` is the page's size
// before its preparation, for the detail.
LayoutCheck checkLayout(std::string_view preparedPage, std::size_t fetchedBytes, std::string_view pattern,
                        const std::optional<Text>& noResults);
// The same from what is known of the prepared page.
LayoutCheck checkLayout(const PreparedPageFacts& page, std::size_t fetchedBytes, std::string_view pattern,
                        const std::optional<Text>& noResults);

// `text` (GBK) as a short UTF-8 quote for a detail: control characters
// become spaces (a detail is one TAB-separated field) and a long text is
// cut with "...".
std::string quoteForDetail(std::string_view text);

}  // namespace velmora
