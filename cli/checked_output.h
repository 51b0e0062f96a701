// Every write of velmora-cli to its output goes through here, so that one
// that fails (a full disk, a pipe closed while SIGPIPE is ignored) is
// remembered and the command ends in "velmora-cli: write error: REASON"
// and exit 1, never in a success whose output was cut short.
#pragma once

#include <cstdio>
#include <string_view>

namespace velmora::cli {

// Writes `text` to `out` whole; false when this write or one before it on
// `out` failed.
bool writeOutput(std::FILE* out, std::string_view text);
// Flushes `out`; false when the flush or a write before it failed.
bool flushOutput(std::FILE* out);

// The last step of every command: the final flush of stdout. When it or any
// write before it failed, prints the write error on stderr and returns
// kExitFailure; otherwise returns `exitCode`.
int finishOutput(int exitCode);

}  // namespace velmora::cli
