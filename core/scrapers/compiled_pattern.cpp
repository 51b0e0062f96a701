#include "core/scrapers/compiled_pattern.h"

#include <locale>

#include "core/scrapers/lazy_chain.h"

namespace velmora {

namespace {

constexpr boost::regex::flag_type kSyntax = boost::regex::perl | boost::regex::icase;

// Boost for every pattern the scan does not take. The search cannot be
// interrupted inside one match attempt, so the stop is looked at between
// matches.
bool forEachEngineMatch(const boost::regex& regex, std::string_view page, const MatchVisitor& visit,
                        const std::stop_token& stop) {
    std::vector<std::string_view> groups;
    try {
        boost::regex_iterator<const char*> it(page.data(), page.data() + page.size(), regex);
        for (boost::regex_iterator<const char*> end; it != end; ++it) {
            if (stop.stop_requested()) return false;
            const auto& m = *it;
            groups.assign(m.size(), std::string_view());
            for (std::size_t g = 0; g < m.size(); ++g)
                if (m[g].matched)
                    groups[g] = std::string_view(m[g].first, static_cast<std::size_t>(m[g].second - m[g].first));
            visit(MatchGroups(groups));
        }
    } catch (const std::runtime_error&) {
        // The engine gave up (its complexity or memory limit): the matches
        // found before stand.
    }
    return !stop.stop_requested();
}

// Whether `pattern` holds a comment group "(?#...)" outside a character
// class. Boost.Regex 1.74 never returns from compiling a possessive
// repeat followed by a comment and more pattern ("a++(?#)b"), and a site
// pattern has no use for comments, so they are refused before Boost sees
// them.
bool hasCommentGroup(std::string_view pattern) {
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;  // an escaped byte is itself, never the start of a group
        } else if (inClass) {
            if (c == ']') inClass = false;
        } else if (c == '[') {
            inClass = true;
            // A "]" first in the class is one of its members.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
        } else if (pattern.substr(i, 3) == "(?#") {
            return true;
        }
    }
    return false;
}

}  // namespace

CompiledPattern::~CompiledPattern() = default;

std::shared_ptr<const CompiledPattern> CompiledPattern::compile(std::string_view pattern, std::string* error) {
    if (hasCommentGroup(pattern)) {
        if (error) *error = "comment groups (?#...) are not accepted in a pattern";
        return nullptr;
    }
    std::shared_ptr<CompiledPattern> compiled(new CompiledPattern());
    try {
        // The classic locale folds ASCII letters only; GBK bytes are never
        // folded, whatever locale the program runs in.
        compiled->regex_.imbue(std::locale::classic());
        compiled->regex_.assign(pattern.data(), pattern.data() + pattern.size(), kSyntax);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    compiled->source_ = Text(pattern);
    compiled->groupCount_ = static_cast<int>(compiled->regex_.mark_count());
    compiled->chain_ = LazyChain::of(pattern);
    return compiled;
}

bool CompiledPattern::forEachMatch(std::string_view page, const MatchVisitor& visit, std::stop_token stop) const {
    if (chain_) return chain_->forEachMatch(page, visit, stop);
    return forEachEngineMatch(regex_, page, visit, stop);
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
