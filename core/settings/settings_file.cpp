/*
 * Rewrites a "key = value" settings file in place and reads single values back from it.
 * updateSettingsFile checks the keys and values first. It then reads the current text through
 * readExisting, where a missing file reads as empty. Each line is copied unless keyOf says it sets
 * a requested key: the first such line is replaced and later ones are dropped. Keys never met are
 * appended at the end, and the whole text goes to writeFileAtomically. readSettingsValue uses the
 * same keyOf, so both functions agree on which lines set a key.
 */
#include "core/settings/settings_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/io/atomic_file.h"
#include "core/settings/host_settings.h"

namespace velmora {

namespace {

// Stores the reason only when `error` is non-null and always returns false, so callers can write
// `return fail(...)`.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

std::string_view trimmed(std::string_view s) {
    const char* blanks = " \t\r";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For "  a=b \r", first is 2 and the last non-blank is 4, so the result is substr(2, 3), which
    // is "a=b". A line of blanks gives an empty view.
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The key a line sets as parseHostSettings reads it; empty for a blank
// line, a comment or a line without "=".
std::string_view keyOf(std::string_view line) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') return {};
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return {};
    return trimmed(text.substr(0, eq));
}

// Accepts "site.3" or "proxy_host" but not "", "a b" or "a=b". Because of this, a key can never
// contain '=', '#' or a line break that would change how the file is split.
bool isKeyWord(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    return true;
}

// The whole file; nothing for a missing one, which is not an error.
bool readExisting(const std::string& path, std::string* content, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is saved before the filesystem calls below can overwrite it.
        const int code = errno;
        std::error_code ignored;
        // symlink_status does not follow links, so a dangling link counts as present and is
        // reported rather than taken for a missing file.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) return true;
        return fail(error, "cannot read settings file '" + path + "': " + std::strerror(code));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return fail(error, "cannot read settings file '" + path + "'");
    *content = bytes.str();
    return true;
}

}  // namespace

bool updateSettingsFile(const std::string& path,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& keys,
                        std::string* error) {
    if (path.empty()) return fail(error, "there is no settings file: neither XDG_CONFIG_HOME nor HOME is set");
    for (const auto& [key, value] : keys) {
        if (!isKeyWord(key)) return fail(error, "'" + key + "' is not a settings key");
        // A line break would start a line of its own, another key.
        if (value && value->find_first_of("\r\n") != std::string::npos)
            return fail(error, "the value of '" + key + "' holds a line break");
    }
    std::string content;
    if (!readExisting(path, &content, error)) return false;

    // Marks each key once it has been emitted, so any later line that sets it again is dropped.
    std::vector<bool> written(keys.size(), false);
    std::string out;
    out.reserve(content.size() + 64);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // A line includes its '\n'. The last line may have none, and then it ends at
        // content.size().
        end = end == std::string::npos ? content.size() : end + 1;
        const std::string_view line(content.data() + start, end - start);
        start = end;
        const std::string_view key = keyOf(line);
        std::size_t k = 0;
        while (k < keys.size() && (key.empty() || keys[k].first != key)) ++k;
        if (k == keys.size()) {
            out += line;
            continue;
        }
        // A key with no value is removed, and a repeat of a key already written is dropped. Both
        // lines are skipped.
        if (!keys[k].second || written[k]) continue;
        written[k] = true;
        // The line keeps its own ending ("\r\n" stays "\r\n").
        std::string_view ending = line.substr(line.find_last_not_of("\r\n") + 1);
        if (ending.empty()) ending = "\n";
        out += keys[k].first + " = " + quoteSettingValue(*keys[k].second);
        out += ending;
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!keys[k].second || written[k]) continue;
        // Keeps an appended key off the end of a last line that had no '\n'.
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += keys[k].first + " = " + quoteSettingValue(*keys[k].second) + "\n";
        written[k] = true;
    }

    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code failed;
    // The folder is empty for a bare file name, which is written in the current directory.
    if (!folder.empty() && !std::filesystem::is_directory(folder, failed)) {
        std::filesystem::create_directories(folder, failed);
        if (failed) return fail(error, "cannot make the folder '" + folder.string() + "': " + failed.message());
    }
    std::string why;
    // Mode 0600 lets only the owner read and write the file.
    if (!writeFileAtomically(path, out, &why, 0600))
        return fail(error, "cannot write settings file '" + path + "': " + why);
    return true;
}

std::optional<std::string> readSettingsValue(const std::string& path, std::string_view key) {
    // A file that cannot be opened makes getline fail at once, so the result is nullopt.
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::optional<std::string> value;
    for (std::string line; std::getline(in, line);) {
        // Every matching line overwrites `value`, so the last line for a key wins.
        if (keyOf(line) != key) continue;
        const std::string_view text = trimmed(line);
        std::string_view written = trimmed(text.substr(text.find('=') + 1));
        // "\"a b\"" becomes "a b". A lone '"' is too short to strip and is kept as it is.
        if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
            written = written.substr(1, written.size() - 2);
        value = std::string(written);
    }
    return value;
}

}  // namespace velmora
