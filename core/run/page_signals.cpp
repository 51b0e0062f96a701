/*
 * Reads what a fetched page says about itself and what a site's pattern demands of it, for the
 * verdict of a page that gave no rows. An anti-bot page is named only for status 403, 429 or 503,
 * from markers in its first 64 KiB or the Server header. A declared charset comes from the
 * Content-Type header, or else from the first <meta> tag that carries one, and is checked against
 * the site's encoding. The layout mark is the site's no-results text or the longest text every
 * match of the pattern must hold; layoutMark feeds preparedPageFacts, whose facts feed
 * checkLayout.
 */
#include "core/run/page_signals.h"

#include <algorithm>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// A challenge page is small; its markers stand near its top.
constexpr std::size_t kChallengeScanBytes = 64 * 1024;
// Quotes in details stop at this many GBK bytes, counted before conversion to UTF-8.
constexpr std::size_t kDetailQuoteBytes = 60;

// Compares without regard to ASCII case, so "DDoS-Guard" in a Server header matches "ddos-guard".
bool contains(std::string_view text, std::string_view needle) {
    return findTextIgnoreCase(text, needle) != kNotFound;
}

bool isCharsetChar(unsigned char c) {
    return isAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
}

// The value after the first "charset" that an "=" follows in `text`,
// lower case; empty when there is none.
std::string charsetParameter(std::string_view text) {
    // Positions from findTextIgnoreCase are handled as one-based here: the search starts at 1, and
    // at - 1 is the index of "charset".
    int from = 1;
    while (true) {
        const int at = findTextIgnoreCase(text, "charset", from);
        if (at == kNotFound) return {};
        // Skips the seven letters of "charset"; the next search starts just past them, so
        // "charset" followed by anything but "=" moves on to its next occurrence.
        std::size_t pos = static_cast<std::size_t>(at - 1) + 7;
        from = at + 7;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= text.size() || text[pos] != '=') continue;
        ++pos;
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '"' || text[pos] == '\''))
            ++pos;
        std::size_t end = pos;
        while (end < text.size() && isCharsetChar(static_cast<unsigned char>(text[end]))) ++end;
        // For "text/html; charset=GBK" this gives "gbk". An empty value such as charset="" does
        // not end the search; the loop looks for a later "charset".
        if (end > pos) return toLowerAscii(text.substr(pos, end - pos));
    }
}

// The fixed texts every match of a pattern must contain, read by a small
// descent over the pattern's syntax. Anything it does not understand gives
// up on the whole pattern: a text that is not truly required would call a
// page without it changed.
class FixedTextReader {
public:
    explicit FixedTextReader(std::string_view pattern) : p_(pattern) {}

    // Trailing input, such as a stray ")", or any failure empties the result, so no text is
    // claimed as required from a pattern read only in part.
    std::vector<Text> read() {
        std::vector<Text> runs = alternation();
        if (i_ < p_.size() || failed_) return {};
        return runs;
    }

private:
    // Branches separated by "|": none of their texts is required.
    std::vector<Text> alternation() {
        // Once a level has a "|", the runs of every branch are dropped: "ab|cd" gives nothing,
        // since neither "ab" nor "cd" is in every match.
        std::vector<Text> runs = sequence();
        bool alternated = false;
        while (!failed_ && i_ < p_.size() && p_[i_] == '|') {
            alternated = true;
            ++i_;
            sequence();
        }
        return alternated ? std::vector<Text>() : runs;
    }

