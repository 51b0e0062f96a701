// The compiled pattern against PCRE2 alone: on the same pattern and page
// both give the same matches with the same groups (as places in the page),
// unless the engine stops at a limit, in which case the matches found
// before that point still agree.
//
// The fixed-text scan differs from PCRE2 in one documented way: a letter
// that is the second byte of a GBK character (in the page or in the
// pattern, paired as code page 936 pairs bytes) compares exactly, never
// folded. For a scanned pattern the reference is therefore PCRE2 on a
// rewritten pattern and page that say the same thing: each letter that is
// such a second byte in the page is swapped for a stand-in byte found
// nowhere else, each pattern letter that may meet it also accepts its own
// stand-in, and the pattern's own second bytes are matched without
// folding. Where no second byte is a letter, the difference cannot arise
// and the reference is PCRE2 alone on the input as it is.
//
// Input: pattern, NUL, page. A byte 0x01 in the pattern stands for "(.*?)",
// so that the fuzzer reaches the site patterns' shape (text joined by lazy
// groups) that the scan walks without the engine.
#include <array>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/scrapers/compiled_pattern.h"
#include "core/text/codepage.h"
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

// Every match as PCRE2 finds it alone, with the options the program
// compiles with, each search starting where the previous match ended (and
// not empty there again after an empty match).
EngineResult matchWithPcre2Alone(const std::string& pattern, std::string_view page) {
    EngineResult result;
    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_MULTILINE | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP,
                      &error, &offset, compileContext);
    pcre2_compile_context_free(compileContext);
    if (!code) return result;
    result.compiled = true;
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    result.groupCount = static_cast<int>(captures);
    // JIT and a lower match limit than the program's: the interpreter's
    // backtracking over many lazy groups under the sanitizers outlasts the
    // per-input time-out, and a reference that gives up earlier is still
    // compared as far as it went.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, 1'000'000);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    PCRE2_SIZE from = 0;
    std::uint32_t options = 0;
    while (from <= page.size()) {
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), from, options,
                             data, context);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            result.gaveUp = true;
            break;
        }
        Groups groups;
        for (std::uint32_t g = 0; g <= captures; ++g) {
            bool set = g < static_cast<std::uint32_t>(rc) && ovector[2 * g] != PCRE2_UNSET;
            groups.emplace_back(set ? ovector[2 * g] : kUnmatched,
                                set ? ovector[2 * g + 1] - ovector[2 * g] : 0);
        }
        result.matches.push_back(std::move(groups));
        options = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART : 0;
        from = ovector[1];
    }
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_code_free(code);
    return result;
}

std::vector<Groups> matchWithCompiled(const CompiledPattern& compiled, std::string_view page, bool* limited) {
    std::vector<Groups> out;
    MatchEnd end = compiled.forEachMatch(page, [&](const MatchGroups& m) {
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
    require(end != MatchEnd::Stopped, "a search without a stop never says it was stopped", compiled.source());
    require(end == MatchEnd::Complete || !compiled.scansFixedTexts(), "the scan always runs whole",
            compiled.source());
    *limited = reachedPatternLimit(end);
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
// pairs up from its start, as the code page pairs bytes.
bool isSecondByte(std::string_view text, std::size_t pos) {
    std::size_t at = pos;
    while (at > 0 && static_cast<unsigned char>(text[at - 1]) >= 0x80) --at;
    while (at < pos) at += gbkConvertedCharLength(text, at);
    return at > pos;
}

// The reference for a scanned pattern: the pattern and page rewritten so
// that PCRE2 compares second bytes exactly; nothing when the page uses so
// many bytes that no stand-ins are left (the input is then left out).
struct Rewritten {
    std::string pattern;
    std::string page;
    // False when no second byte is a letter: then the scan and PCRE2 alone
    // must agree on the input as it is.
    bool differenceCanArise = false;
};

std::optional<Rewritten> rewriteForExactSecondBytes(const std::string& pattern, std::string_view page) {
    // Stand-ins: bytes that are in neither text and mean nothing to PCRE2.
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
            if (gbkConvertedCharLength(piece, i) == 2) {
                // A double-byte character: both bytes exactly. (A scanned
                // pattern holds no metacharacter, so the second byte is
                // plain text.)
                auto second = static_cast<unsigned char>(piece[++i]);
                out.differenceCanArise = out.differenceCanArise || isAsciiLetter(second);
                out.pattern.push_back(static_cast<char>(c));
                if (isAsciiLetter(second))
                    out.pattern += letter(second, true);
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

// Backtracking up to the match limit under the sanitizers takes longer
// than the per-input time-out; inputs beyond this budget say nothing more
// about agreement, so they are left out.
constexpr std::size_t kWorkBudget = 6'000'000;
constexpr std::size_t kMaxPage = 2048;

bool withinBudget(const std::string& pattern, std::string_view page) {
    std::size_t states = pattern.size() + 1;
    return page.size() <= kMaxPage && states * states * (page.size() + 1) <= kWorkBudget;
}

void requireAgreement(const std::vector<Groups>& matched, bool limited, const EngineResult& reference,
                      const std::string& pattern) {
    if (!reference.gaveUp && !limited) {
        require(matched == reference.matches, "the pattern finds what PCRE2 finds", pattern);
        return;
    }
    // A limit ended one search part-way: what both found agrees as far as
    // both went.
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

    std::shared_ptr<const CompiledPattern> compiled = CompiledPattern::compile(pattern);
    EngineResult alone = matchWithPcre2Alone(pattern, page);
    require((compiled != nullptr) == alone.compiled, "a pattern compiles exactly when PCRE2 takes it",
            pattern);
    if (!compiled) return 0;
    require(compiled->groupCount() == alone.groupCount, "the group count is PCRE2's", pattern);

    bool limited = false;
    std::vector<Groups> matched = matchWithCompiled(*compiled, page, &limited);
    if (!compiled->scansFixedTexts()) {
        requireAgreement(matched, limited, alone, pattern);
    } else {
        std::optional<Rewritten> rewritten = rewriteForExactSecondBytes(pattern, page);
        if (!rewritten) return 0;
        if (!rewritten->differenceCanArise) {
            requireAgreement(matched, false, alone, pattern);
        } else {
            EngineResult exact = matchWithPcre2Alone(rewritten->pattern, rewritten->page);
            require(exact.compiled, "the rewritten pattern compiles", rewritten->pattern);
            requireAgreement(matched, false, exact, pattern);
        }
        // The engine path of the same pattern keeps to PCRE2 alone.
        auto engine = CompiledPattern::compile(pattern, nullptr, PatternEngine::Pcre2);
        require(engine != nullptr && !engine->scansFixedTexts(), "a scanned pattern can be forced onto PCRE2",
                pattern);
        bool engineLimited = false;
        requireAgreement(matchWithCompiled(*engine, page, &engineLimited), engineLimited, alone, pattern);
    }

    // A stop asked for before the search ends it at once, with nothing found.
    std::stop_source stopped;
    stopped.request_stop();
    std::size_t visits = 0;
    MatchEnd end = compiled->forEachMatch(
        page, [&](const MatchGroups&) { ++visits; }, stopped.get_token());
    require(end == MatchEnd::Stopped && visits == 0, "a stopped search finds nothing and says so", pattern);
    return 0;
}
