#include "core/scrapers/compiled_pattern.h"

#include <algorithm>
#include <cstdint>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/scrapers/lazy_chain.h"

namespace velmora {

namespace {

// Boost's perl syntax as the patterns were written for it: caseless, "."
// takes line breaks, "^"/"$" at every line (its default "m"). Byte
// patterns only: a "(*UTF)" in a user pattern must not turn GBK pages into
// invalid UTF-8. The built-in tables are the C locale's, so only ASCII
// letters fold.
constexpr std::uint32_t kCompileOptions =
    PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_MULTILINE | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;

// Steps one match attempt may take: PCRE2's own default, about 40 ms of
// JIT work. The JIT (as the interpreter) counts them per start position,
// so a long page of cheap failed attempts never adds up to it.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// The interpreter's limits (the JIT keeps to its stack instead): nesting
// of backtracking frames, and their memory in KiB.
constexpr std::uint32_t kDepthLimit = 1'000'000;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

// The callout the stop is looked at in: put where every match attempt
// passes it (after the pattern's leading literal text, see watchedPattern),
// so that a stop takes effect within one attempt, which the match limit
// bounds. Its price: the JIT code of a pattern with a callout runs about
// 1 ms per MiB slower on the longer site patterns (bench/scrapers), paid
// on user patterns only; cheaper ways (windows of start positions, each
// call's own budget) leave a hostile page's slow attempts unstoppable.
constexpr std::uint32_t kAttemptCallout = 255;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

std::string errorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

CodePtr compileCode(std::string_view pattern, std::string* error) {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
        pcre2_compile_context_create(nullptr));
    if (!context) {
        if (error) *error = "out of memory";
        return nullptr;
    }
    // CR, LF and CRLF end a line, as for Boost (which also takes a form
    // feed); never NEL 0x85, a GBK lead byte.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    int code = 0;
    PCRE2_SIZE offset = 0;
    CodePtr compiled(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   kCompileOptions, &code, &offset, context.get()));
    if (!compiled && error) *error = errorText(code) + " at offset " + std::to_string(offset);
    return compiled;
}

std::uint32_t captureCount(const pcre2_code* code) {
    std::uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

// Where the start-of-pattern settings "(*LIMIT_MATCH=9)", "(*NO_JIT)"...
// end: they must stay first.
std::size_t leadingSettingsEnd(std::string_view pattern) {
    std::size_t pos = 0;
    while (pattern.substr(pos, 2) == "(*") {
        std::size_t close = pattern.find(')', pos + 2);
        if (close == std::string_view::npos || close == pos + 2) break;
        std::string_view name = pattern.substr(pos + 2, close - pos - 2);
        if (!std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '=';
            }))
            break;
        pos = close + 1;
    }
    return pos;
}

// `pattern` with the attempt callout where every match attempt passes it.
// A callout first in the pattern costs PCRE2's JIT its vector search for
// the leading text (up to twice the time on the site patterns), so it goes
// after the leading run of plain literal bytes, which that search still
// finds: "<dt><a href=(?C255)...". That place is on every path only
// without an alternation; a pattern with a "|" anywhere, or without
// leading text, gets the callout first and stays whole in a group of its
// own.
std::string watchedPattern(std::string_view pattern) {
    const std::string callout = "(?C" + std::to_string(kAttemptCallout) + ")";
    const std::size_t settingsEnd = leadingSettingsEnd(pattern);
    constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
    std::size_t textEnd = pattern.find_first_of(kSpecial, settingsEnd);
    if (textEnd == std::string_view::npos) textEnd = pattern.size();
    // A quantifier after the text takes its last byte.
    if (textEnd > settingsEnd && textEnd < pattern.size() &&
        std::string_view("?*+{").find(pattern[textEnd]) != std::string_view::npos)
        --textEnd;
    const std::string head(pattern.substr(0, settingsEnd));
    if (textEnd > settingsEnd && pattern.find('|') == std::string_view::npos)
        return std::string(pattern.substr(0, textEnd)) + callout + std::string(pattern.substr(textEnd));
    return head + callout + "(?:" + std::string(pattern.substr(settingsEnd)) + ")";
}

// What the attempt callout looks at: the stop, and the clock now and then
// (an attempt can be a fraction of a microsecond; a clock read is not).
struct AttemptWatch {
    const std::stop_token& stop;
    MatchDeadline deadline;
    std::uint32_t calls = 0;

