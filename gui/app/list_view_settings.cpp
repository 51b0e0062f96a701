/*
 * Reads and writes the list view's grouped-by-title flag in view.conf under the user's
 * configuration folder.
 */
#include "gui/app/list_view_settings.h"

#include <string_view>

#include "core/settings/host_settings.h"
#include "core/settings/settings_file.h"

namespace velmora {

namespace {

constexpr std::string_view kGroupedKey = "list.grouped-by-title";

}  // namespace

std::string listViewSettingsPath() {
    const std::string folder = userConfigFolder();
    // An empty path when there is no configuration folder.
    return folder.empty() ? std::string() : folder + "/view.conf";
}

bool readGroupedByTitle(const std::string& path) {
    // Anything but "yes", a missing value included, reads as not grouped.
    return readSettingsValue(path, kGroupedKey) == "yes";
}

bool saveGroupedByTitle(const std::string& path, bool grouped, std::string* error) {
    // Stores "yes" or "no"; failure shows in the return value and error.
    return updateSettingsFile(path, {{std::string(kGroupedKey), std::string(grouped ? "yes" : "no")}}, error);
}

}  // namespace velmora
