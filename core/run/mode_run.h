// The run of one search mode's sites: each site's address, fetch, parse
// and verdict, reported to whoever shows the run (the main window, the
// command-line tool).
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "core/scrapers/result_list.h"
#include "core/scrapers/scraper_table.h"
#include "core/web/fetch.h"

namespace velmora {

// Why a site gave what it gave; one vocabulary for the command line and
// the desktop program.
enum class SiteVerdict {
    Ok,           // rows > 0, whatever the HTTP status
    NoRows,       // a page came back with status < 400 and nothing matched
    HttpError,    // status >= 400 and nothing matched
    Unreachable,  // DNS failure, refused, TLS failure, closed or reset before any byte
    TimedOut,     // no progress for the time-out
    TooLarge,     // cut at the size cap and nothing matched
    Refused,      // the address or a redirect broke the scheme, host or port rules
    Cancelled,    // the run was stopped
};

// "ok", "no-rows", "http-error", "unreachable", "timed-out", "too-large",
// "refused", "cancelled".
const char* verdictName(SiteVerdict verdict);

// The verdict of a site whose fetch ended as `fetch` and whose page gave
// `rows` rows; `cancelled` when the run was stopped during the site.
SiteVerdict siteVerdict(const FetchResult& fetch, int rows, bool cancelled);

struct SiteReport {
    int scraperIndex = 0;
    Text statusText;  // GBK
    std::chrono::milliseconds elapsed{0};
    std::size_t pageBytes = 0;  // the body as fetched, before preparation
    int rows = 0;
    int httpStatus = 0;  // 0 when no response came
    SiteVerdict verdict = SiteVerdict::Ok;
    std::string detail;  // UTF-8, short: "HTTP 404", "connect time-out after 18000 ms"
};

// What a mode run asks of whoever shows it (the main window, the CLI).
class ModeRunHooks {
public:
    virtual ~ModeRunHooks() = default;
    // Called before each site with its status text ("正在挖掘优酷网").
    virtual void showStatus(const Text& statusText) = 0;
    // The keyword, read afresh for every site.
    virtual Text readKeyword() = 0;
    // Called after each site, also when it was cancelled.
    virtual void siteFinished(const SiteReport&) {}
};

// Visits the sites of `mode` in worker-table order: status text, keyword,
// search. A stop requested through `stop` ends it before the next site,
// row or cell and aborts the fetch in flight. It neither empties `list`
// first nor finishes the run afterwards: the caller does both.
void runModeSites(const ScraperTable& table, std::int32_t mode, ModeRunHooks& hooks, ResultList& list,
                  std::stop_token stop);

}  // namespace velmora
