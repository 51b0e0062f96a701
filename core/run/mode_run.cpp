#include "core/run/mode_run.h"

#include "core/scrapers/search_modes.h"
#include "core/scrapers/site_search.h"
#include "core/scrapers/stoppable_result_list.h"
#include "core/text/codepage.h"

namespace velmora {

const char* verdictName(SiteVerdict verdict) {
    switch (verdict) {
        case SiteVerdict::Ok: return "ok";
        case SiteVerdict::NoRows: return "no-rows";
        case SiteVerdict::HttpError: return "http-error";
        case SiteVerdict::Unreachable: return "unreachable";
        case SiteVerdict::TimedOut: return "timed-out";
        case SiteVerdict::TooLarge: return "too-large";
        case SiteVerdict::Refused: return "refused";
        case SiteVerdict::Cancelled: return "cancelled";
    }
    return "ok";
}

SiteVerdict siteVerdict(const FetchResult& fetch, int rows, bool cancelled) {
    if (cancelled || fetch.outcome == FetchOutcome::Cancelled) return SiteVerdict::Cancelled;
    if (rows > 0) return SiteVerdict::Ok;
    switch (fetch.outcome) {
        case FetchOutcome::Ok: return SiteVerdict::NoRows;
        case FetchOutcome::HttpError: return SiteVerdict::HttpError;
        case FetchOutcome::DnsFailure:
        case FetchOutcome::ConnectionRefused:
        case FetchOutcome::ConnectionFailed:
        case FetchOutcome::TlsFailure: return SiteVerdict::Unreachable;
        case FetchOutcome::TimedOut: return SiteVerdict::TimedOut;
        case FetchOutcome::TooLarge: return SiteVerdict::TooLarge;
        case FetchOutcome::Refused: return SiteVerdict::Refused;
        case FetchOutcome::Cancelled: return SiteVerdict::Cancelled;
    }
    return SiteVerdict::NoRows;
}

void runModeSites(const ScraperTable& table, std::int32_t mode, ModeRunHooks& hooks, ResultList& list,
                  std::stop_token stop) {
    ScopedFetchStopToken fetchStop(stop);
    StoppableResultList guardedList(list, stop);
    for (const WorkerSite& site : workerSites(mode)) {
        if (stop.stop_requested()) return;
        auto index = static_cast<std::size_t>(site.scraperIndex);
        if (index >= table.size() || !table[index]) continue;

        hooks.showStatus(gbk(site.statusTextUtf8));
        Text keyword = hooks.readKeyword();

        auto started = std::chrono::steady_clock::now();
        SiteReport report;
        Text address = siteSearchAddress(table, site.scraperIndex, keyword);
        FetchResult fetch;
        if (address.empty()) {
            // A scraper outside the pipeline (tests bring their own) searches by itself.
            guardedList.beginSite(site.scraperIndex);
            table[index]->search(keyword, guardedList);
            fetch.outcome = stop.stop_requested() ? FetchOutcome::Cancelled : FetchOutcome::Ok;
            report.scraperIndex = site.scraperIndex;
            report.statusText = gbk(site.statusTextUtf8);
            report.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            report.verdict = siteVerdict(fetch, 0, stop.stop_requested());
            hooks.siteFinished(report);
            continue;
        }
        fetch = fetchPageResult(address);
        report.scraperIndex = site.scraperIndex;
        report.statusText = gbk(site.statusTextUtf8);
        report.pageBytes = fetch.body.size();
        report.httpStatus = fetch.httpStatus;
        report.detail = fetch.detail;
        report.rows = parseSitePage(table, site.scraperIndex, std::move(fetch.body), guardedList, stop);
        report.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        report.verdict = siteVerdict(fetch, report.rows, stop.stop_requested());
        hooks.siteFinished(report);
    }
}

}  // namespace velmora
