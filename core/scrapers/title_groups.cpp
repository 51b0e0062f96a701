/*
 * Builds the groups in one pass over the rows, looking each normalized key up in a map from key to
 * group index.
 */
#include "core/scrapers/title_groups.h"

#include <algorithm>
#include <unordered_map>

#include "core/text/codepage.h"
#include "core/text/title_key.h"

namespace velmora {

std::vector<TitleGroup> groupRowsByTitle(std::span<const ResultRow> rows) {
    std::vector<TitleGroup> groups;
    std::unordered_map<std::string, std::size_t> byKey;  // key -> index into groups
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows[i];
        std::string key = normalizedTitle(gbkToUtf8(row.title));
        std::size_t index = groups.size();
        // An empty key skips the map, so index stays at groups.size() and the row opens a new
        // group of its own.
        if (!key.empty()) {
            const auto [it, added] = byKey.try_emplace(key, groups.size());
            index = it->second;
        }
        if (index == groups.size()) groups.push_back(TitleGroup{std::move(key), row.title, {}, {}});
        TitleGroup& group = groups[index];
        group.rows.push_back(i);
        // A site found twice for one title adds its row but keeps a single label.
        if (std::find(group.sites.begin(), group.sites.end(), row.site) == group.sites.end())
            group.sites.push_back(row.site);
    }
    return groups;
}

}  // namespace velmora
