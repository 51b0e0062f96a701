#include "core/run/mode_run.h"

#include <malloc.h>

#include <algorithm>
#include <string_view>

#include "core/run/site_fetches.h"
#include "core/scrapers/scraper_table.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/site_search.h"
#include "core/scrapers/site_table.h"
#include "core/scrapers/stoppable_result_list.h"
#include "core/text/codepage.h"

namespace velmora {

const char* verdictName(SiteVerdict verdict) {
    switch (verdict) {
        case SiteVerdict::Ok:
            return "ok";
        case SiteVerdict::NoRows:
            return "no-rows";
        case SiteVerdict::HttpError:
            return "http-error";
        case SiteVerdict::Unreachable:
            return "unreachable";
        case SiteVerdict::CutOff:
            return "cut-off";
        case SiteVerdict::TimedOut:
            return "timed-out";
        case SiteVerdict::TooLarge:
            return "too-large";
        case SiteVerdict::Refused:
            return "refused";
        case SiteVerdict::Cancelled:
            return "cancelled";
        case SiteVerdict::PatternLimit:
            return "pattern-limit";
        case SiteVerdict::SpillFailed:
            return "spill-failed";
    }
    return "ok";
}

SiteVerdict siteVerdict(const FetchResult& fetch, int rows, bool cancelled) {
    if (cancelled || fetch.outcome == FetchOutcome::Cancelled) return SiteVerdict::Cancelled;
    if (rows > 0) return SiteVerdict::Ok;
    switch (fetch.outcome) {
        case FetchOutcome::Ok:
            return SiteVerdict::NoRows;
        case FetchOutcome::HttpError:
            return SiteVerdict::HttpError;
        case FetchOutcome::ConnectionFailed:
            // "Unreachable" means before any byte; a page that broke off on
            // the way is something else.
            return fetch.bytesReceived > 0 ? SiteVerdict::CutOff : SiteVerdict::Unreachable;
        case FetchOutcome::DnsFailure:
        case FetchOutcome::ConnectionRefused:
        case FetchOutcome::TlsFailure:
            return SiteVerdict::Unreachable;
        case FetchOutcome::TimedOut:
            return SiteVerdict::TimedOut;
        case FetchOutcome::TooLarge:
            return SiteVerdict::TooLarge;
        case FetchOutcome::Refused:
            return SiteVerdict::Refused;
        case FetchOutcome::Cancelled:
            return SiteVerdict::Cancelled;
        case FetchOutcome::SpillFailed:
            return SiteVerdict::SpillFailed;
    }
    return SiteVerdict::NoRows;
}

std::vector<WorkerSite> allWorkerSites() {
    std::vector<WorkerSite> sites;
    for (std::int32_t mode : kSearchModes)
        for (const WorkerSite& site : workerSites(mode)) sites.push_back(site);
    std::sort(sites.begin(), sites.end(),
              [](const WorkerSite& a, const WorkerSite& b) { return a.scraperIndex < b.scraperIndex; });
    return sites;
}

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point started) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
}

std::string siteNameUtf8(const ScraperTable& table, const WorkerSite& site) {
    const auto* scraper =
        dynamic_cast<const TableScraper*>(table[static_cast<std::size_t>(site.scraperIndex)].get());
    if (scraper) return siteDescriptor(site.scraperIndex).nameUtf8;
    // A scraper outside the pipeline: its status text says whom it searches.
    constexpr std::string_view kSearching = "正在挖掘";
    std::string_view status = site.statusTextUtf8;
    if (status.substr(0, kSearching.size()) == kSearching) status.remove_prefix(kSearching.size());
    return std::string(status);
}

// A scraper outside the pipeline (tests bring their own) searches by
// itself when its turn comes.
void searchInTurn(const ScraperTable& table, const Text& keyword, ResultList& list, std::stop_token stop,
                  SiteReport& report) {
    const auto started = Clock::now();
    list.beginSite(report.scraperIndex);
    table[static_cast<std::size_t>(report.scraperIndex)]->search(keyword, list);
    report.elapsed = since(started);
    FetchResult fetch;
    report.verdict = siteVerdict(fetch, 0, stop.stop_requested());
}

