// The run of one search mode's sites: each site's address, fetch, parse
// and verdict, reported to whoever shows the run (the main window, the
// command-line tool). The sites are the definitions of a catalogue; one
// engine cuts every page.
//
// Every site of the mode is fetched at once, each on a thread of its own;
// the pages are parsed, and their rows handed over, one site after the
// other in the mode's order, so the list ends exactly as a visit of one
// site after the other would leave it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/page_signals.h"
#include "core/run/run_options.h"
#include "core/scrapers/result_list.h"
#include "core/sites/site_catalogue.h"
#include "core/web/fetch.h"

namespace velmora {

// Why a site gave what it gave; one vocabulary for the command line and
// the desktop program.
enum class SiteVerdict {
    Ok,             // rows > 0, whatever the HTTP status
    NoRows,         // a page came back with status < 400, nothing matched, and it still looks like the site's
    LayoutChanged,  // status < 400, nothing matched, and the page lacks what the site's result page holds
    WrongEncoding,  // status < 400, nothing matched, and the page declares a charset other than the site's
    Challenge,      // status 403, 429 or 503 with an anti-bot interstitial instead of the page
    HttpError,      // status >= 400 and nothing matched
    Unreachable,    // DNS failure, refused, TLS failure, closed or reset before any byte
    CutOff,         // closed or reset after some bytes, and nothing matched
    TimedOut,       // no progress for the time-out, or the site's overall deadline passed
    TooLarge,       // cut at the size cap and nothing matched
    Refused,        // the address or a redirect broke the scheme, host or port rules
    Cancelled,      // the run was stopped
    PatternLimit,   // the pattern reached the engine's match, depth or heap limit
    SpillFailed,    // the page could not be kept on disk while it waited for its turn
    Suspended,      // not asked at all: the site said "too many requests" or sent an anti-bot page lately
};

// "ok", "no-rows", "layout-changed", "wrong-encoding", "challenge",
// "http-error", "unreachable", "cut-off", "timed-out", "too-large",
// "refused", "cancelled", "pattern-limit", "spill-failed", "suspended".
const char* verdictName(SiteVerdict verdict);

// The verdict of a site whose fetch ended as `fetch` and whose page gave
// `rows` rows; `cancelled` when the run was stopped during the site. It
// does not look into the page: a page without rows is NoRows or HttpError
// here, and judgeSitePage tells the rest.
SiteVerdict siteVerdict(const FetchResult& fetch, int rows, bool cancelled);

// What a site expects of its page, for the verdict of a page without rows.
struct SitePageRules {
    KeywordEncoding encoding = KeywordEncoding::Gbk;  // what its pages are written in
    std::string_view pattern;                         // GBK, the pattern in force
    // The text the site shows when it found nothing. The built-in sites
    // have none yet; a definition may give one.
    std::optional<Text> noResults;
};

// What the page as fetched says, read before its preparation (which may
// cut away its head): an anti-bot interstitial, its declared charset.
struct FetchedPageSignals {
    const char* challenge = nullptr;  // "Cloudflare", "DDoS-Guard"
    DeclaredCharset charset;
    std::size_t pageBytes = 0;  // the body as fetched
};
FetchedPageSignals readFetchedPage(const FetchResult& fetch);

struct SiteJudgement {
    SiteVerdict verdict = SiteVerdict::Ok;
    std::string detail;  // UTF-8, short
};

// The verdict and detail of a site: siteVerdict, and for a page without
// rows, in this order: an anti-bot interstitial with status 403, 429 or
// 503 is Challenge (not HttpError); with status < 400 a declared charset
// that is not the site's is WrongEncoding, a page that lacks the site's
// no-results text, or without one the pattern's longest fixed text, is
// LayoutChanged, and anything else stays NoRows. `preparedPage` is the
// page as the pattern saw it.
SiteJudgement judgeSitePage(const FetchResult& fetch, const FetchedPageSignals& pageSignals,
                            std::string_view preparedPage, int rows, bool cancelled,
                            const SitePageRules& rules);
// The same from what is known of a prepared page that was never held whole.
SiteJudgement judgeSitePage(const FetchResult& fetch, const FetchedPageSignals& pageSignals,
                            const PreparedPageFacts& preparedPage, int rows, bool cancelled,
                            const SitePageRules& rules);

// What a run searches: a mode and a keyword, both taken when it starts.
struct SearchRequest {
    std::int32_t mode = 0;
    Text keyword;  // GBK
};

struct SiteReport {
    int siteIndex = 0;     // the site's index in the run's catalogue
    std::string id;        // "youku"
    std::string nameUtf8;  // the site's name, "PPS视频网"
    Text statusText;       // GBK
    // False while the site is still to come; `verdict` and the figures
    // below mean something only once it is done.
    bool done = false;
    std::chrono::milliseconds elapsed{0};  // its own fetch and parse, not its wait for its turn
    std::size_t pageBytes = 0;             // the body as fetched, before preparation
    int rows = 0;
    int httpStatus = 0;  // 0 when no response came
    SiteVerdict verdict = SiteVerdict::Ok;
    std::string detail;  // UTF-8, short: "HTTP 404", "connect time-out after 18000 ms"
    int attempts = 0;    // requests made, on every host tried: 1 when none was tried again
    // The host that answered, or the last one tried ("name[:port]"); the
    // host in force until the site is done.
    std::string host;
    // The page as fetched, when the run's options keep it (shared, so that
    // copies of the report do not copy the page).
    std::shared_ptr<const Text> page;
};

// Verdicts of a page that came and gave no row, which a change of the
// site's definition may mend: no-rows, layout-changed, wrong-encoding.
bool repairableVerdict(SiteVerdict verdict);

// What a mode run asks of whoever shows it (the main window, the CLI).
class ModeRunHooks {
public:
    virtual ~ModeRunHooks() = default;
    // Called once at the start, with every site of the run not done yet.
    virtual void runPlanned(const std::vector<SiteReport>&) {}
    // Called when a site's turn comes, with its status text ("正在挖掘优酷网").
    virtual void showStatus(const Text& statusText) = 0;
    // Called after each site in turn, also for the site a stop cut off.
    virtual void siteFinished(const SiteReport&) {}
};

// Runs the sites `sites` (indexes into `catalogue`) for `keyword`: starts
// every site's fetch at once with `options` (time-outs, body cap, each
// site's deadline, where the pages come from), each with its own time-out,
// retries and mirrors when its definition names them, then takes the sites
// in the given order: status text, the page cut into whole rows (their
// host the one that answered) appended to `list`, report. The host
// settings in force when it starts hold for the whole run. A stop
// requested through `stop` cancels every fetch in flight and every wait
// for a retry, and nothing reaches `list` or `hooks` after the report of
// the site it cut off. A site suspended in the options' suspensions (unless
// they are ignored) is reported Suspended in its turn, with no request
// made; every other site that finishes uncancelled is recorded there. It
// neither empties `list` first nor finishes the run afterwards: the caller
// does both. Returns once every fetch thread has ended.
void runSites(const SiteCatalogue& catalogue, std::span<const int> sites, const Text& keyword,
              ModeRunHooks& hooks, ResultList& list, std::stop_token stop, const RunOptions& options = {});

// Site `site` of `catalogue` run alone for `keyword`, its rows left out (a
// test of one site, an editor's sample page): its report, or nothing when
// the catalogue has no such site or the run was stopped before its turn.
std::optional<SiteReport> runOneSite(const SiteCatalogue& catalogue, int site, const Text& keyword,
                                     std::stop_token stop, const RunOptions& options = {});

// runSites over the enabled sites of the request's mode, in its visiting
// order.
void runSearch(const SiteCatalogue& catalogue, const SearchRequest& request, ModeRunHooks& hooks,
               ResultList& list, std::stop_token stop, const RunOptions& options = {});

}  // namespace velmora
