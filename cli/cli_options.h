// Options shared by several velmora-cli commands.
#pragma once

#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

// The exit code of a command ended by Ctrl-C.
inline constexpr int kExitInterrupted = 128 + SIGINT;

// Takes "--settings FILE" out of `args` and puts the file's host settings
// in force for this process. Without the option, the user site file is
// read when it exists. Returns a one-line message for usageError when the
// option lacks its file or the file cannot be read or parsed (the message
// names the file and the line).
std::optional<std::string> applySettingsOption(std::vector<std::string>& args);

// A whole number of milliseconds from 1 to 999999999 ("--timeout-ms",
// "--deadline-ms"), or nothing for anything else.
std::optional<long> parseMilliseconds(const std::string& text);

// A search mode code ("1", "11", ...), or nothing for anything else.
std::optional<std::int32_t> parseModeCode(const std::string& text);

}  // namespace velmora::cli
