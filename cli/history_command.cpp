// velmora-cli history: the runs kept in the user's history, most recent
// first, one line each:
//   id TAB time TAB mode TAB keyword TAB rows TAB sites-ok/sites TAB finished|stopped
// The time is UTC ("2026-12-13T06:18:10Z"), the mode its definition name
// ("online-play"). `history show ID` prints that run's rows as search
// printed them.
#include "cli/history_command.h"

#include <charconv>
#include <iostream>
#include <set>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/row_output.h"
#include "core/export/row_export.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_catalogue.h"
#include "core/stats/history_store.h"
#include "core/stats/site_stats_store.h"
#include "core/text/codepage.h"

namespace velmora::cli {

namespace {

// A run id: decimal digits, from 1 on.
std::optional<long long> parseRunId(const std::string& text) {
    long long id = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, id);
    if (text.empty() || error != std::errc() || at != end || text[0] == '+' || id < 1) return std::nullopt;
    return id;
}

std::string runLine(const RunSummary& run, const RowOutputOptions& options) {
    const std::string sites = std::to_string(run.sitesOk) + "/" + std::to_string(run.sitesAll);
    if (options.format == OutputFormat::Json) {
        return "{\"id\": " + std::to_string(run.id) + ", \"time\": " + jsonString(utcTime(run.time)) +
               ", \"mode\": " + jsonString(siteModeName(run.mode)) +
               ", \"mode_code\": " + std::to_string(run.mode) +
               ", \"keyword\": " + jsonString(gbkToUtf8(run.keyword)) +
               ", \"rows\": " + std::to_string(run.rows) + ", \"sites_ok\": " + std::to_string(run.sitesOk) +
               ", \"sites\": " + std::to_string(run.sitesAll) +
               ", \"stopped\": " + (run.stopped ? "true" : "false") + "}";
    }
    return std::to_string(run.id) + '\t' + utcTime(run.time) + '\t' + siteModeName(run.mode) + '\t' +
           escapeTsvCell(run.keyword, options.encoding) + '\t' + std::to_string(run.rows) + '\t' + sites +
           '\t' + (run.stopped ? "stopped" : "finished") + '\n';
}

int runHistory(const std::vector<std::string>& args) {
    RowOutputOptions options;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (takeRowOutputOption(args, i, options, error)) {
            if (!error.empty()) return usageError(error);
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usageError("unknown option '" + args[i] + "'");
        } else {
            operands.push_back(args[i]);
        }
    }
    std::optional<long long> shown;
    if (!operands.empty()) {
        if (operands[0] != "show" || operands.size() != 2)
            return usageError("history takes no arguments, or show ID");
        shown = parseRunId(operands[1]);
        if (!shown) return usageError("'" + operands[1] + "' is not a run id (a whole number from 1 on)");
    }

    HistoryStore store(defaultStatsPath());
    showStoreNote(store.note());
    // Nothing from a store that cannot be read is no answer.
    if (!store.usable()) return kExitFailure;
    const bool json = options.format == OutputFormat::Json;
    JsonArrayStream array(stdout);
    if (!shown) {
        if (json) array.begin();
        for (const RunSummary& run : store.runs()) {
            if (json) {
                array.add(runLine(run, options));
            } else {
                writeOutput(stdout, runLine(run, options));
            }
        }
        if (json) array.end();
        return kExitOk;
    }
    const std::optional<SavedRun> run = store.loadRun(*shown);
    if (!run) return usageError("no run " + operands[1] + " in the history; see 'velmora-cli history'");
    if (json) array.begin();
    for (const ResultRow& row : run->rows) {
        if (json) {
            array.add(jsonObject(namedCells(row)));
        } else {
            writeOutput(stdout, tsvLine(row, options.encoding));
        }
    }
    if (json) array.end();
    return kExitOk;
}

CommandRegistrar registrar{
    {"history", "history [show ID] [--format tsv|json] [--encoding utf8|gbk]", &runHistory}};

}  // namespace

void saveHistory(const RecordingRun& recording, const SearchRequest& request, bool stopped,
                 const KeptRows& rows) {
    // The sites a stop cut off before their turn count among the run's
    // sites, not done.
    std::vector<SiteReport> reports = recording.reports();
    std::set<int> finished;
    for (const SiteReport& report : reports) finished.insert(report.siteIndex);
    for (const SiteReport& planned : recording.planned()) {
        if (finished.count(planned.siteIndex)) continue;
        reports.push_back(planned);
        reports.back().done = false;
        reports.back().page.reset();
    }
    HistoryStore store(defaultStatsPath(), hostSettings().historyRuns);
    showStoreNote(store.note());
    store.addKeyword(request.keyword);
    // A run kept with some of its rows missing would pass for the whole run.
    if (!rows.error().empty()) {
        std::cerr << "velmora-cli: history: the run is not kept, its rows could not be: " << rows.error()
                  << std::endl;
        return;
    }
    store.saveRun(RunRecord{recording.started(), request.mode, request.keyword, stopped, reports, rows});
}

}  // namespace velmora::cli
