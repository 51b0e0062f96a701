// A fetched page prepared in place just ahead of the scan that cuts it:
// the definition's steps run a stretch at a time, each stretch while the
// scan is about to read it, so a long page is gone through once, while it
// is in the cache, and never copied whole. The bytes come out as the steps
// run over the whole page would make them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/sites/site_definition.h"
#include "core/text/find_bytes.h"

namespace velmora {

// The steps run over the whole page, one after the other, in place.
void runPageSteps(std::span<const PageStep> steps, Text& page);

class PagePreparer {
public:
    // `page` is rewritten in place and must outlive the preparer.
    PagePreparer(const std::vector<PageStep>& steps, Text& page);

    // The prepared part of the page, after readying about one more
    // stretch; no longer than the last one: the page is prepared whole.
    std::string_view grow();
    // The rest prepared too: the whole prepared page (a view of `page`).
    std::string_view finish();

private:
    void advance();

    Text& page_;
    std::size_t begin_ = 0;  // where the prepared page starts (start_at steps)
    // The step run a stretch at a time, if any; the bytes before `write_`
    // are final, those from `read_` on are still the fetched ones.
    const PageStep* step_ = nullptr;
    std::optional<ByteFinder> remover_;  // a remove step's text, when that is the step
    std::size_t read_ = 0, write_ = 0;
};

// A page prepared as it arrives, a piece at a time, keeping only the
// prepared bytes its reader has not let go of and the fetched bytes not
// prepared yet. The prepared bytes are those of the whole page's
// preparation. A leading start_at step keeps the page until its text
// comes (without it the page stays whole); more than one step after the
// start_at steps, and every fetched byte waits for the page's end.
class StreamingPagePreparer {
public:
    explicit StreamingPagePreparer(const std::vector<PageStep>& steps);

    // The next fetched bytes: as much more as can be is prepared.
    void append(std::string_view bytes);
    // The page has ended: the rest is prepared.
    void end();
    bool ended() const { return ended_; }

    // The prepared bytes kept: they never change, and more follow them.
    std::string_view prepared() const { return std::string_view(page_).substr(0, write_); }
    // The first `bytes` prepared bytes are no longer needed.
    void drop(std::size_t bytes);
    // Every byte held now, prepared or not.
    std::size_t heldBytes() const { return page_.size(); }
    // Bytes appended from now on are prepared as they stand: no step is
    // left to run on them.
    bool passesThrough() const { return step_ == steps_.size(); }

private:
    void advance();
    void closeGap();
    void appendRemoving(std::string_view bytes);

    const std::vector<PageStep>& steps_;
    Text page_;  // prepared bytes up to `write_`; fetched ones from `read_` on
    std::size_t read_ = 0, write_ = 0;
    std::size_t step_ = 0;       // the next step to take up
    std::size_t startFrom_ = 0;  // where a start_at step's text is sought from (a character boundary)
    // The text of the remove step once it is the one step left: the bytes
    // then come in with its occurrences left out.
    std::optional<ByteFinder> remover_;
    bool ended_ = false;
};

}  // namespace velmora
