// Options shared by several velmora-cli commands.
#pragma once

#include <signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
class SiteCatalogue;
}

namespace velmora::cli {

// The exit code of a command ended by Ctrl-C.
inline constexpr int kExitInterrupted = 128 + SIGINT;

// Takes "--settings FILE" out of `args` and puts the file's host settings
// in force for this process. Without the option, the user site file is
// read when it exists. Returns a one-line message for usageError when the
// option lacks its file or the file cannot be read or parsed (the message
// names the file and the line).
std::optional<std::string> applySettingsOption(std::vector<std::string>& args);

// Takes "--proxy none|system|ADDRESS" out of `args` and puts that proxy
// in force for this process, over the settings file's (call it after
// applySettingsOption). Returns a one-line message for usageError when the
// option lacks its value or the value is not a proxy setting: a bad
// address never falls back to a direct connection.
std::optional<std::string> applyProxyOption(std::vector<std::string>& args);

// The sites a command uses: the built-ins with the user's definition files
// ($XDG_CONFIG_HOME/velmora/sites.d/*.toml) applied. When a file does not
// read, prints one line "velmora-cli: FILE:LINE:COLUMN: message" for each
// such file on stderr and returns nullptr: the command then exits with
// kExitUsage rather than search with sites other than the user meant.
std::shared_ptr<const SiteCatalogue> loadCommandSites();

// A whole number of milliseconds from 1 to 999999999 ("--timeout-ms",
// "--deadline-ms"), or nothing for anything else.
std::optional<long> parseMilliseconds(const std::string& text);

// A search mode code ("1", "11", ...), or nothing for anything else.
std::optional<std::int32_t> parseModeCode(const std::string& text);

}  // namespace velmora::cli
