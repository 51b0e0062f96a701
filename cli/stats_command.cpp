// velmora-cli stats: how each site has done over the runs kept in the
// user's statistics store, one line per site in the order of
// `velmora-cli sites`:
//   index TAB id TAB runs TAB success% TAB median-ms TAB p95-ms TAB last-verdict TAB last-run
// A site never run has 0 runs and the other figures empty. The last run is
// its time in UTC, "2026-12-13T06:18:10Z".
#include "cli/stats_command.h"

#include <ctime>
#include <iostream>
#include <sstream>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/row_output.h"
#include "core/export/row_export.h"
#include "core/sites/site_catalogue.h"
#include "core/stats/site_stats_store.h"

namespace velmora::cli {

namespace {

std::string msText(const std::optional<std::chrono::milliseconds>& ms, const char* none) {
    return ms ? std::to_string(ms->count()) : none;
}

int runStats(const std::vector<std::string>& args) {
    RowOutputOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (args[i] == "--encoding" || !takeRowOutputOption(args, i, options, error))
            return usageError("stats takes no arguments besides --format tsv|json");
        if (!error.empty()) return usageError(error);
    }
    const std::shared_ptr<const SiteCatalogue> catalogue = loadCommandSites();
    if (!catalogue) return kExitUsage;

    SiteStatsStore store(defaultStatsPath());
    showStoreNote(store.note());
    const std::map<std::string, StoredSiteFigures> all = store.allFigures();
    const bool json = options.format == OutputFormat::Json;
    JsonArrayStream array(stdout);
    if (json) array.begin();
    for (std::size_t i = 0; i < catalogue->sites().size(); ++i) {
        const std::string& id = catalogue->sites()[i].definition.id;
        const auto found = all.find(id);
        const StoredSiteFigures figures = found == all.end() ? StoredSiteFigures{} : found->second;
        const std::optional<int> success = figures.successPercent();
        const std::string last = figures.lastTime ? utcTime(*figures.lastTime) : std::string();
        if (json) {
            auto orNull = [](const std::string& text) {
                return text.empty() ? std::string("null") : jsonString(text);
            };
            array.add("{\"index\": " + std::to_string(i) + ", \"id\": " + jsonString(id) +
                      ", \"runs\": " + std::to_string(figures.runs) +
                      ", \"success_percent\": " + (success ? std::to_string(*success) : "null") +
                      ", \"median_ms\": " + msText(figures.medianElapsed, "null") +
                      ", \"p95_ms\": " + msText(figures.p95Elapsed, "null") + ", \"last_verdict\": " +
                      orNull(figures.lastVerdict) + ", \"last_run\": " + orNull(last) + "}");
        } else {
            std::ostringstream line;
            line << i << '\t' << id << '\t' << figures.runs << '\t'
                 << (success ? std::to_string(*success) : "") << '\t' << msText(figures.medianElapsed, "")
                 << '\t' << msText(figures.p95Elapsed, "") << '\t' << figures.lastVerdict << '\t' << last
                 << '\n';
            writeOutput(stdout, line.str());
        }
    }
    if (json) array.end();
    // Empty figures from a store that cannot be read are no answer.
    return store.usable() ? kExitOk : kExitFailure;
}

CommandRegistrar registrar{{"stats", "stats [--format tsv|json]", &runStats}};

}  // namespace

void showStoreNote(const std::optional<std::string>& note) {
    static bool shown = false;
    if (shown || !note) return;
    std::cerr << "velmora-cli: " << *note << "\n";
    shown = true;
}

std::string utcTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    char text[32] = "";
    if (::gmtime_r(&seconds, &parts)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void RecordingRun::siteFinished(const SiteReport& report) {
    shown_.siteFinished(report);
    reports_.push_back(report);
    reports_.back().page.reset();  // the store keeps figures, not pages
}

void RecordingRun::record() {
    SiteStatsStore store(defaultStatsPath());
    showStoreNote(store.note());
    store.record(started_, reports_);
}

}  // namespace velmora::cli
