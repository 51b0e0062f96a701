// velmora-cli fetch ADDRESS: the page body, as the program would see it,
// written to stdout byte for byte as it arrives, never held whole. When the
// fetch did not simply succeed, one line on stderr says what happened
// ("velmora-cli: fetch: timed-out: no progress for 18000 ms"); the exit
// code stays 0, as the body (possibly empty) is still what the program
// would see. Ctrl-C ends it with 130, the bytes written so far left as
// they are.
#include <signal.h>

#include <cstdio>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/interrupt_watcher.h"
#include "core/settings/host_settings.h"
#include "core/web/fetch.h"

namespace velmora::cli {

namespace {

int run(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    if (std::optional<std::string> error = applySettingsOption(args)) return usageError("fetch: " + *error);
    if (std::optional<std::string> error = applyProxyOption(args)) return usageError("fetch: " + *error);
    const bool endOfOptions = !args.empty() && args[0] == "--";
    if (endOfOptions) args.erase(args.begin());
    if (args.size() != 1) return usageError("usage: velmora-cli fetch [--settings FILE] [--proxy URL|none|system] [--] ADDRESS");
    if (args[0].empty()) return usageError("fetch: the address is empty");
    if (!endOfOptions && args[0][0] == '-') return usageError("fetch: unknown option '" + args[0] + "'");

    InterruptWatcher watcher;
    FetchRequest request;
    request.address = args[0];
    request.stop = watcher.token();
    request.proxy = hostSettings().proxy;
    // A failed write ends the fetch: the command then ends in its write error.
    request.sink = [](std::string_view bytes) { return writeOutput(stdout, bytes); };
    FetchResult result = fetch(request);
    // An answer that might have been asked again comes kept, not handed on.
    if (!result.body.empty()) writeOutput(stdout, result.body);
    if (watcher.interrupted()) return kExitInterrupted;
    // Stdout refused a write: that is the one error told, at the end.
    if (!flushOutput(stdout)) return kExitOk;
    if (result.outcome != FetchOutcome::Ok)
        std::fprintf(stderr, "velmora-cli: fetch: %s: %s\n", fetchOutcomeName(result.outcome),
                     result.detail.c_str());
    return kExitOk;
}

CommandRegistrar reg{{"fetch", "fetch [--settings FILE] [--proxy URL|none|system] [--] ADDRESS", &run}};

}  // namespace

}  // namespace velmora::cli