    // Consecutive unquantified literals join into one run; anything else ends it. "ab+c" gives "a"
    // and "c", because a quantified literal is dropped even when it must occur.
    std::vector<Text> sequence() {
        std::vector<Text> runs;
        Text current;
        auto flush = [&] {
            if (!current.empty()) runs.push_back(std::move(current));
            current.clear();
        };
        while (!failed_ && i_ < p_.size() && p_[i_] != '|' && p_[i_] != ')') {
            Text literal;
            std::vector<Text> groupRuns;
            bool isGroup = false;
            const unsigned char c = static_cast<unsigned char>(p_[i_]);
            if (c == '(') {
                isGroup = true;
                groupRuns = group();
            } else if (c == '[') {
                skipClass();
            } else if (c == '\\') {
                literal = escape();
            } else if (c == '.' || c == '^' || c == '$' || c == '*' || c == '+' || c == '?' || c == '{') {
                ++i_;  // no fixed character (a quantifier here has nothing to repeat)
            } else if (c >= 0x81 && c <= 0xFE && i_ + 1 < p_.size()) {
                literal = Text(p_.substr(i_, 2));  // a double-byte character is one
                i_ += 2;
            } else {
                literal = Text(1, static_cast<char>(c));
                ++i_;
            }
            const Quantifier q = quantifier();
            if (isGroup) {
                flush();
                // A group that must match adds its own runs, kept apart from the text around it; a
                // group with "?", "*" or a zero minimum adds none.
                if (!q.optional)
                    for (Text& run : groupRuns) runs.push_back(std::move(run));
            } else if (!literal.empty() && !q.present) {
                current += literal;
            } else {
                flush();
            }
        }
        flush();
        return runs;
    }

    std::vector<Text> group() {
        // The engine refuses deeper nesting too; here it would exhaust the stack.
        if (++depth_ > kMaxGroupDepth) return fail();
        // The guard lowers the depth on every return below, the fail() returns included.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        ++i_;  // "("
        bool counts = true;
        if (i_ < p_.size() && p_[i_] == '?') {
            const std::string_view rest = p_.substr(i_);
            if (rest.starts_with("?:")) {
                i_ += 2;
            } else if (rest.starts_with("?=") || rest.starts_with("?!") || rest.starts_with("?<=") ||
                       rest.starts_with("?<!")) {
                counts = false;  // looks without taking: nothing of it stands in the match
                i_ += rest[1] == '<' ? 3 : 2;
            } else if (rest.starts_with("?<") || rest.starts_with("?P<") || rest.starts_with("?'")) {
                // A named group, "(?<name>", "(?P<name>" or "(?'name'", has its name skipped; its
                // contents count like those of any group.
                const char close = rest[1] == '\'' ? '\'' : '>';
                const std::size_t end = p_.find(close, i_ + 2);
                if (end == std::string_view::npos) return fail();
                i_ = end + 1;
            } else if (rest.starts_with("?#")) {
                const std::size_t end = p_.find(')', i_);
                if (end == std::string_view::npos) return fail();
                i_ = end + 1;
                // A comment group stands for nothing in the match.
                return {};
            } else {
                // Option letters: "(?i)" sets them for what follows, "(?i:...)"
                // for a group. Extended syntax changes what a literal is.
                std::size_t j = i_ + 1;
                while (j < p_.size() && (isAsciiAlnum(static_cast<unsigned char>(p_[j])) || p_[j] == '-')) {
                    if (p_[j] == 'x') return fail();
                    ++j;
                }
                if (j >= p_.size() || (p_[j] != ')' && p_[j] != ':')) return fail();
                i_ = j + 1;
                // "(?i)" ends here as an empty group. "(?i:" goes on into its contents, whose text
                // stays required; layoutMark finds it ignoring case anyway.
                if (p_[j] == ')') return {};
            }
        }
        std::vector<Text> runs = alternation();
        if (i_ >= p_.size() || p_[i_] != ')') return fail();
        ++i_;
        return counts ? runs : std::vector<Text>();
    }

    void skipClass() {
        ++i_;  // "["
        if (i_ < p_.size() && p_[i_] == '^') ++i_;
        // In "[]a]" the first "]" is a member, not the end of the class.
        if (i_ < p_.size() && p_[i_] == ']') ++i_;  // a leading "]" is a member
        while (i_ < p_.size() && p_[i_] != ']') {
            // An escaped member and a double-byte member each take one byte more, so an escaped
            // "]" or a trail byte never ends the class.
            if (p_[i_] == '\\')
                ++i_;
            else if (static_cast<unsigned char>(p_[i_]) >= 0x81)
                ++i_;  // double-byte member
            ++i_;
        }
        // A class that never closes makes the whole pattern unreadable.
        if (i_ >= p_.size()) {
            fail();
            return;
        }
        ++i_;  // "]"
    }

