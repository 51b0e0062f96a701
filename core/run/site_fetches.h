// The fetches of one run: every site's page is fetched at once, each on a
// thread of its own, and handed over in the run's order.
//
// A site with a cutter has its page cut into rows on its fetch thread as
// the body arrives, and what waits for its turn is the rows, never the
// page. A site without one has its page handed over whole.
//
// What arrives ahead of its turn (rows, or pages) waits in memory as long
// as all of it together holds at most the run's aheadBudgetBytes; past
// that, it goes on arriving into an unlinked temporary file and is read
// back when its turn comes. No fetch ever stops reading: a server kept
// waiting on a full connection may drop it, and a page ended that way can
// look complete.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

#include "core/run/run_options.h"
#include "core/scrapers/result_list.h"
#include "core/web/fetch.h"

namespace velmora {

class SpillFile;

// Where a cutter's rows go, a batch at a time: whole rows written by
// writeRowRecord. False when they can be taken no more (they could not be
// kept, or the run was stopped).
class RowOutlet {
public:
    virtual bool put(std::string_view rows) = 0;

protected:
    ~RowOutlet() = default;
};

// Cuts one site's page into rows on its fetch thread, as the body
// arrives. Only the answer that stands hands over bytes: a host that
// could not be reached, or an answer asked again, hands over none.
class PageCutter {
public:
    virtual ~PageCutter() = default;
    // The next body bytes of the answer of the plan's host number `host`.
    // False: no more are wanted (the rows can be taken no more).
    virtual bool read(std::size_t host, std::string_view bytes, RowOutlet& rows) = 0;
    // The answer has ended as `result` says; a body kept whole (see
    // FetchRequest::sink, and a run's page source) is still in it.
    virtual void end(std::size_t host, const FetchResult& result, RowOutlet& rows) = 0;
};

// One site's fetch: its search address on each host to try, in order (the
// host in force, then the mirrors); a host that cannot be reached gives
// way to the next. Each host is tried again after a 429, a 503 or a reset
// before any byte, `retries` times at most.
struct SiteFetchPlan {
    std::vector<Text> addresses;                       // empty: nothing to fetch
    std::optional<std::chrono::milliseconds> timeout;  // connect and no progress; nothing: the run's
    int retries = 0;
    ProxySetting proxy;  // none: direct
    // Cuts the page as it arrives (it must outlive the fetches); none: the
    // page is handed over whole by take().
    PageCutter* cutter = nullptr;
};

class SiteFetches {
public:
    struct Fetched {
        FetchResult result;
        std::chrono::milliseconds elapsed{0};  // the fetch's own time, every try and wait included
        int attempts = 0;                      // requests made, on every host
        std::size_t host = 0;                  // the address that gave `result`, in the plan's order
    };

    // Starts the fetch of every site with an address, with `options`; a
    // stop of `runStop` cancels them all.
    SiteFetches(const std::vector<SiteFetchPlan>& plans, std::stop_token runStop,
                const RunOptions& options = {});
    // One address a site, each tried once on its own host.
    SiteFetches(const std::vector<Text>& addresses, std::stop_token runStop, const RunOptions& options = {});
    // Cancels the fetches still in flight and waits for their threads.
    ~SiteFetches();
    SiteFetches(const SiteFetches&) = delete;
    SiteFetches& operator=(const SiteFetches&) = delete;

    // Makes it `slot`'s turn and waits for its page, with the whole body in
    // memory; nothing when the run was stopped first. A fetch that got no
    // thread of its own is made here.
    std::optional<Fetched> take(std::size_t slot);
    // For a slot with a cutter: makes it its turn and hands each of its
    // rows to `append`, in order, as they come, until the fetch has ended;
    // then the fetch's result, its body empty. Rows that could not be kept
    // while they waited give the result SpillFailed. Nothing when the run
    // was stopped first, or `append` declined a row.
    std::optional<Fetched> takeRows(std::size_t slot, const std::function<bool(ResultRow&&)>& append);

    // Bytes that pages ahead of their turn hold in memory now.
    std::size_t aheadBytes();

private:
    struct Slot {
        SiteFetchPlan plan;
        bool threaded = false;
        bool done = false;
        std::size_t aheadBytes = 0;  // held in memory while it was not its turn
        Fetched fetched;
        // A cutter's rows not taken yet, written one after the other: those
        // in `spill` from `spillTaken` on first, then those in `rows`.
        Text rows;
        std::shared_ptr<SpillFile> spill;
        std::size_t spillTaken = 0;  // bytes of `spill` taken
        std::string rowsLost;        // why the rows could not be kept; empty while they could
    };
    class SlotMemory;
    class SlotRows;
    // Rows of the site whose turn it is that the run has not taken yet are
    // held in memory up to this; more go to disk.
    static constexpr std::size_t kTurnRowsBytes = std::size_t{4} << 20;

    Fetched timedFetch(std::size_t slot, BodyMemory* memory);
    bool holdRows(std::size_t slot, std::string_view records);
    // Some of the slot's rows wait on disk: every new one goes there too,
    // so that they come back in order.
    static bool rowsOnDisk(const Slot& slot);
    // Makes it `slot`'s turn (the lock held): what it holds no longer
    // counts against the memory for what waits.
    Slot& startTurn(std::size_t slot);
    FetchResult fetchOnce(const FetchRequest& request);
    void fetchOnThread(std::size_t slot);
    bool grow(std::size_t slot, std::size_t bytes);
    void shrink(std::size_t slot, std::size_t bytes);

    std::stop_token runStop_;
    RunOptions options_;
    std::stop_source cancel_;
    std::optional<std::stop_callback<std::function<void()>>> cancelOnRunStop_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<Slot> slots_;
    std::size_t turn_ = 0;
    std::size_t aheadBytes_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
