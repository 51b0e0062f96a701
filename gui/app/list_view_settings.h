// How the user last left the result list, kept across starts in view.conf
// next to the site file: a file of the desktop program's own, since the
// site file is read strictly by both programs and refuses keys it does
// not know.
#pragma once

#include <string>

namespace velmora {

// $XDG_CONFIG_HOME/velmora/view.conf (or under ~/.config); empty when
// neither variable names a folder.
std::string listViewSettingsPath();

// Whether the list was last shown grouped by title. A missing or unreadable
// file, or one without the choice, reads as not grouped.
bool readGroupedByTitle(const std::string& path);

// Keeps the choice in `path`, written whole or not at all, the file's
// other lines left as they were. False with `error` saying why on failure.
bool saveGroupedByTitle(const std::string& path, bool grouped, std::string* error);

}  // namespace velmora
