/*
 * Keeps one compiled copy of each DJ pattern for the process in a mutex-guarded map, and turns
 * every match of a pattern into a vector of group texts. DjRegex::assign and findAllDjMatches both
 * go through djPattern, so they share that cache. DjRegex then calls collect on its held pointer
 * without locking, since a compiled pattern is const once made.
 */
#include "core/dj/dj_regex.h"

#include <map>
#include <mutex>

namespace velmora {

namespace {

std::vector<DjMatch> collect(const CompiledPattern& pattern, const Text& page) {
    std::vector<DjMatch> matches;
    for (PatternMatch& m : findAllMatches(pattern, page)) {
        DjMatch groups;
        groups.reserve(m.groupCount());
        // Group 0 is included, so index n of a DjMatch is capture group n.
        for (std::size_t g = 0; g < m.groupCount(); ++g) groups.push_back(m.group(static_cast<int>(g)));
        matches.push_back(std::move(groups));
    }
    return matches;
}

}  // namespace

std::shared_ptr<const CompiledPattern> djPattern(std::string_view pattern) {
    // The DJ pages use two fixed patterns; each is compiled the first time
    // it is asked for. A pattern that does not compile is not kept.
    static std::mutex mutex;
    // std::less<> lets find take the string_view directly, without building a Text key first.
    static std::map<Text, std::shared_ptr<const CompiledPattern>, std::less<>> compiled;
    std::lock_guard lock(mutex);
    // The lock also covers compiling, so two threads never compile the same pattern at once.
    if (auto it = compiled.find(pattern); it != compiled.end()) return it->second;
    std::shared_ptr<const CompiledPattern> fresh = CompiledPattern::compile(pattern);
    if (fresh) compiled.emplace(Text(pattern), fresh);
    return fresh;
}

std::vector<DjMatch> findAllDjMatches(std::string_view pattern, const Text& page) {
    std::shared_ptr<const CompiledPattern> compiled = djPattern(pattern);
    return compiled ? collect(*compiled, page) : std::vector<DjMatch>();
}

bool DjRegex::assign(std::string_view pattern) {
    pattern_ = djPattern(pattern);
    return pattern_ != nullptr;
}

std::vector<DjMatch> DjRegex::findAll(const Text& page) const {
    return pattern_ ? collect(*pattern_, page) : std::vector<DjMatch>();
}

}  // namespace velmora
