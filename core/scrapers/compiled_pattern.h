// A site or DJ pattern compiled once into an immutable object that any
// thread may match with at the same time.
//
// Matching follows the rules every scraper relies on: Perl syntax, ASCII
// letters compared without regard to case (never a byte >= 0x80), "."
// matching every byte including line breaks, "^" and "$" at line breaks
// (CR, LF, CRLF) as well as at the ends, "(.*?)" lazy, matches taken left
// to right without overlap. A pattern made only of fixed texts and "(.*?)"
// groups is matched by a scan of its own (fixed texts found by vector
// compares, groups handed out as views of the page); any other pattern goes
// through PCRE2 (JIT where the machine has it), within a match limit, a
// depth limit, a heap limit and a JIT stack limit.
//
// Case folding keeps to GBK in the scan: a letter that is the second byte
// of a double-byte character (one the code page maps, page or pattern)
// compares exactly. (PCRE2 folds such bytes too; only the scan keeps to
// this rule.)
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.h"

namespace velmora {

class LazyChain;

// The texts of one match as views of the page, valid while the visitor
// runs. Group 0 is the whole match; a group that took no part in the
// match, or that the pattern does not have, reads as the empty text.
class MatchGroups {
public:
    explicit MatchGroups(std::span<const std::string_view> groups) : groups_(groups) {}
    std::string_view group(int n) const {
        return n >= 0 && static_cast<std::size_t>(n) < groups_.size() ? groups_[static_cast<std::size_t>(n)]
                                                                      : std::string_view();
    }
    std::size_t size() const { return groups_.size(); }

private:
    std::span<const std::string_view> groups_;
};

using MatchVisitor = std::function<void(const MatchGroups&)>;

// A page made ready for matching while it is scanned (decoded, cleaned):
// each call readies some more of it and returns all of it that is ready,
// from its first byte. Ready bytes never change or move, so views of them
// stay valid; a view no longer than the one before means the page is whole.
using GrowingPage = std::function<std::string_view()>;

// How a search over a page ended. The matches visited before a stop or a
// limit stand either way.
enum class MatchEnd {
    Complete,       // the whole page was searched
    Stopped,        // a stop was requested
    MatchLimit,     // one match attempt took more steps than the match limit
    DepthLimit,     // the backtracking went deeper than the depth limit
    HeapLimit,      // the backtracking needed more memory than the heap limit
    JitStackLimit,  // the compiled matcher ran out of its stack
    EngineError,    // the engine failed otherwise (out of memory)
    TimeLimit,      // the search ran past its deadline
};

// When a search must end however far it got: attempt after attempt of a
// hostile pattern, each within the match limit, could go on for days.
using MatchClock = std::chrono::steady_clock;
using MatchDeadline = MatchClock::time_point;

// True for the ends that a limit of the engine caused.
bool reachedPatternLimit(MatchEnd end);
// What a user is told about `end`, e.g. "pattern reached the match limit",
// "deadline"; empty for Complete and Stopped.
const char* patternLimitDetail(MatchEnd end);

// Which matcher a pattern may use.
enum class PatternEngine {
    Auto,   // the fixed-text scan where the pattern allows it, else PCRE2
    Pcre2,  // PCRE2 always (comparisons with the scan)
};

class CompiledPattern {
public:
    // Compiles `pattern` (GBK bytes). Nothing when it does not compile;
    // `error` then says why.
    static std::shared_ptr<const CompiledPattern> compile(std::string_view pattern,
                                                          std::string* error = nullptr,
                                                          PatternEngine engine = PatternEngine::Auto);
    ~CompiledPattern();
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    const Text& source() const { return source_; }
    // The numbered groups of the pattern (group 0 not counted).
    int groupCount() const { return groupCount_; }
    // True when the pattern is matched by the fixed-text scan, not PCRE2.
    bool scansFixedTexts() const { return chain_ != nullptr; }

    // Calls `visit` for every match in page order, as soon as it is found,
    // and says how the search ended. A stop requested through `stop` ends
    // the search within a few MiB of scanning, or on PCRE2 within one match
    // attempt (which the match limit bounds to some 40 ms); a limit of the
    // engine ends it after the matches found before, and so does
    // `deadline` (looked at within one attempt on PCRE2; the scan, one
    // pass over the page, needs none).
    MatchEnd forEachMatch(std::string_view page, const MatchVisitor& visit, std::stop_token stop = {},
                          MatchDeadline deadline = MatchDeadline::max()) const;
    // The same over a page readied as the search goes: the scan asks for
    // more only when it has looked at every ready byte; PCRE2 readies the
    // whole page first.
    MatchEnd forEachMatch(const GrowingPage& page, const MatchVisitor& visit, std::stop_token stop = {},
                          MatchDeadline deadline = MatchDeadline::max()) const;

private:
    friend class PatternStream;
    struct Engine;
    CompiledPattern();

    Text source_;
    int groupCount_ = 0;
    std::unique_ptr<const Engine> engine_;
    std::unique_ptr<const LazyChain> chain_;
};

// A search over a page handed over a piece at a time as it arrives. The
// fixed-text scan visits each match as soon as it stands whole and needs
// only the bytes from the match in progress on; PCRE2 needs the page
// whole and searches it when it has ended. The matches are those of
// forEachMatch over the whole page.
class PatternStream {
public:
    PatternStream(std::shared_ptr<const CompiledPattern> pattern, MatchVisitor visit, std::stop_token stop = {},
                  MatchDeadline deadline = MatchDeadline::max());
    ~PatternStream();
    PatternStream(const PatternStream&) = delete;
    PatternStream& operator=(const PatternStream&) = delete;

    // `page` is every byte kept so far: those of the call before (less
    // the ones dropped since) and more after them.
    void more(std::string_view page);
    // The page has ended with the bytes kept in `page`: the rest of the
    // search, and how it ended.
    MatchEnd end(std::string_view page);
    // The first byte of `page` the search still needs; the caller may drop
    // those before it and then says so with dropped().
    std::size_t needed() const;
    void dropped(std::size_t bytes);

private:
    std::shared_ptr<const CompiledPattern> pattern_;
    MatchVisitor visit_;
    std::stop_token stop_;
    MatchDeadline deadline_;
    struct Scan;
    std::unique_ptr<Scan> scan_;  // the fixed-text scan's progress; none for PCRE2
};

// One match with its group texts copied out: for callers that keep
// matches (the DJ lists, tests).
class PatternMatch {
public:
    explicit PatternMatch(std::vector<Text> groups) : groups_(std::move(groups)) {}
    Text group(int n) const;
    std::size_t groupCount() const { return groups_.size(); }

private:
    std::vector<Text> groups_;
};

std::vector<PatternMatch> findAllMatches(const CompiledPattern& pattern, std::string_view page);

}  // namespace velmora
