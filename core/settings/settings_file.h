// Changing a few keys of the user's settings file (sites.conf) in place:
// what the user wrote around them, comments included, stays as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Sets each key of `keys` to its value in the "key = value" file at `path`
// (the value quoted as parseHostSettings expects), or with nothing removes
// it. A key's first line is replaced and its later ones (which would win
// over it) are dropped; a key not in the file yet is added at its end.
// Every other line stays byte for byte. The file and its folder are made
// when missing; the file is written whole or not at all, readable by its
// owner alone (it may hold a proxy password). A value or key holding a line
// break, a key that is not one word, or a file that cannot be read or
// written returns false with `error` saying why, the file left as it was.
bool updateSettingsFile(const std::string& path,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& keys,
                        std::string* error);

// The value of `key` in the "key = value" file at `path`, read as
// parseHostSettings reads a line (the last line of a key wins, an outer
// pair of double quotes is removed); nothing when the file or the key is
// missing or the file cannot be read.
std::optional<std::string> readSettingsValue(const std::string& path, std::string_view key);

}  // namespace velmora
