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
#include "core/settings/host_settings.h"
#include "core/text/codepage.h"

namespace velmora {

const char* verdictName(SiteVerdict verdict) {
    switch (verdict) {
        case SiteVerdict::Ok:
            return "ok";
        case SiteVerdict::NoRows:
            return "no-rows";
        case SiteVerdict::LayoutChanged:
            return "layout-changed";
        case SiteVerdict::WrongEncoding:
            return "wrong-encoding";
        case SiteVerdict::Challenge:
            return "challenge";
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

FetchedPageSignals readFetchedPage(const FetchResult& fetch) {
    return {challengeMarker(fetch.httpStatus, fetch.server, fetch.body),
            declaredCharset(fetch.contentType, fetch.body), fetch.body.size()};
}

SiteJudgement judgeSitePage(const FetchResult& fetch, const FetchedPageSignals& pageSignals,
                            std::string_view preparedPage, int rows, bool cancelled,
                            const SitePageRules& rules) {
    const SiteVerdict verdict = siteVerdict(fetch, rows, cancelled);
    if (verdict == SiteVerdict::HttpError && pageSignals.challenge) {
        return {SiteVerdict::Challenge,
                fetch.detail + ": " + pageSignals.challenge +
                    " anti-bot check instead of the page; open the site in the browser"};
    }
    if (verdict != SiteVerdict::NoRows) return {verdict, fetch.detail};
    const DeclaredCharset& charset = pageSignals.charset;
    if (!charset.name.empty() && !charsetFits(charset.name, rules.encoding)) {
        return {SiteVerdict::WrongEncoding,
                "page declares charset " + quoteForDetail(charset.name) +
                    (charset.source == CharsetSource::Header ? " (Content-Type)" : " (<meta>)") +
                    ", the site is read as " + (rules.encoding == KeywordEncoding::Gbk ? "gbk" : "utf8")};
    }
    LayoutCheck layout = checkLayout(preparedPage, pageSignals.pageBytes, rules.pattern, rules.noResults);
    if (layout.changed) return {SiteVerdict::LayoutChanged, std::move(layout.detail)};
    return {SiteVerdict::NoRows, fetch.detail};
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
        // Read before the preparation, which may cut the page's head away.
        const FetchedPageSignals pageSignals = readFetchedPage(fetch);
        const auto parseStarted = Clock::now();
        // The site's deadline holds for its fetch and its parse together.
        const auto parseDeadline =
            parseStarted + std::max(options.deadline - fetched->elapsed, std::chrono::milliseconds::zero());
        Text prepared;
        const PageParse parse = parseSitePage(table, report.scraperIndex, std::move(fetched->result.body),
                                              guardedList, stop, parseDeadline, &prepared);
        report.rows = parse.rows;
        report.verdict = siteVerdict(fetch, report.rows, stop.stop_requested());
        // Only a search that went through the whole page shows that nothing
        // in it matched; a limit's verdict is told below.
        if (report.rows == 0 && parse.end == MatchEnd::Complete) {
            const std::shared_ptr<const CompiledPattern> pattern =
                sitePattern(hostSettings(), report.scraperIndex);
            SitePageRules rules;
            rules.encoding = siteDescriptor(report.scraperIndex).encoding;
            if (pattern) rules.pattern = pattern->source();
            SiteJudgement judged =
                judgeSitePage(fetch, pageSignals, prepared, report.rows, stop.stop_requested(), rules);
            report.verdict = judged.verdict;
            report.detail = std::move(judged.detail);
        }
        report.elapsed = fetched->elapsed + since(parseStarted);
        notePatternLimit(parse, report);
        Text().swap(prepared);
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
