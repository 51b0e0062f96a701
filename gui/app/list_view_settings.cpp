#include "gui/app/list_view_settings.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings/host_settings.h"
#include "core/settings/settings_file.h"

namespace velmora {

namespace {

constexpr std::string_view kGroupedKey = "list.grouped-by-title";

std::string_view trimmed(std::string_view s) {
    const char* blanks = " \t\r";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string listViewSettingsPath() {
    const std::string folder = userConfigFolder();
    return folder.empty() ? std::string() : folder + "/view.conf";
}

bool readGroupedByTitle(const std::string& path) {
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bool grouped = false;
    std::string line;
    // Read as the site file is: the last line of a key wins.
    while (std::getline(in, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || trimmed(text.substr(0, eq)) != kGroupedKey) continue;
        std::string_view value = trimmed(text.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        grouped = value == "yes";
    }
    return grouped;
}

bool saveGroupedByTitle(const std::string& path, bool grouped, std::string* error) {
    return updateSettingsFile(path, {{std::string(kGroupedKey), std::string(grouped ? "yes" : "no")}}, error);
}

}  // namespace velmora
