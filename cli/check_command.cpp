// velmora-cli check: visits the enabled sites of a mode (every enabled
// site by default) with a title they are all expected to answer, and prints one line per site:
// how it went, in the verdicts the desktop program shows.
//   index TAB name TAB verdict TAB http-status TAB rows TAB ms TAB bytes TAB detail TAB attempts TAB host
// Exit 0 when every site is "ok", 1 when any is not, 2 on a usage or
// settings error, 130 on Ctrl-C.
//
// With --offline it visits nothing: each definition in use replays its
// saved page (compiled in beside a built-in, beside the user's file for the
// user's own), and a site whose page no longer gives the rows its test
// names is "rows-changed", in the same line format (0 attempts, no host).
#include <chrono>
#include <climits>
#include <iostream>
#include <optional>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/interrupt_watcher.h"
#include "cli/row_output.h"
#include "cli/stats_command.h"
#include "core/run/mode_run.h"
#include "core/run/site_suspensions.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_check.h"
#include "core/text/codepage.h"

namespace velmora::cli {

namespace {

// Journey to the West: every site of the table lists it.
constexpr const char* kDefaultKeywordUtf8 = "西游记";

struct CheckOptions : RowOutputOptions {
    std::optional<std::int32_t> mode;  // nothing: every site
    std::string keywordUtf8 = kDefaultKeywordUtf8;
    RunOptions run;
    bool offline = false;
    std::vector<std::string> networkOptions;  // given, and meaningless offline
};

std::optional<std::string> parseCheckOptions(const std::vector<std::string>& args, CheckOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string error;
        if (takeRowOutputOption(args, i, options, error)) {
            if (!error.empty()) return error;
            continue;
        }
        if (arg == "--offline") {
            options.offline = true;
            continue;
        }
        if (arg == "--ignore-suspension") {
            options.run.ignoreSuspension = true;
            options.networkOptions.push_back(arg);
            continue;
        }
        const bool takesValue =
            arg == "--mode" || arg == "--keyword" || arg == "--timeout-ms" || arg == "--deadline-ms";
        if (!takesValue) return "unknown argument '" + arg + "'";
        if (i + 1 >= args.size()) return arg + " needs a value";
        const std::string& value = args[++i];
        if (arg != "--mode") options.networkOptions.push_back(arg);
        if (arg == "--mode") {
            if (value == "all") {
                options.mode.reset();
            } else if (std::optional<std::int32_t> code = parseModeCode(value)) {
                options.mode = code;
            } else {
                return "unknown mode '" + value + "' (1, 11, 12, 2, 3, 4 or all)";
            }
        } else if (arg == "--keyword") {
            if (value.empty()) return "the keyword is empty";
            options.keywordUtf8 = value;
        } else {
            const std::optional<long> ms = parseMilliseconds(value);
            if (!ms) return arg + " needs a whole number of milliseconds from 1 on";
            const std::chrono::milliseconds limit{*ms};
            if (arg == "--deadline-ms")
                options.run.deadline = limit;
            else
                options.run.timeouts = FetchTimeouts{limit, limit, limit};
        }
    }
    if (options.offline && !options.networkOptions.empty())
        return options.networkOptions.front() + " has no meaning with --offline (nothing is fetched)";
    return std::nullopt;
}

// One line of the report, whichever way the site was checked.
struct CheckLine {
    int index = 0;
    std::string nameUtf8;
    std::string verdict;
    int httpStatus = 0;
    std::size_t rows = 0;
    long long ms = 0;
    std::size_t bytes = 0;
    std::string detailUtf8;
    int attempts = 0;  // requests made, on every host tried
    std::string host;  // the host that answered, or the last tried
};

class CheckPrinter {
public:
    explicit CheckPrinter(const CheckOptions& options) : options_(options), json_(stdout) {}

    void begin() {
        if (options_.format == OutputFormat::Json) json_.begin();
    }
    void end() {
        if (options_.format == OutputFormat::Json) json_.end();
        flushOutput(stdout);
    }
    void print(const CheckLine& line) {
        if (options_.format == OutputFormat::Tsv) {
            const NamedCells cells = {{"index", std::to_string(line.index)},
                                      {"name", utf8ToGbk(line.nameUtf8)},
                                      {"verdict", line.verdict},
                                      {"http_status", std::to_string(line.httpStatus)},
                                      {"rows", std::to_string(line.rows)},
                                      {"ms", std::to_string(line.ms)},
                                      {"bytes", std::to_string(line.bytes)},
                                      {"detail", utf8ToGbk(line.detailUtf8)},
                                      {"attempts", std::to_string(line.attempts)},
                                      {"host", line.host}};
            writeOutput(stdout, tsvLine(cells, options_.encoding));
        } else {
            json_.add("{\"index\": " + std::to_string(line.index) + ", \"name\": " +
                      jsonString(line.nameUtf8) + ", \"verdict\": " + jsonString(line.verdict) +
                      ", \"http_status\": " + std::to_string(line.httpStatus) +
                      ", \"rows\": " + std::to_string(line.rows) + ", \"ms\": " + std::to_string(line.ms) +
                      ", \"bytes\": " + std::to_string(line.bytes) +
                      ", \"detail\": " + jsonString(gbkToUtf8(utf8ToGbk(line.detailUtf8))) +
                      ", \"attempts\": " + std::to_string(line.attempts) +
                      ", \"host\": " + jsonString(line.host) + "}");
        }
        flushOutput(stdout);
    }

private:
    const CheckOptions& options_;
    JsonArrayStream json_;
};

// Takes the rows of every page without keeping them: check only counts.
class CountingList final : public ResultList {
public:
    bool append(ResultRow) override { return true; }
};

class CheckReport final : public ModeRunHooks {
public:
    explicit CheckReport(CheckPrinter& printer) : printer_(printer) {}

