// The compiled pattern against Boost.Regex alone: on the same pattern and
// page both give the same matches with the same groups (as places in the
// page), unless the engine gives up, in which case the matches found
// before that point still agree.
//
// The fixed-text scan differs from Boost in one documented way: the second
// byte of a GBK character (in the page or in the pattern) compares
// exactly, never folded. For a scanned pattern the reference is therefore
// Boost on a rewritten pattern and page that say the same thing: each
// letter that is such a second byte in the page is swapped for a stand-in
// byte found nowhere else, each pattern letter that may meet it also
// accepts its own stand-in, and the pattern's own second bytes are
// matched without folding. Where no second byte is a letter (nor a "." of
// the pattern), the difference cannot arise and the reference is Boost
// alone on the input as it is.
//
// Input: pattern, NUL, page. A byte 0x01 in the pattern stands for "(.*?)",
// so that the fuzzer reaches the site patterns' shape (text joined by lazy
// groups) that the scan walks without the engine.
#include <array>
#include <locale>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "core/scrapers/compiled_pattern.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

constexpr std::size_t kUnmatched = static_cast<std::size_t>(-1);
// Each group as (offset in the page, length); kUnmatched for a group that
// took no part.
using Groups = std::vector<std::pair<std::size_t, std::size_t>>;

struct EngineResult {
    bool compiled = false;
    int groupCount = 0;
    bool gaveUp = false;
    std::vector<Groups> matches;
};

// Every match as Boost finds it alone: Perl syntax, ASCII-only case folding.
EngineResult matchWithBoostAlone(const std::string& pattern, std::string_view page) {
    EngineResult result;
    boost::regex regex;
    try {
        regex.imbue(std::locale::classic());
        regex.assign(pattern, boost::regex::perl | boost::regex::icase);
    } catch (const std::exception&) {
        return result;
    }
    result.compiled = true;
    result.groupCount = static_cast<int>(regex.mark_count());
    try {
        boost::regex_iterator<const char*> it(page.data(), page.data() + page.size(), regex), end;
        for (; it != end; ++it) {
            Groups groups;
            for (std::size_t i = 0; i < it->size(); ++i)
                groups.emplace_back(
                    (*it)[i].matched ? static_cast<std::size_t>((*it)[i].first - page.data()) : kUnmatched,
                    static_cast<std::size_t>((*it)[i].length()));
            result.matches.push_back(std::move(groups));
        }
    } catch (const std::exception&) {
        result.gaveUp = true;
    }
    return result;
}

std::vector<Groups> matchWithCompiled(const CompiledPattern& compiled, std::string_view page) {
    std::vector<Groups> out;
    bool whole = compiled.forEachMatch(page, [&](const MatchGroups& m) {
        Groups groups;
        for (std::size_t i = 0; i < m.size(); ++i) {
            std::string_view g = m.group(static_cast<int>(i));
            // A group that took no part reads as an empty view that need
            // not point into the page.
            bool inPage = g.data() >= page.data() && g.data() + g.size() <= page.data() + page.size();
            require(inPage || g.empty(), "a group is a view of the page", compiled.source());
            groups.emplace_back(
                inPage && g.data() != nullptr ? static_cast<std::size_t>(g.data() - page.data()) : kUnmatched,
                g.size());
        }
        out.push_back(std::move(groups));
    });
    require(whole, "a search without a stop says it ran whole", compiled.source());
    return out;
}

std::string expandLazyGroups(std::string_view bytes) {
    std::string pattern;
    for (char c : bytes) {
        if (c == '\x01')
            pattern += "(.*?)";
        else
            pattern.push_back(c);
    }
    return pattern;
}

bool isAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Is byte `pos` the second byte of a double-byte character? Bytes below
// 0x80 always end a character, so the run of high bytes before `pos`
// pairs up from its start.
bool isSecondByte(std::string_view text, std::size_t pos) {
    std::size_t run = 0;
    while (pos > run && static_cast<unsigned char>(text[pos - run - 1]) >= 0x80) ++run;
    return run % 2 == 1;
}

// The reference for a scanned pattern: the pattern and page rewritten so
// that Boost compares second bytes exactly; nothing when the page uses so
// many bytes that no stand-ins are left (the input is then left out).
struct Rewritten {
    std::string pattern;
    std::string page;
    // False when no second byte is a letter or a "." of the pattern: then
    // the scan and Boost alone must agree on the input as it is.
    bool differenceCanArise = false;
};

