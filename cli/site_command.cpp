// velmora-cli site lint FILE...: reads each site definition file as both
// programs would and replays the saved page its [test] table names. Each
// fault is one "file:line:column: message" line on stderr; a sound file
// gets one "file: ok" line on stdout.
#include <iostream>

#include "cli/checked_output.h"
#include "cli/command.h"
#include "core/sites/site_check.h"
#include "core/sites/site_loader.h"

namespace velmora::cli {

namespace {

int runLint(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "' for site lint");
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usageError("site lint needs at least one FILE");

    bool allSound = true;
    for (const std::string& file : files) {
        SiteLoadResult result = loadSiteDefinitionFile(file);
        std::optional<SiteDefinitionError> error;
        if (!result.definition)
            error = result.error;
        else
            error = checkSiteTest(*result.definition, file);
        if (error) {
            std::cerr << error->text() << '\n';
            allSound = false;
        } else {
            writeOutput(stdout, file + ": ok" + (result.definition->test ? "" : " (no [test] table)") + "\n");
        }
    }
    return allSound ? kExitOk : kExitUsage;
}

int runSite(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("site needs a subcommand: lint FILE...");
    if (args[0] != "lint")
        return usageError("unknown site subcommand '" + args[0] + "'; see 'velmora-cli help site'");
    return runLint(std::vector<std::string>(args.begin() + 1, args.end()));
}

CommandRegistrar registrar{{"site", "site lint [--] FILE...", &runSite}};

}  // namespace

}  // namespace velmora::cli
