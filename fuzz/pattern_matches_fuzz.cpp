// The matcher against Boost.Regex alone: on the same pattern and page both
// give the same matches with the same groups, unless the engine gives up,
// in which case the matches found before that point still agree.
//
// Input: pattern, NUL, page. A byte 0x01 in the pattern stands for "(.*?)",
// so that the fuzzer reaches the site patterns' shape (text joined by lazy
// groups) that the matcher walks without the engine.
#include <locale>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "core/scrapers/pattern_matches.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

using Groups = std::vector<std::string>;

struct EngineResult {
    bool compiled = false;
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
    try {
        boost::regex_iterator<const char*> it(page.data(), page.data() + page.size(), regex), end;
        for (; it != end; ++it) {
            Groups groups;
            for (std::size_t i = 0; i < it->size(); ++i)
                groups.push_back((*it)[i].matched ? (*it)[i].str() : std::string());
            result.matches.push_back(std::move(groups));
        }
    } catch (const std::exception&) {
        result.gaveUp = true;
    }
    return result;
}

std::vector<Groups> matchWithMatcher(const std::string& pattern, std::string_view page) {
    boost::regex holder;
    std::vector<Groups> out;
    for (const PatternMatch& m : findAllMatches(holder, pattern, page)) {
        Groups groups;
        for (std::size_t i = 0; i < m.groupCount(); ++i) groups.push_back(m.group(static_cast<int>(i)));
        out.push_back(std::move(groups));
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = velmora::fuzz::splitInput(data, size, 2);
    std::string pattern = expandLazyGroups(parts[0]);
    std::string_view page = parts[1];
    if (!withinBudget(pattern, page)) return -1;  // -1: not kept in the corpus

    EngineResult alone = matchWithBoostAlone(pattern, page);
    std::vector<Groups> matched = matchWithMatcher(pattern, page);
    if (!alone.compiled) {
        require(matched.empty(), "a pattern that does not compile matches nothing", pattern);
        return 0;
    }
    if (!alone.gaveUp) {
        require(matched == alone.matches, "the matcher finds what Boost finds", pattern);
        return 0;
    }
    // Boost gave up part-way: what both found agrees as far as both went.
    std::size_t common = std::min(matched.size(), alone.matches.size());
    for (std::size_t i = 0; i < common; ++i)
        require(matched[i] == alone.matches[i], "matches before the engine gave up agree", pattern);
    return 0;
}
