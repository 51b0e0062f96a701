// A fetched page prepared in place just ahead of the scan that cuts it:
// the definition's steps run a stretch at a time, each stretch while the
// scan is about to read it, so a long page is gone through once, while it
// is in the cache, and never copied whole. The bytes come out as the steps
// run over the whole page would make them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/sites/site_definition.h"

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
    std::size_t read_ = 0, write_ = 0;
};

}  // namespace velmora
