// What velmora-cli says about itself: --help, help COMMAND, COMMAND --help
// and --version. The texts live here, apart from the commands, so that one
// place answers for them; the manual page velmora-cli.1 says the same.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

// "velmora-cli 1.6".
std::string versionText();

// The whole tool: every command with its synopsis, every option, the exit
// codes and the user site file. `registered` names the commands this build
// has, in any order; they are shown in the manual's order.
std::string programHelp(const std::vector<std::string>& registered);

// One command's synopsis, options, output and exit codes; nothing for a
// name the help does not know.
std::optional<std::string> commandHelp(const std::string& name);

// True when the arguments after a command name ask for its help: --help
// or -h before any "--", and not as the value of an option that takes one
// (so `check --keyword -h` still checks with the keyword "-h").
bool asksForHelp(const std::vector<std::string>& args);

}  // namespace velmora::cli