    bool over() {
        if (stop.stop_requested()) return true;
        return deadline != MatchDeadline::max() && ++calls % 64 == 0 && MatchClock::now() >= deadline;
    }
};

int onCallout(pcre2_callout_block* block, void* data) {
    if (block->callout_number != kAttemptCallout || block->callout_string != nullptr) return 0;
    return static_cast<AttemptWatch*>(data)->over() ? PCRE2_ERROR_CALLOUT : 0;
}

MatchEnd endOfError(int rc) {
    switch (rc) {
        case PCRE2_ERROR_MATCHLIMIT:
            return MatchEnd::MatchLimit;
        case PCRE2_ERROR_DEPTHLIMIT:
            return MatchEnd::DepthLimit;
        case PCRE2_ERROR_HEAPLIMIT:
            return MatchEnd::HeapLimit;
        case PCRE2_ERROR_JIT_STACKLIMIT:
            return MatchEnd::JitStackLimit;
        default:
            return MatchEnd::EngineError;
    }
}

}  // namespace

struct CompiledPattern::Engine {
    CodePtr code;
    std::size_t groupSlots = 1;  // group 0 and the numbered groups
    // The code holds the attempt callout: the stop is looked at in every
    // attempt, not only between matches.
    bool watchesAttempts = false;

    MatchEnd forEachMatch(std::string_view page, const MatchVisitor& visit, const std::stop_token& stop,
                          MatchDeadline deadline) const;
};

MatchEnd CompiledPattern::Engine::forEachMatch(std::string_view page, const MatchVisitor& visit,
                                               const std::stop_token& stop, MatchDeadline deadline) const {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack(
        pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (!data || !context || !jitStack) return MatchEnd::EngineError;
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKib);
    pcre2_jit_stack_assign(context.get(), nullptr, jitStack.get());
    AttemptWatch watch{stop, deadline};
    if (watchesAttempts) pcre2_set_callout(context.get(), onCallout, &watch);
    const auto pastDeadline = [&] {
        return deadline != MatchDeadline::max() && MatchClock::now() >= deadline;
    };

    // An empty view may have no data at all, which PCRE2 refuses.
    static constexpr char kEmpty[1] = "";
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(page.data() ? page.data() : kEmpty);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::vector<std::string_view> groups;
    PCRE2_SIZE from = 0;
    std::uint32_t options = 0;
    while (from <= page.size()) {
        if (stop.stop_requested()) return MatchEnd::Stopped;
        if (pastDeadline()) return MatchEnd::TimeLimit;
        int rc = pcre2_match(code.get(), subject, page.size(), from, options, data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH) return MatchEnd::Complete;
        if (rc == PCRE2_ERROR_CALLOUT && stop.stop_requested()) return MatchEnd::Stopped;
        if (rc == PCRE2_ERROR_CALLOUT && pastDeadline()) return MatchEnd::TimeLimit;
        if (rc < 0) return endOfError(rc);
        // Every group of the pattern, as Boost gave them; those after the
        // last one that took part are not in `rc`.
        groups.assign(groupSlots, std::string_view());
        for (std::size_t g = 0; g < static_cast<std::size_t>(rc) && g < groupSlots; ++g)
            if (ovector[2 * g] != PCRE2_UNSET && ovector[2 * g + 1] >= ovector[2 * g])
                groups[g] = page.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
        visit(MatchGroups(groups));
        // As Boost's iterator: after an empty match the next one starts at
        // the same place but may not be empty there.
        options = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART : 0;
        from = std::max(ovector[1], from);
    }
    return stop.stop_requested() ? MatchEnd::Stopped : MatchEnd::Complete;
}

bool reachedPatternLimit(MatchEnd end) {
    return end != MatchEnd::Complete && end != MatchEnd::Stopped;
}

const char* patternLimitDetail(MatchEnd end) {
    switch (end) {
        case MatchEnd::Complete:
        case MatchEnd::Stopped:
            return "";
        case MatchEnd::MatchLimit:
            return "pattern reached the match limit";
        case MatchEnd::DepthLimit:
            return "pattern reached the depth limit";
        case MatchEnd::HeapLimit:
            return "pattern reached the heap limit";
        case MatchEnd::JitStackLimit:
            return "pattern reached the JIT stack limit";
        case MatchEnd::EngineError:
            return "pattern matching failed (out of memory)";
        case MatchEnd::TimeLimit:
            return "deadline";
    }
    return "";
}

CompiledPattern::CompiledPattern() = default;
CompiledPattern::~CompiledPattern() = default;

