// velmora-cli check: visits the sites of a mode (all 23 by default) with a
// title they are all expected to answer, and prints one line per site:
// how it went, in the verdicts the desktop program shows.
//   index TAB name TAB verdict TAB http-status TAB rows TAB ms TAB bytes TAB detail
// Exit 0 when every site is "ok", 1 when any is not, 2 on a usage or
// settings error, 130 on Ctrl-C.
#include <climits>
#include <iostream>
#include <optional>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/interrupt_watcher.h"
#include "cli/row_output.h"
#include "core/run/mode_run.h"
#include "core/scrapers/scraper_table.h"
#include "core/text/codepage.h"

namespace velmora::cli {

namespace {

// Journey to the West: every site of the table lists it.
constexpr const char* kDefaultKeywordUtf8 = "西游记";

struct CheckOptions : RowOutputOptions {
    std::optional<std::int32_t> mode;  // nothing: every site
    std::string keywordUtf8 = kDefaultKeywordUtf8;
    RunOptions run;
};

std::optional<std::string> parseCheckOptions(const std::vector<std::string>& args, CheckOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string error;
        if (takeRowOutputOption(args, i, options, error)) {
            if (!error.empty()) return error;
            continue;
        }
        const bool takesValue =
            arg == "--mode" || arg == "--keyword" || arg == "--timeout-ms" || arg == "--deadline-ms";
        if (!takesValue) return "unknown argument '" + arg + "'";
        if (i + 1 >= args.size()) return arg + " needs a value";
        const std::string& value = args[++i];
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
    return std::nullopt;
}

// Takes the rows of every page without keeping them: check only counts.
class CountingList final : public ResultList {
public:
    int appendRow(const Text&) override { return rows_++; }
    void setCell(int, int, const Text&) override {}

private:
    int rows_ = 0;
};

class CheckReport final : public ModeRunHooks {
public:
    explicit CheckReport(const CheckOptions& options)
        : options_(options), keyword_(utf8ToGbk(options.keywordUtf8)), json_(stdout) {}

    void begin() {
        if (options_.format == OutputFormat::Json) json_.begin();
    }
    void end() {
        if (options_.format == OutputFormat::Json) json_.end();
        flushOutput(stdout);
    }
    bool allOk() const { return allOk_; }

    void showStatus(const Text&) override {}
    Text readKeyword() override { return keyword_; }
    void siteFinished(const SiteReport& report) override {
        if (report.verdict != SiteVerdict::Ok) allOk_ = false;
        std::string out;
        if (options_.format == OutputFormat::Tsv) {
            const NamedCells cells = {{"index", std::to_string(report.scraperIndex)},
                                      {"name", utf8ToGbk(report.nameUtf8)},
                                      {"verdict", verdictName(report.verdict)},
                                      {"http_status", std::to_string(report.httpStatus)},
                                      {"rows", std::to_string(report.rows)},
                                      {"ms", std::to_string(report.elapsed.count())},
                                      {"bytes", std::to_string(report.pageBytes)},
                                      {"detail", utf8ToGbk(report.detail)}};
            writeOutput(stdout, tsvLine(cells, options_.encoding));
        } else {
            out = "{\"index\": " + std::to_string(report.scraperIndex) +
                  ", \"name\": " + jsonString(report.nameUtf8) +
                  ", \"verdict\": " + jsonString(verdictName(report.verdict)) +
                  ", \"http_status\": " + std::to_string(report.httpStatus) +
                  ", \"rows\": " + std::to_string(report.rows) +
                  ", \"ms\": " + std::to_string(report.elapsed.count()) +
                  ", \"bytes\": " + std::to_string(report.pageBytes) +
                  ", \"detail\": " + jsonString(gbkToUtf8(utf8ToGbk(report.detail))) + "}";
            json_.add(out);
        }
        flushOutput(stdout);
    }

private:
    const CheckOptions& options_;
    Text keyword_;
    JsonArrayStream json_;
    bool allOk_ = true;
};

int runCheck(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    if (std::optional<std::string> error = applySettingsOption(args)) return usageError(*error);
    CheckOptions options;
    if (std::optional<std::string> error = parseCheckOptions(args, options)) return usageError(*error);

    const std::vector<WorkerSite> sites =
        options.mode
            ? std::vector<WorkerSite>(workerSites(*options.mode).begin(), workerSites(*options.mode).end())
            : allWorkerSites();

    ScraperTable table = createScraperTable();
    InterruptWatcher interrupt;
    CheckReport report(options);
    CountingList rows;
    report.begin();
    runSites(table, sites, report, rows, interrupt.token(), options.run);
    report.end();
    if (interrupt.interrupted()) return kExitInterrupted;
    return report.allOk() ? kExitOk : kExitFailure;
}

CommandRegistrar registrar{{"check",
                            "check [--mode CODE|all] [--settings FILE] [--keyword TEXT] [--timeout-ms N] "
                            "[--deadline-ms N] [--format tsv|json]",
                            &runCheck}};

}  // namespace

}  // namespace velmora::cli