    // The literal an escape stands for; empty for a class, an anchor or a
    // code this reader does not decode.
    Text escape() {
        ++i_;  // "\"
        if (i_ >= p_.size()) {
            fail();
            return {};
        }
        const unsigned char c = static_cast<unsigned char>(p_[i_]);
        if (c == 'Q') {
            // \Q...\E: literal up to \E; it stands as one run.
            const std::size_t start = i_ + 1;
            std::size_t end = p_.find("\\E", start);
            // Without "\E" the literal runs to the end of the pattern.
            if (end == std::string_view::npos) end = p_.size();
            i_ = std::min(end + 2, p_.size());
            return Text(p_.substr(start, end - start));
        }
        if (isAsciiAlnum(c)) {
            ++i_;
            // \x.., \d, \b and their kind: no fixed character here. Skip a
            // braced argument ("\x{41}", "\p{Han}") whole.
            if (i_ < p_.size() && p_[i_] == '{') {
                const std::size_t end = p_.find('}', i_);
                if (end == std::string_view::npos) {
                    fail();
                    return {};
                }
                i_ = end + 1;
            }
            // The empty literal ends the current run in sequence(): "a\dc" gives "a" and "c".
            return {};
        }
        if (c >= 0x81 && i_ + 1 < p_.size()) {
            Text character(p_.substr(i_, 2));
            i_ += 2;
            return character;
        }
        // Any other escaped character stands for itself, as "\." does for ".".
        ++i_;
        return Text(1, static_cast<char>(c));
    }

    struct Quantifier {
        bool present = false;
        bool optional = false;  // may match nothing
    };

    Quantifier quantifier() {
        Quantifier q;
        if (i_ >= p_.size()) return q;
        const char c = p_[i_];
        if (c == '?' || c == '*' || c == '+') {
            q = {true, c != '+'};
            ++i_;
        } else if (c == '{') {
            // "{n}", "{n,}", "{n,m}"; anything else is a literal "{".
            std::size_t j = i_ + 1;
            std::size_t digits = 0;
            unsigned minimum = 0;
            while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') {
                // The minimum is capped at 100000 so that a long digit string cannot overflow;
                // only whether it is zero matters here.
                minimum = std::min(minimum * 10 + static_cast<unsigned>(p_[j] - '0'), 100000u);
                ++j;
                ++digits;
            }
            // "{" without digits, as in "{x", is not a quantifier; the loop in sequence() then
            // skips it as a character with no fixed text.
            if (digits == 0) return q;
            if (j < p_.size() && p_[j] == ',') {
                ++j;
                while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') ++j;
            }
            if (j >= p_.size() || p_[j] != '}') return q;
            // "{0}" and "{0,3}" may match nothing, so a group before them adds no text.
            q = {true, minimum == 0};
            i_ = j + 1;
        } else {
            return q;
        }
        if (i_ < p_.size() && (p_[i_] == '?' || p_[i_] == '+')) ++i_;  // lazy or possessive
        return q;
    }

    std::vector<Text> fail() {
        failed_ = true;
        // Moving to the end stops every loop still running at every depth.
        i_ = p_.size();
        return {};
    }

    static constexpr int kMaxGroupDepth = 250;

    std::string_view p_;
    std::size_t i_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

}  // namespace

const char* challengeMarker(int httpStatus, std::string_view server, std::string_view body) {
    if (httpStatus != 403 && httpStatus != 429 && httpStatus != 503) return nullptr;
    const std::string_view head = body.substr(0, std::min(body.size(), kChallengeScanBytes));
    // The body's head is searched ignoring case; a status other than the three above gives no
    // marker, whatever the page holds.
    if (contains(head, "<title>Just a moment...</title>") || contains(head, "cf-chl") ||
        contains(head, "cf_chl_opt") || contains(head, "challenge-platform"))
        return "Cloudflare";
    if (contains(server, "ddos-guard") || contains(head, "ddos-guard")) return "DDoS-Guard";
    return nullptr;
}

