#include "core/run/mode_run.h"

#include <malloc.h>

#include <algorithm>
#include <string_view>

#include "core/run/row_records.h"
#include "core/run/site_fetches.h"
#include "core/run/site_suspensions.h"
#include "core/scrapers/stoppable_result_list.h"
#include "core/settings/host_settings.h"
#include "core/sites/page_stream.h"
#include "core/sites/site_engine.h"
#include "core/text/codepage.h"

namespace velmora {

bool repairableVerdict(SiteVerdict verdict) {
    return verdict == SiteVerdict::NoRows || verdict == SiteVerdict::LayoutChanged ||
           verdict == SiteVerdict::WrongEncoding;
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
            // "Unreachable" means before any byte of the site; a page that
            // broke off on the way is something else. A proxy that would not
            // carry the request may have answered, but the site never did.
            if (fetch.detail.starts_with("proxy: ")) return SiteVerdict::Unreachable;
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
    return judgeSitePage(fetch, pageSignals,
                         preparedPageFacts(preparedPage, layoutMark(rules.pattern, rules.noResults)), rows,
                         cancelled, rules);
}

SiteJudgement judgeSitePage(const FetchResult& fetch, const FetchedPageSignals& pageSignals,
                            const PreparedPageFacts& preparedPage, int rows, bool cancelled,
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

namespace {

// One site's page cut into rows on its fetch thread as it arrives, with
// what the verdict of a page without rows reads kept on the way: the
// page's head, how long it was, whether its layout mark stood in it. The
// page itself is kept only when the run's options ask for it.
class SiteCut final : public PageCutter {
public:
    SiteCut(const SiteDefinition& site, std::vector<SiteValues> hostValues, RunOptions::KeptPages keep,
            std::stop_token stop, MatchDeadline deadline)
        : site_(site), hostValues_(std::move(hostValues)), keep_(keep), stop_(std::move(stop)), deadline_(deadline) {}

    bool read(std::size_t host, std::string_view bytes, RowOutlet& rows) override {
        if (!stream_ || host != host_) start(host);
        rows_ = &rows;
        pageBytes_ += bytes.size();
        if (head_.size() < kHeadBytes) head_.append(bytes.substr(0, kHeadBytes - head_.size()));
        if (keep_ == RunOptions::KeptPages::All || (keep_ == RunOptions::KeptPages::WithoutRows && cut_.rows == 0))
            page_.append(bytes);
        if (wanted_) wanted_ = stream_->add(bytes);
        handOver();
        return !declined_;
    }

    void end(std::size_t host, const FetchResult& result, RowOutlet& rows) override {
        if (!result.body.empty()) read(host, result.body, rows);
        if (!stream_) start(host);
        rows_ = &rows;
        cut_ = stream_->end();
        handOver();
        prepared_ = {stream_->preparedBytes() == 0, stream_->sawWatched()};
        signals_ = {challengeMarker(result.httpStatus, result.server, head_),
                    declaredCharset(result.contentType, head_), pageBytes_};
        stream_.reset();
    }

    const SitePageCut& cut() const { return cut_; }
    const PreparedPageFacts& prepared() const { return prepared_; }
    const FetchedPageSignals& signals() const { return signals_; }
    // The page as fetched, when the run keeps it.
    Text takePage() { return std::move(page_); }

private:
    // The head holds every marker of an anti-bot page and a declared charset.
    static constexpr std::size_t kHeadBytes = std::size_t{64} << 10;

    // Rows go over a batch at a time: each hand-over takes the run's lock.
    static constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

    void handOver() {
        if (batch_.empty()) return;
        if (!rows_->put(batch_)) declined_ = true;
        batch_.clear();
    }

    // A new answer: what an earlier one gave is gone.
    void start(std::size_t host) {
        host_ = host;
        pageBytes_ = 0;
        head_.clear();
        page_.clear();
        cut_ = {};
        wanted_ = true;
        declined_ = false;
        const SiteValues& values = hostValues_[std::min(host, hostValues_.size() - 1)];
        stream_ = std::make_unique<SitePageStream>(
            site_, values,
            [this](SiteRow&& row) {
                writeRowRecord(batch_, ResultRow{std::move(row.title), std::move(row.link), std::move(row.site),
                                                 row.extra ? std::move(*row.extra) : Text(), site_.filmSite});
                // A page that gave a row is no page to repair.
                if (++cut_.rows == 1 && keep_ == RunOptions::KeptPages::WithoutRows) Text().swap(page_);
                if (batch_.size() >= kBatchBytes) handOver();
                return !declined_;
            },
            stop_, deadline_);
        const LayoutMark mark = layoutMark(site_.pattern, site_.noResults);
        stream_->watch(mark.text, mark.ignoreCase);
    }

    const SiteDefinition& site_;
    std::vector<SiteValues> hostValues_;
    RunOptions::KeptPages keep_;
    std::stop_token stop_;
    MatchDeadline deadline_;
    std::unique_ptr<SitePageStream> stream_;
    RowOutlet* rows_ = nullptr;
    std::size_t host_ = 0;
    std::size_t pageBytes_ = 0;
    Text head_;
    Text page_;
    Text batch_;  // rows cut and not handed over yet
    bool wanted_ = true;
    bool declined_ = false;
    SitePageCut cut_;
    PreparedPageFacts prepared_;
    FetchedPageSignals signals_;
};

// A pattern that reached a limit of the engine is never "no rows": with
// nothing found the site's verdict says so; rows found before the limit
// stand (the verdict stays ok) and the detail says the search stopped
// early, so that a user knows later results may be missing. A parse that
// ran past the site's deadline is the deadline's verdict.
void notePatternLimit(const SitePageCut& parse, SiteReport& report) {
    if (!reachedPatternLimit(parse.end) || report.verdict == SiteVerdict::Cancelled) return;
    std::string detail = patternLimitDetail(parse.end);
    if (report.rows > 0) {
        detail += " after " + std::to_string(report.rows) + " row(s); later rows may be missing";
    } else {
        report.verdict = parse.end == MatchEnd::TimeLimit ? SiteVerdict::TimedOut : SiteVerdict::PatternLimit;
    }
    // A fetch that ran into the same deadline already says so.
    if (report.detail.empty() || report.detail == detail)
        report.detail = detail;
    else
        report.detail = detail + "; " + report.detail;
}

}  // namespace

void runSites(const SiteCatalogue& catalogue, std::span<const int> sites, const Text& keyword,
              ModeRunHooks& hooks, ResultList& list, std::stop_token stop, const RunOptions& options) {
    StoppableResultList guardedList(list, stop);

    const HostSettings settings = hostSettings();
    std::vector<SiteInForce> visits;
    std::vector<SiteReport> reports;
    // The time left of each site's suspension; nothing for a site to fetch.
    std::vector<std::optional<std::chrono::milliseconds>> suspended;
    // Another process (velmora-cli, the desktop program) may have
    // suspended or lifted a site since the last run.
    if (options.suspensions && !options.ignoreSuspension) options.suspensions->load();
    for (int index : sites) {
        const CatalogueSite* site = catalogue.site(index);
        if (!site) continue;
        visits.push_back(siteInForce(*site, settings));
        SiteReport report;
        report.siteIndex = index;
        report.id = site->definition.id;
        report.nameUtf8 = gbkToUtf8(site->definition.name);
        report.statusText = site->definition.status;
        report.host = visits.back().values.host;
        reports.push_back(std::move(report));
        suspended.push_back(options.suspensions && !options.ignoreSuspension
                                ? options.suspensions->remaining(site->definition.id, std::chrono::system_clock::now())
                                : std::nullopt);
    }
    if (stop.stop_requested()) return;
    hooks.runPlanned(reports);

    // Each site's hosts in the order to try them, and its address on each;
    // each page is cut as it arrives, the rows naming the host that answered.
    std::vector<std::vector<std::string>> hosts;
    std::vector<SiteFetchPlan> plans;
    std::vector<std::unique_ptr<SiteCut>> cuts;
    // The site's deadline holds for its fetch and its cut together.
    const MatchDeadline deadline = MatchClock::now() + options.deadline;
    for (std::size_t slot = 0; slot < visits.size(); ++slot) {
        const SiteInForce& site = visits[slot];
        hosts.push_back(siteHosts(site.definition, site.values));
        SiteFetchPlan plan;
        // No address: a suspended site gets no thread and no request.
        if (suspended[slot]) {
            plans.push_back(std::move(plan));
            cuts.push_back(nullptr);
            continue;
        }
        std::vector<SiteValues> hostValues;
        for (const std::string& host : hosts.back()) {
            hostValues.push_back(site.values);
            hostValues.back().host = host;
            plan.addresses.push_back(siteSearchAddress(site.definition, keyword, hostValues.back()));
        }
        if (hostValues.empty()) hostValues.push_back(site.values);
        cuts.push_back(std::make_unique<SiteCut>(site.definition, std::move(hostValues), options.keepPages, stop,
                                                 deadline));
        plan.cutter = cuts.back().get();
        plan.timeout = site.definition.timeout;
        plan.retries = site.definition.retries;
        plan.proxy = site.definition.proxy.value_or(options.proxy.value_or(settings.proxy));
        plans.push_back(std::move(plan));
    }
    SiteFetches fetches(plans, stop, options);

    for (std::size_t slot = 0; slot < visits.size(); ++slot) {
        if (stop.stop_requested()) return;
        const SiteInForce& site = visits[slot];
        SiteReport& report = reports[slot];
        report.done = true;
        if (suspended[slot]) {
            report.verdict = SiteVerdict::Suspended;
            report.detail = suspensionDetail(*suspended[slot]);
            hooks.siteFinished(report);
            continue;
        }
        hooks.showStatus(report.statusText);
        // The site's rows reach the list as its page arrives.
        int rows = 0;
        const SiteDefinition& definition = site.definition;
        std::optional<SiteFetches::Fetched> fetched = fetches.takeRows(slot, [&](ResultRow&& row) {
            if (!guardedList.append(std::move(row))) return false;
            ++rows;
            return true;
        });
        report.rows = rows;
        if (!fetched) {
            report.verdict = SiteVerdict::Cancelled;
            report.detail = "stopped";
            hooks.siteFinished(report);
            return;
        }
        const FetchResult& fetch = fetched->result;
        SiteCut& cut = *cuts[slot];
        report.host = fetched->host < hosts[slot].size() ? hosts[slot][fetched->host] : site.values.host;
        report.attempts = fetched->attempts;
        report.pageBytes = cut.signals().pageBytes;
        report.httpStatus = fetch.httpStatus;
        report.detail = fetch.detail;
        const SitePageCut& parse = cut.cut();
        report.verdict = siteVerdict(fetch, report.rows, stop.stop_requested());
        // Only a search that went through the whole page shows that nothing
        // in it matched; a limit's verdict is told below.
        if (report.rows == 0 && parse.end == MatchEnd::Complete) {
            SitePageRules rules;
            rules.encoding = definition.encoding;
            rules.pattern = definition.pattern;
            rules.noResults = definition.noResults;
            SiteJudgement judged =
                judgeSitePage(fetch, cut.signals(), cut.prepared(), report.rows, stop.stop_requested(), rules);
            report.verdict = judged.verdict;
            report.detail = std::move(judged.detail);
        }
        report.elapsed = fetched->elapsed;
        notePatternLimit(parse, report);
        if (options.keepPages == RunOptions::KeptPages::All ||
            (options.keepPages == RunOptions::KeptPages::WithoutRows && report.rows == 0 &&
             report.verdict != SiteVerdict::Cancelled)) {
            report.page = std::make_shared<const Text>(cut.takePage());
        }
        fetched.reset();
        cuts[slot].reset();
        // A big page's cut leaves many small freed blocks behind; hand them
        // back before the next page is taken, so that the peak is one
        // site's and not the sum of the holes they leave.
        ::malloc_trim(0);
        if (options.suspensions && report.verdict != SiteVerdict::Cancelled)
            options.suspensions->record(report, std::chrono::system_clock::now());
        hooks.siteFinished(report);
    }
}

std::optional<SiteReport> runOneSite(const SiteCatalogue& catalogue, int site, const Text& keyword,
                                     std::stop_token stop, const RunOptions& options) {
    struct Hooks final : ModeRunHooks {
        std::optional<SiteReport> report;
        void showStatus(const Text&) override {}
        void siteFinished(const SiteReport& finished) override { report = finished; }
    } hooks;
    // Rows are not kept: the report counts them.
    struct Discard final : ResultList {
        bool append(ResultRow) override { return true; }
    } rows;
    if (!catalogue.site(site)) return std::nullopt;
    const int sites[] = {site};
    runSites(catalogue, sites, keyword, hooks, rows, std::move(stop), options);
    return std::move(hooks.report);
}

void runSearch(const SiteCatalogue& catalogue, const SearchRequest& request, ModeRunHooks& hooks,
               ResultList& list, std::stop_token stop, const RunOptions& options) {
    const std::vector<int> sites = catalogue.sitesOfMode(request.mode);
    runSites(catalogue, sites, request.keyword, hooks, list, stop, options);
}

}  // namespace velmora
