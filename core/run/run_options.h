// What a run gives every fetch of its sites, explicitly: nothing reaches a
// fetch thread through the state of the thread that started the run.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/web/fetch.h"

namespace velmora {

class SiteSuspensions;

struct RunOptions {
    FetchTimeouts timeouts;
    std::size_t bodyCap = kMaxBodyBytes;
    // Each site's fetch ends by then however steadily its server sends, so
    // a server that drips a byte now and then cannot hold a run forever.
    std::chrono::milliseconds deadline{120000};
    // The wait before a site's first retry when its server names none; it
    // doubles with each further retry (30 s at most).
    std::chrono::milliseconds retryBackOff{500};
    // Memory that the pages which arrive ahead of their turn may hold
    // together; the rest of them goes to files in `spillDirectory`
    // (empty: $TMPDIR, else /tmp).
    std::size_t aheadBudgetBytes = 16u << 20;
    std::string spillDirectory;
    // Where the pages come from: the network unless this is set (tests
    // script the pages a run gets). Called on the fetch threads, for every
    // site at once; what it throws counts as a connection that failed.
    std::function<FetchResult(const FetchRequest&)> pageSource;
    // Which pages each site's report keeps, as fetched (before their
    // preparation): none (the command line), those that gave no row (a
    // repair starts from them), or all (an editor's sample page).
    enum class KeptPages { None, WithoutRows, All };
    KeptPages keepPages = KeptPages::None;
    // Sites suspended for asking too often: skipped (no request at all),
    // and each finished site's report recorded. Nothing: no suspension.
    SiteSuspensions* suspensions = nullptr;
    // The proxy of every site that names none of its own; nothing: the
    // settings' (hostSettings().proxy) when the run starts.
    std::optional<ProxySetting> proxy;
    // Runs suspended sites anyway (their reports are still recorded).
    bool ignoreSuspension = false;
};

}  // namespace velmora
