// velmora-cli: the core of the desktop program on the command line, for
// scripting, for checking that the sites still answer, and for tests.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "cli/checked_output.h"
#include "cli/command.h"
#include "cli/help_text.h"

namespace velmora::cli {

namespace {
std::map<std::string, Command>& commands() {
    static std::map<std::string, Command> registry;
    return registry;
}

std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const auto& [name, command] : commands()) names.push_back(name);
    return names;
}

// A registered command's help; one that the help texts do not know yet
// shows its usage line.
std::string helpOf(const Command& command) {
    if (std::optional<std::string> text = commandHelp(command.name)) return *text;
    return std::string("Usage:\n  velmora-cli ") + command.usage + "\n";
}

int print(const std::string& text) {
    writeOutput(stdout, text);
    return kExitOk;
}

// velmora-cli help [COMMAND]
int runHelp(const std::vector<std::string>& args) {
    if (args.empty() || asksForHelp(args))
        return print(args.empty() ? programHelp(commandNames()) : *commandHelp("help"));
    if (args.size() > 1) return usageError("help takes one COMMAND");
    auto it = commands().find(args[0]);
    if (it == commands().end())
        return usageError("unknown command '" + args[0] + "'; see 'velmora-cli --help'");
    return print(helpOf(it->second));
}

CommandRegistrar helpRegistrar{{"help", "help [COMMAND]", &runHelp}};
}  // namespace

CommandRegistrar::CommandRegistrar(Command command) {
    commands().emplace(command.name, command);
}

int usageError(const std::string& message) {
    std::cerr << "velmora-cli: " << message << "\n";
    return kExitUsage;
}

}  // namespace velmora::cli

int main(int argc, char** argv) {
    using namespace velmora::cli;
    if (argc < 2) {
        usageError("a COMMAND is missing; see 'velmora-cli --help'");
        return kExitUsage;
    }
    const std::string first = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (first == "--help" || first == "-h") return finishOutput(print(programHelp(commandNames())));
    if (first == "--version") return finishOutput(print(versionText() + "\n"));
    auto it = commands().find(first);
    if (it == commands().end())
        return usageError("unknown command '" + first + "'; see 'velmora-cli --help'");
    if (it->first != "help" && asksForHelp(args)) return finishOutput(print(helpOf(it->second)));
    // Whatever the command's outcome, output that did not get out is a
    // failure.
    return finishOutput(it->second.run(args));
}