    bool allOk() const { return allOk_; }

    void showStatus(const Text&) override {}
    void siteFinished(const SiteReport& report) override {
        if (report.verdict != SiteVerdict::Ok) allOk_ = false;
        printer_.print({report.siteIndex, report.nameUtf8, verdictName(report.verdict), report.httpStatus,
                        static_cast<std::size_t>(report.rows), static_cast<long long>(report.elapsed.count()),
                        report.pageBytes, report.detail, report.attempts, report.host});
    }

private:
    CheckPrinter& printer_;
    bool allOk_ = true;
};

// The saved page of a site's test: compiled in for a built-in, beside the
// user's file for the user's own; nothing (and `why`) when it cannot be read.
std::optional<std::string> savedTestPage(const CatalogueSite& site, std::string* why) {
    if (site.builtIn()) return std::string(builtInSitePage(site.definition.id));
    return readSiteFile(siteTestPagePath(site.definition, site.source), kSitePageBytes, why);
}

// Replays the saved page of each site in `sites`; true when every one
// gives the rows its test names. Nothing is fetched.
bool checkOffline(const SiteCatalogue& catalogue, const std::vector<int>& sites, CheckPrinter& printer,
                  std::stop_token stop) {
    bool allOk = true;
    for (int index : sites) {
        if (stop.stop_requested()) break;
        const CatalogueSite& site = *catalogue.site(index);
        const SiteDefinition& definition = site.definition;
        CheckLine line;
        line.index = index;
        line.nameUtf8 = gbkToUtf8(definition.name);
        std::string why;
        std::optional<std::string> page;
        if (!definition.test) {
            line.verdict = "untested";
            line.detailUtf8 = "the definition carries no [test] table";
        } else if (!(page = savedTestPage(site, &why))) {
            line.verdict = "rows-changed";
            line.detailUtf8 = "the saved page " + siteTestPagePath(definition, site.source) + ": " + why;
        } else {
            line.bytes = page->size();
            const auto started = std::chrono::steady_clock::now();
            const SiteTestReplay replay = replaySiteTest(definition, *page);
            line.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            started)
                          .count();
            line.rows = replay.rows.size();
            line.verdict = replay.holds() ? "ok" : "rows-changed";
            line.detailUtf8 = replay.detail();
        }
        if (line.verdict != "ok") allOk = false;
        printer.print(line);
    }
    return allOk;
}

int runCheck(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    if (std::optional<std::string> error = applySettingsOption(args)) return usageError(*error);
    if (std::optional<std::string> error = applyProxyOption(args)) return usageError(*error);
    CheckOptions options;
    if (std::optional<std::string> error = parseCheckOptions(args, options)) return usageError(*error);

    const std::shared_ptr<const SiteCatalogue> catalogue = loadCommandSites();
    if (!catalogue) return kExitUsage;
    const std::vector<int> sites =
        options.mode ? catalogue->sitesOfMode(*options.mode) : catalogue->enabledSites();

    InterruptWatcher interrupt;
    CheckPrinter printer(options);
    printer.begin();
    if (options.offline) {
        const bool allOk = checkOffline(*catalogue, sites, printer, interrupt.token());
        printer.end();
        if (interrupt.interrupted()) return kExitInterrupted;
        return allOk ? kExitOk : kExitFailure;
    }

    SiteSuspensions suspensions(defaultSuspensionsPath());
    options.run.suspensions = &suspensions;
    // Asked for on purpose: the sites checked are no longer held back.
    if (options.run.ignoreSuspension)
        for (int index : sites)
            if (const CatalogueSite* site = catalogue->site(index)) suspensions.lift(site->definition.id);
    CheckReport report(printer);
    CountingList rows;
    RecordingRun recording(report);
    runSites(*catalogue, sites, utf8ToGbk(options.keywordUtf8), recording, rows, interrupt.token(),
             options.run);
    printer.end();
    recording.record();
    if (std::optional<std::string> note = suspensions.note()) std::cerr << "velmora-cli: " << *note << std::endl;
    if (interrupt.interrupted()) return kExitInterrupted;
    return report.allOk() ? kExitOk : kExitFailure;
}

CommandRegistrar registrar{{"check",
                            "check [--offline] [--mode CODE|all] [--settings FILE] [--proxy URL|none|system] "
                            "[--keyword TEXT] [--timeout-ms N] [--deadline-ms N] [--ignore-suspension] "
                            "[--format tsv|json] [--encoding utf8|gbk]",
                            &runCheck}};

}  // namespace

}  // namespace velmora::cli