// A pattern that reached a limit of the engine is never "no rows": with
// nothing found the site's verdict says so; rows found before the limit
// stand (the verdict stays ok) and the detail says the search stopped
// early, so that a user knows later results may be missing. A parse that
// ran past the site's deadline is the deadline's verdict.
void notePatternLimit(const PageParse& parse, SiteReport& report) {
    if (!reachedPatternLimit(parse.end) || report.verdict == SiteVerdict::Cancelled) return;
    std::string detail = patternLimitDetail(parse.end);
    if (report.rows > 0) {
        detail += " after " + std::to_string(report.rows) + " row(s); later rows may be missing";
    } else {
        report.verdict = parse.end == MatchEnd::TimeLimit ? SiteVerdict::TimedOut : SiteVerdict::PatternLimit;
    }
    report.detail = report.detail.empty() ? detail : detail + "; " + report.detail;
}

}  // namespace

void runSites(const ScraperTable& table, std::span<const WorkerSite> sites, ModeRunHooks& hooks,
              ResultList& list, std::stop_token stop, const RunOptions& options) {
    // For scrapers outside the pipeline, which fetch by themselves.
    ScopedFetchStopToken fetchStop(stop);
    StoppableResultList guardedList(list, stop);

    std::vector<WorkerSite> visits;
    std::vector<SiteReport> reports;
    for (const WorkerSite& site : sites) {
        const auto index = static_cast<std::size_t>(site.scraperIndex);
        if (site.scraperIndex < 0 || index >= table.size() || !table[index]) continue;
        visits.push_back(site);
        SiteReport report;
        report.scraperIndex = site.scraperIndex;
        report.nameUtf8 = siteNameUtf8(table, site);
        report.statusText = gbk(site.statusTextUtf8);
        reports.push_back(std::move(report));
    }
    if (stop.stop_requested()) return;
    const Text keyword = hooks.readKeyword();
    if (stop.stop_requested()) return;
    hooks.runPlanned(reports);

    std::vector<Text> addresses;
    for (const WorkerSite& site : visits)
        addresses.push_back(siteSearchAddress(table, site.scraperIndex, keyword));
    SiteFetches fetches(addresses, stop, options);

    for (std::size_t slot = 0; slot < visits.size(); ++slot) {
        if (stop.stop_requested()) return;
        SiteReport& report = reports[slot];
        report.done = true;
        hooks.showStatus(report.statusText);
        if (addresses[slot].empty()) {
            searchInTurn(table, keyword, guardedList, stop, report);
            hooks.siteFinished(report);
            continue;
        }
        std::optional<SiteFetches::Fetched> fetched = fetches.take(slot);
        if (!fetched) {
            report.verdict = SiteVerdict::Cancelled;
            report.detail = "stopped";
            hooks.siteFinished(report);
            return;
        }
        const FetchResult& fetch = fetched->result;
        report.pageBytes = fetch.body.size();
        report.httpStatus = fetch.httpStatus;
        report.detail = fetch.detail;
        const auto parseStarted = Clock::now();
        // The site's deadline holds for its fetch and its parse together.
        const auto parseDeadline =
            parseStarted + std::max(options.deadline - fetched->elapsed, std::chrono::milliseconds::zero());
        const PageParse parse = parseSitePage(table, report.scraperIndex, std::move(fetched->result.body),
                                              guardedList, stop, parseDeadline);
        report.rows = parse.rows;
        report.elapsed = fetched->elapsed + since(parseStarted);
        report.verdict = siteVerdict(fetch, report.rows, stop.stop_requested());
        notePatternLimit(parse, report);
        fetched.reset();
        // A big page's parse leaves many small freed blocks behind; hand
        // them back before the next page is parsed, so that the peak is one
        // site's and not the sum of the holes they leave.
        ::malloc_trim(0);
        hooks.siteFinished(report);
    }
}

void runModeSites(const ScraperTable& table, std::int32_t mode, ModeRunHooks& hooks, ResultList& list,
                  std::stop_token stop, const RunOptions& options) {
    runSites(table, workerSites(mode), hooks, list, stop, options);
}

}  // namespace velmora