std::shared_ptr<const CompiledPattern> CompiledPattern::compile(std::string_view pattern, std::string* error,
                                                                PatternEngine engine) {
    CodePtr plain = compileCode(pattern, error);
    if (!plain) return nullptr;
    std::shared_ptr<CompiledPattern> compiled(new CompiledPattern());
    compiled->source_ = Text(pattern);
    compiled->groupCount_ = static_cast<int>(captureCount(plain.get()));
    if (engine == PatternEngine::Auto) compiled->chain_ = LazyChain::of(pattern);
    if (compiled->chain_) return compiled;

    auto matcher = std::make_unique<Engine>();
    matcher->groupSlots = static_cast<std::size_t>(compiled->groupCount_) + 1;
    // The pattern as written is compiled first: its errors name places in
    // the user's text. One that does not survive the callout (an unclosed
    // "\Q", a "#" comment in extended mode) is matched as written, its
    // stop looked at between matches only.
    CodePtr watched = compileCode(watchedPattern(pattern), nullptr);
    if (watched && captureCount(watched.get()) == captureCount(plain.get())) {
        matcher->code = std::move(watched);
        matcher->watchesAttempts = true;
    } else {
        matcher->code = std::move(plain);
    }
    // Without JIT support (or for "(*NO_JIT)") the interpreter matches.
    pcre2_jit_compile(matcher->code.get(), PCRE2_JIT_COMPLETE);
    compiled->engine_ = std::move(matcher);
    return compiled;
}

MatchEnd CompiledPattern::forEachMatch(std::string_view page, const MatchVisitor& visit, std::stop_token stop,
                                       MatchDeadline deadline) const {
    // The scan is one pass over the page: it needs no deadline.
    if (chain_) return chain_->forEachMatch(page, visit, stop);
    return engine_->forEachMatch(page, visit, stop, deadline);
}

MatchEnd CompiledPattern::forEachMatch(const GrowingPage& page, const MatchVisitor& visit, std::stop_token stop,
                                       MatchDeadline deadline) const {
    if (chain_) return chain_->forEachMatch(page, visit, stop);
    std::string_view whole = page();
    for (std::string_view more = page(); more.size() > whole.size(); more = page()) {
        if (stop.stop_requested()) return MatchEnd::Stopped;
        whole = more;
    }
    return engine_->forEachMatch(whole, visit, stop, deadline);
}

struct PatternStream::Scan {
    LazyChain::Progress progress;
    bool going = true;  // more bytes may still give a match
};

PatternStream::PatternStream(std::shared_ptr<const CompiledPattern> pattern, MatchVisitor visit,
                             std::stop_token stop, MatchDeadline deadline)
    : pattern_(std::move(pattern)), visit_(std::move(visit)), stop_(std::move(stop)), deadline_(deadline) {
    if (pattern_->chain_) scan_ = std::make_unique<Scan>();
}

PatternStream::~PatternStream() = default;

void PatternStream::more(std::string_view page) {
    if (scan_ && scan_->going) scan_->going = pattern_->chain_->resume(scan_->progress, page, false, visit_, stop_);
}

MatchEnd PatternStream::end(std::string_view page) {
    if (!scan_) return pattern_->engine_->forEachMatch(page, visit_, stop_, deadline_);
    if (scan_->going) scan_->going = pattern_->chain_->resume(scan_->progress, page, true, visit_, stop_);
    return stop_.stop_requested() ? MatchEnd::Stopped : MatchEnd::Complete;
}

std::size_t PatternStream::needed() const {
    return scan_ ? LazyChain::needed(scan_->progress) : 0;
}

void PatternStream::dropped(std::size_t bytes) {
    if (scan_) LazyChain::dropped(scan_->progress, bytes);
}

Text PatternMatch::group(int n) const {
    if (n < 0 || static_cast<std::size_t>(n) >= groups_.size()) return {};
    return groups_[static_cast<std::size_t>(n)];
}

std::vector<PatternMatch> findAllMatches(const CompiledPattern& pattern, std::string_view page) {
    std::vector<PatternMatch> matches;
    pattern.forEachMatch(page, [&](const MatchGroups& m) {
        std::vector<Text> groups;
        groups.reserve(m.size());
        for (std::size_t g = 0; g < m.size(); ++g) groups.emplace_back(m.group(static_cast<int>(g)));
        matches.emplace_back(std::move(groups));
    });
    return matches;
}

}  // namespace velmora
