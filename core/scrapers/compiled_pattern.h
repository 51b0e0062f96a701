// A site or DJ pattern compiled once into an immutable object that any
// thread may match with at the same time.
//
// Matching follows the rules every scraper relies on: Perl syntax, ASCII
// letters compared without regard to case, "." matching every byte
// including line breaks, "(.*?)" lazy, matches taken left to right without
// overlap. A pattern made only of fixed texts and "(.*?)" groups is matched
// by a scan of its own (fixed texts found by vector compares, groups handed
// out as views of the page); any other pattern goes through Boost.Regex.
//
// Case folding keeps to GBK: a page byte that is the second byte of a
// double-byte character compares exactly even when it is a letter. (Boost
// folds such bytes too; only the scan keeps to this rule.)
#pragma once

#include <functional>
#include <span>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/regex.hpp>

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

class CompiledPattern {
public:
    // Compiles `pattern` (GBK bytes). Nothing when it does not compile;
    // `error` then says why.
    static std::shared_ptr<const CompiledPattern> compile(std::string_view pattern,
                                                          std::string* error = nullptr);
    ~CompiledPattern();
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    const Text& source() const { return source_; }
    // The numbered groups of the pattern (group 0 not counted).
    int groupCount() const { return groupCount_; }
    // True when the pattern is matched by the fixed-text scan, not Boost.
    bool scansFixedTexts() const { return chain_ != nullptr; }

    // Calls `visit` for every match in page order, as soon as it is found.
    // A stop requested through `stop` ends the search within a few MiB of
    // scanning; the result is then false. A page on which Boost gives up
    // part-way ends the search after the matches found before that point.
    bool forEachMatch(std::string_view page, const MatchVisitor& visit, std::stop_token stop = {}) const;

private:
    CompiledPattern() = default;

    Text source_;
    boost::regex regex_;
    int groupCount_ = 0;
    std::unique_ptr<const LazyChain> chain_;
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
