// A fetched page cut into rows while it arrives: prepared a piece at a
// time, each row handed over as soon as its match stands whole, and only
// the bytes of a match in progress kept, so a page is never held whole
// (unless its preparation or its pattern needs it: a start_at text that
// has not come yet, steps that do not stream, a pattern PCRE2 matches).
// The rows are those cutSitePage gives for the whole page.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/sites/page_preparer.h"
#include "core/sites/site_engine.h"

namespace velmora {

class SitePageStream {
public:
    // `site` must outlive the stream.
    SitePageStream(const SiteDefinition& site, SiteValues values, std::function<bool(SiteRow&&)> take,
                   std::stop_token stop = {}, MatchDeadline deadline = MatchDeadline::max());
    ~SitePageStream();
    SitePageStream(const SitePageStream&) = delete;
    SitePageStream& operator=(const SitePageStream&) = delete;

    // Also looks for `text` in the prepared page, exactly or with ASCII
    // letters compared without regard to case, each found only where it
    // starts on a character boundary: what a page without rows is judged
    // by. Before the first bytes.
    void watch(Text text, bool ignoreCase);

    // The page's next bytes. False once no more are wanted: `take`
    // declined a row, a stop was requested, or the page broke the cut.
    bool add(std::string_view bytes);
    // The page has ended: the rest of it is cut. The cut's `prepared` is
    // empty: the page is not kept.
    SitePageCut end();

    // How long the prepared page was, and whether the watched text stood
    // in it (meaningful after end()).
    std::size_t preparedBytes() const { return droppedBytes_ + preparer_.prepared().size(); }
    bool sawWatched() const { return sawWatched_; }
    // Every byte held now (for the measures of the memory a cut needs).
    std::size_t heldBytes() const { return preparer_.heldBytes(); }

private:
    void cut();
    void cutInPlace(std::string_view bytes);
    void stitch(std::string_view bytes);
    // The first byte the cut still needs (the prepared bytes' end when none).
    std::size_t neededFrom(std::string_view prepared) const;
    void lookForWatched(std::string_view prepared);
    // Where the bytes the cut still needs begin, at a byte below 0x80 (or
    // 0: none can go).
    std::size_t dropPoint(std::string_view prepared) const;
    void dropUnneeded(std::string_view prepared);
    // The first `bytes` bytes of the page kept are gone: the search's and
    // the watch's places count from after them.
    void forget(std::size_t bytes);

    const SiteDefinition& site_;
    SiteValues values_;
    std::function<bool(SiteRow&&)> take_;
    std::stop_source ended_;  // the caller's stop, a declined row, a broken page
    std::optional<std::stop_callback<std::function<void()>>> forwardStop_;
    StreamingPagePreparer preparer_;
    std::unique_ptr<PatternStream> matches_;
    int rows_ = 0;
    bool broken_ = false;
    std::size_t droppedBytes_ = 0;
    Text watched_;
    bool watchIgnoresCase_ = false;
    bool sawWatched_ = false;
    std::size_t watchFrom_ = 0;  // a character boundary of the prepared bytes kept
};

}  // namespace velmora
