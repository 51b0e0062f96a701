// velmora-cli search: runs the sites of one search mode, exactly as the
// desktop run does, and prints the rows (stdout) and how each site went
// (stderr).
#include <iostream>
#include <optional>

#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/history_command.h"
#include "cli/interrupt_watcher.h"
#include "cli/row_printer.h"
#include "cli/stats_command.h"
#include "core/run/mode_run.h"
#include "core/run/site_suspensions.h"
#include "core/text/codepage.h"

namespace velmora::cli {

namespace {

// Derives from RowOutputOptions so that takeRowOutputOption can set the format and encoding in
// place; without --mode the search runs OnlinePlay.
struct SearchOptions : RowOutputOptions {
    std::int32_t mode = OnlinePlay;
    std::string keywordUtf8;
    RunOptions run;
};

// Fills `options` or returns the usage message.
std::optional<std::string> parseSearchOptions(const std::vector<std::string>& args, SearchOptions& options) {
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" is an operand, so a keyword starting with '-' can still be given.
        if (arg == "--") {
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        std::string error;
        // On a match this has already moved i past the option's value, so the loop's ++i lands on
        // the next argument.
        if (takeRowOutputOption(args, i, options, error)) {
            if (!error.empty()) return error;
        } else if (arg == "--mode") {
            if (i + 1 >= args.size()) return arg + " needs a value";
            std::optional<std::int32_t> code = parseModeCode(args[++i]);
            if (!code) return "unknown mode '" + args[i] + "' (1, 11, 12, 2, 3 or 4)";
            options.mode = *code;
        } else if (arg == "--deadline-ms") {
            if (i + 1 >= args.size()) return arg + " needs a value";
            const std::optional<long> ms = parseMilliseconds(args[++i]);
            if (!ms) return arg + " needs a whole number of milliseconds from 1 on";
            options.run.deadline = std::chrono::milliseconds{*ms};
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else {
            operands.push_back(arg);
        }
    }
    // Options may sit before or after the keyword, but exactly one operand must remain: "search a
    // b" and "search" both fail here.
    if (operands.size() != 1) return "search needs exactly one KEYWORD";
    if (operands[0].empty()) return "the keyword is empty";
    options.keywordUtf8 = operands[0];
    return std::nullopt;
}

// Shows the run on the terminal: each site's rows as soon as it is done,
// then its line on stderr.
class TerminalRun final : public ModeRunHooks {
public:
    explicit TerminalRun(RowPrinter& printer) : printer_(printer) {}

    void showStatus(const Text&) override {}

    // Flushing stdout first puts the site's rows out before its status line reaches stderr, so the
    // two streams interleave in order.
    void siteFinished(const SiteReport& report) override {
        printer_.siteEnded();
        std::cerr << gbkToUtf8(report.statusText) << '\t' << report.elapsed.count() << " ms\t"
                  << report.pageBytes << " bytes\t" << report.rows << " rows\t" << verdictName(report.verdict)
                  << std::endl;
    }

private:
    RowPrinter& printer_;
};

int runSearch(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    // --settings and --proxy are handled and taken out of args before the search options are
    // parsed, so the parser never sees them.
    if (std::optional<std::string> error = applySettingsOption(args)) return usageError(*error);
    if (std::optional<std::string> error = applyProxyOption(args)) return usageError(*error);
    SearchOptions options;
    if (std::optional<std::string> error = parseSearchOptions(args, options)) return usageError(*error);

    const std::shared_ptr<const SiteCatalogue> sites = loadCommandSites();
    if (!sites) return kExitUsage;
    InterruptWatcher interrupt;
    // The printer shares the interrupt token, so rows arriving after Ctrl-C are refused.
    RowPrinter printer(options, interrupt.token());
    TerminalRun terminal(printer);
    // RecordingRun forwards each report to the terminal and keeps a copy for the statistics store;
    // kept's rows later go into the history.
    RecordingRun recording(terminal);
    KeepingList kept(printer);
    SiteSuspensions suspensions(defaultSuspensionsPath());
    // The pointer refers to the local suspensions, which outlives the run call below.
    options.run.suspensions = &suspensions;
    // The keyword arrives as UTF-8 and is converted to GBK for the sites.
    const SearchRequest request{options.mode, utf8ToGbk(options.keywordUtf8)};
    printer.begin();
    velmora::runSearch(*sites, request, recording, kept, interrupt.token(), options.run);
    // Called even after an interrupt, so a JSON array is always closed.
    printer.end();
    // Statistics and history are written after the output is complete, interrupted or not.
    recording.record();
    saveHistory(recording, request, interrupt.interrupted(), kept.rows());
    if (std::optional<std::string> note = suspensions.note()) std::cerr << "velmora-cli: " << *note << std::endl;
    // An interrupted run still exits with its own code after all output and records are written.
    return interrupt.interrupted() ? kExitInterrupted : kExitOk;
}

// Registers the command while static objects are initialised, before main runs.
CommandRegistrar registrar{{"search",
                            "search [--mode CODE] [--deadline-ms N] [--settings FILE] [--proxy URL|none|system] [--format tsv|json] "
                            "[--encoding utf8|gbk] KEYWORD",
                            &runSearch}};

}  // namespace

}  // namespace velmora::cli