DeclaredCharset declaredCharset(std::string_view contentType, std::string_view body) {
    // A charset in the header wins over any <meta> in the body.
    if (std::string name = charsetParameter(contentType); !name.empty())
        return {std::move(name), CharsetSource::Header};
    const std::string_view head = body.substr(0, std::min(body.size(), kCharsetScanBytes));
    int from = 1;
    while (true) {
        const int at = findTextIgnoreCase(head, "<meta", from);
        if (at == kNotFound) return {};
        const std::size_t start = static_cast<std::size_t>(at - 1);
        const std::size_t end = head.find('>', start);
        // The tag runs from "<meta" to the next ">"; without a ">" it takes the rest of the head,
        // and the search ends after it.
        const std::string_view tag =
            head.substr(start, end == std::string_view::npos ? head.size() - start : end - start);
        if (std::string name = charsetParameter(tag); !name.empty())
            return {std::move(name), CharsetSource::Meta};
        if (end == std::string_view::npos) return {};
        from = static_cast<int>(end) + 1;
    }
}

bool charsetFits(std::string_view charset, KeywordEncoding encoding) {
    static constexpr std::string_view kGbk[] = {"gbk", "gb2312", "gb18030", "cp936"};
    static constexpr std::string_view kUtf8[] = {"utf-8", "utf8"};
    // Names compare exactly; charsetParameter has already lowered their case. A GBK site accepts
    // its related names, and any other name, such as "iso-8859-1", does not fit either encoding.
    if (encoding == KeywordEncoding::Gbk) return std::ranges::find(kGbk, charset) != std::end(kGbk);
    return std::ranges::find(kUtf8, charset) != std::end(kUtf8);
}

Text longestFixedText(std::string_view pattern) {
    Text longest;
    for (Text& run : FixedTextReader(pattern).read())
        if (run.size() > longest.size()) longest = std::move(run);
    return longest;
}

LayoutMark layoutMark(std::string_view pattern, const std::optional<Text>& noResults) {
    // The no-results text is compared as the site engine compares it: exactly.
    if (noResults) return {*noResults, false};
    return {longestFixedText(pattern), true};
}

PreparedPageFacts preparedPageFacts(std::string_view preparedPage, const LayoutMark& mark) {
    PreparedPageFacts facts;
    facts.empty = preparedPage.empty();
    // An empty mark is never held, so when the pattern gives no text and no no-results text is
    // set, checkLayout decides instead.
    facts.holdsMark = !mark.text.empty() && (mark.ignoreCase ? contains(preparedPage, mark.text)
                                                             : findText(preparedPage, mark.text) != kNotFound);
    return facts;
}

LayoutCheck checkLayout(std::string_view preparedPage, std::size_t fetchedBytes, std::string_view pattern,
                        const std::optional<Text>& noResults) {
    return checkLayout(preparedPageFacts(preparedPage, layoutMark(pattern, noResults)), fetchedBytes, pattern,
                       noResults);
}

LayoutCheck checkLayout(const PreparedPageFacts& page, std::size_t fetchedBytes, std::string_view pattern,
                        const std::optional<Text>& noResults) {
    // An empty prepared page counts as a changed layout before anything else; the fetched size
    // tells an empty answer from one that preparation emptied.
    if (page.empty)
        return {true, fetchedBytes == 0 ? "empty page" : "nothing left of the page after its preparation"};
    if (page.holdsMark) return {};
    if (noResults) return {true, "neither a row nor " + quoteForDetail(*noResults) + " in the page"};
    // Found again here only for the detail; an empty result means nothing is known to be missing,
    // so the page is not called changed.
    const Text fixed = longestFixedText(pattern);
    if (fixed.empty()) return {};
    return {true, quoteForDetail(fixed) + " not in the page"};
}

std::string quoteForDetail(std::string_view text) {
    Text shown;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = gbkCharLength(text, pos);
        // Stops before a character that would pass the limit, so a double-byte character is never
        // split.
        if (shown.size() + length > kDetailQuoteBytes) break;
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (length == 1 && (c < 0x20 || c == 0x7F)) {
            // A run of control bytes, such as a line break and tabs, shows as one space.
            if (shown.empty() || shown.back() != ' ') shown += ' ';
        } else {
            shown.append(text.substr(pos, length));
        }
        pos += length;
    }
    // For 70 ASCII letters the quote holds the first 60 and ends in "...'" because bytes remain.
    return "'" + gbkToUtf8(shown) + (pos < text.size() ? "...'" : "'");
}

}  // namespace velmora