std::optional<Rewritten> rewriteForExactSecondBytes(const std::string& pattern, std::string_view page) {
    // Stand-ins: bytes that are in neither text and mean nothing to Boost.
    std::array<bool, 256> used{};
    for (unsigned char c : pattern) used[c] = true;
    for (unsigned char c : page) used[c] = true;
    std::array<int, 256> standIn;
    standIn.fill(-1);
    int next = 0x80;
    Rewritten out{std::string(), std::string(page)};
    for (std::size_t i = 0; i < page.size(); ++i) {
        auto c = static_cast<unsigned char>(page[i]);
        if (!isAsciiLetter(c) || !isSecondByte(page, i)) continue;
        if (standIn[c] < 0) {
            while (next <= 0xFF && used[static_cast<std::size_t>(next)]) ++next;
            if (next > 0xFF) return std::nullopt;
            standIn[c] = next++;
        }
        out.page[i] = static_cast<char>(standIn[c]);
        out.differenceCanArise = true;
    }
    // A letter of the pattern: folded where it stands as a character, exact
    // as a second byte; either way it also takes its own stand-in.
    auto letter = [&](unsigned char c, bool exact) {
        std::string alternatives(1, static_cast<char>(c));
        if (standIn[c] >= 0) alternatives += std::string("|") + static_cast<char>(standIn[c]);
        return std::string(exact ? "(?-i:" : "(?:") + alternatives + ")";
    };
    constexpr std::string_view kLazyGroup = "(.*?)";
    for (std::size_t pos = 0; pos <= pattern.size();) {
        std::size_t group = pattern.find(kLazyGroup, pos);
        std::string_view piece = std::string_view(pattern).substr(
            pos, group == std::string::npos ? std::string::npos : group - pos);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            auto c = static_cast<unsigned char>(piece[i]);
            if (c >= 0x80 && i + 1 < piece.size()) {
                // A double-byte character: both bytes exactly, even a "."
                auto second = static_cast<unsigned char>(piece[++i]);
                out.differenceCanArise = out.differenceCanArise || isAsciiLetter(second) || second == '.';
                out.pattern.push_back(static_cast<char>(c));
                if (isAsciiLetter(second))
                    out.pattern += letter(second, true);
                else if (second == '.')
                    out.pattern += "\\.";
                else
                    out.pattern.push_back(static_cast<char>(second));
            } else if (isAsciiLetter(c)) {
                out.pattern += letter(c, false);
            } else {
                out.pattern.push_back(static_cast<char>(c));
            }
        }
        if (group == std::string::npos) break;
        out.pattern += kLazyGroup;
        pos = group + kLazyGroup.size();
    }
    return out;
}

// Boost bounds its own work before giving up at about (pattern states)^2
// times the page length, and that many steps under the sanitizers take
// longer than the per-input time-out. Inputs beyond this budget say
// nothing more about agreement, so they are left out.
constexpr std::size_t kWorkBudget = 6'000'000;
constexpr std::size_t kMaxPage = 2048;

bool withinBudget(const std::string& pattern, std::string_view page) {
    std::size_t states = pattern.size() + 1;
    return page.size() <= kMaxPage && states * states * (page.size() + 1) <= kWorkBudget;
}

void requireAgreement(const std::vector<Groups>& matched, const EngineResult& reference,
                      const std::string& pattern) {
    if (!reference.gaveUp) {
        require(matched == reference.matches, "the pattern finds what Boost finds", pattern);
        return;
    }
    // Boost gave up part-way: what both found agrees as far as both went.
    std::size_t common = std::min(matched.size(), reference.matches.size());
    for (std::size_t i = 0; i < common; ++i)
        require(matched[i] == reference.matches[i], "matches before the engine gave up agree", pattern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = velmora::fuzz::splitInput(data, size, 2);
    std::string pattern = expandLazyGroups(parts[0]);
    // Owned, so that even an empty page has a place that groups point at.
    const std::string page(parts[1]);
    if (!withinBudget(pattern, page)) return -1;  // -1: not kept in the corpus

    std::string refusal;
    std::shared_ptr<const CompiledPattern> compiled = CompiledPattern::compile(pattern, &refusal);
    // Comment groups are refused before Boost, which may never return on
    // them: Boost alone cannot be asked.
    if (!compiled && refusal.rfind("comment groups", 0) == 0) return -1;
    EngineResult alone = matchWithBoostAlone(pattern, page);
    require((compiled != nullptr) == alone.compiled, "a pattern compiles exactly when Boost takes it",
            pattern);
    if (!compiled) return 0;
    require(compiled->groupCount() == alone.groupCount, "the group count is Boost's", pattern);

    std::vector<Groups> matched = matchWithCompiled(*compiled, page);
    if (!compiled->scansFixedTexts()) {
        requireAgreement(matched, alone, pattern);
    } else {
        std::optional<Rewritten> rewritten = rewriteForExactSecondBytes(pattern, page);
        if (!rewritten) return 0;
        if (!rewritten->differenceCanArise) {
            requireAgreement(matched, alone, pattern);
        } else {
            EngineResult exact = matchWithBoostAlone(rewritten->pattern, rewritten->page);
            require(exact.compiled, "the rewritten pattern compiles", rewritten->pattern);
            requireAgreement(matched, exact, pattern);
        }
    }

    // A stop asked for before the search ends it at once, with nothing found.
    std::stop_source stopped;
    stopped.request_stop();
    std::size_t visits = 0;
    bool whole = compiled->forEachMatch(
        page, [&](const MatchGroups&) { ++visits; }, stopped.get_token());
    require(!whole && visits == 0, "a stopped search finds nothing and says so", pattern);
    return 0;
}
