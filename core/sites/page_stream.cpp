#include "core/sites/page_stream.h"

#include <algorithm>
#include <exception>

namespace velmora {

namespace {

// Bytes kept are dropped only at a byte below 0x80: whether a later byte
// is the second of a double-byte character is read back to such a byte,
// and must read as within the whole page. This far back is looked for one.
constexpr std::size_t kDropSearchBytes = std::size_t{64} << 10;
// Bytes held up to this are searched together with as many new ones before
// the new ones are searched where they stand, so that a piece is seldom
// copied whole.
constexpr std::size_t kStitchBytes = std::size_t{4} << 10;

}  // namespace

SitePageStream::SitePageStream(const SiteDefinition& site, SiteValues values,
                               std::function<bool(SiteRow&&)> take, std::stop_token stop,
                               MatchDeadline deadline)
    : site_(site), values_(std::move(values)), take_(std::move(take)), preparer_(site.prepare) {
    forwardStop_.emplace(std::move(stop), [this] { ended_.request_stop(); });
    if (!site_.compiled) return;
    matches_ = std::make_unique<PatternStream>(
        site_.compiled,
        [this](const MatchGroups& match) {
            if (ended_.stop_requested()) return;
            if (take_(siteRowFromMatch(site_, match, values_)))
                ++rows_;
            else
                ended_.request_stop();
        },
        ended_.get_token(), deadline);
}

SitePageStream::~SitePageStream() = default;

void SitePageStream::watch(Text text, bool ignoreCase) {
    watched_ = std::move(text);
    watchIgnoresCase_ = ignoreCase;
}

bool SitePageStream::add(std::string_view bytes) {
    if (broken_) return false;
    try {
        if (preparer_.passesThrough() && preparer_.heldBytes() == 0) {
            // Nothing held and nothing to prepare: the bytes are searched
            // where they stand, and only what the search still needs is kept.
            cutInPlace(bytes);
        } else if (preparer_.passesThrough() && preparer_.heldBytes() <= kStitchBytes &&
                   bytes.size() > kStitchBytes) {
            stitch(bytes);
        } else {
            preparer_.append(bytes);
            cut();
        }
    } catch (const std::exception&) {
        // A page that breaks the preparation or a row gives no further row.
        broken_ = true;
        ended_.request_stop();
    }
    return !ended_.stop_requested();
}

SitePageCut SitePageStream::end() {
    SitePageCut result;
    result.end = MatchEnd::Stopped;
    if (!broken_) {
        try {
            preparer_.end();
            const std::string_view prepared = preparer_.prepared();
            lookForWatched(prepared);
            if (matches_)
                result.end = matches_->end(prepared);
            else
                result.end = MatchEnd::Complete;
        } catch (const std::exception&) {
            broken_ = true;
        }
    }
    result.rows = rows_;
    return result;
}

void SitePageStream::cut() {
    const std::string_view prepared = preparer_.prepared();
    lookForWatched(prepared);
    if (matches_) matches_->more(prepared);
    dropUnneeded(prepared);
}

void SitePageStream::cutInPlace(std::string_view bytes) {
    lookForWatched(bytes);
    if (matches_) matches_->more(bytes);
    const std::size_t at = dropPoint(bytes);
    forget(at);
    preparer_.append(bytes.substr(at));
}

void SitePageStream::stitch(std::string_view bytes) {
    // The few bytes held, with the start of the new ones, are searched
    // together; once nothing held is needed any more, the rest of the new
    // bytes are searched where they stand. A match that goes on from the
    // bytes held takes them all into the bytes kept.
    const std::size_t held = preparer_.heldBytes();
    preparer_.append(bytes.substr(0, kStitchBytes));
    const std::string_view prepared = preparer_.prepared();
    lookForWatched(prepared);
    if (matches_) matches_->more(prepared);
    if (neededFrom(prepared) < held || static_cast<unsigned char>(prepared[held - 1]) >= 0x80) {
        preparer_.append(bytes.substr(kStitchBytes));
        cut();
        return;
    }
    forget(held);
    preparer_.drop(preparer_.heldBytes());
    cutInPlace(bytes);
}

void SitePageStream::forget(std::size_t bytes) {
    if (matches_) matches_->dropped(bytes);
    watchFrom_ -= std::min(watchFrom_, bytes);
    droppedBytes_ += bytes;
}

std::size_t SitePageStream::neededFrom(std::string_view prepared) const {
    std::size_t needed = matches_ && !ended_.stop_requested() ? matches_->needed() : prepared.size();
    if (!watched_.empty() && !sawWatched_) needed = std::min(needed, watchFrom_);
    return std::min(needed, prepared.size());
}

std::size_t SitePageStream::dropPoint(std::string_view prepared) const {
    const std::size_t needed = neededFrom(prepared);
    std::size_t at = needed;
    const std::size_t lowest = needed > kDropSearchBytes ? needed - kDropSearchBytes : 0;
    while (at > lowest && static_cast<unsigned char>(prepared[at - 1]) >= 0x80) --at;
    if (at == 0 || static_cast<unsigned char>(prepared[at - 1]) >= 0x80) return 0;
    return at;
}

void SitePageStream::lookForWatched(std::string_view prepared) {
    if (watched_.empty() || sawWatched_) return;
    const int from = static_cast<int>(watchFrom_) + 1;
    if ((watchIgnoresCase_ ? findTextIgnoreCase(prepared, watched_, from)
                           : findText(prepared, watched_, from)) != kNotFound) {
        sawWatched_ = true;
        return;
    }
    // Every boundary where the whole text could stand has been looked at;
    // go on from the first one after them.
    const std::size_t span = std::max<std::size_t>(watched_.size(), 2);
    if (prepared.size() < span) return;
    watchFrom_ = charBoundaryFrom(prepared, watchFrom_, prepared.size() - span + 1);
}

void SitePageStream::dropUnneeded(std::string_view prepared) {
    const std::size_t at = dropPoint(prepared);
    // Dropped only when what moves is no more than what goes, so that the
    // moves cost no more than one pass over the page.
    if (at == 0 || preparer_.heldBytes() - at > at) return;
    preparer_.drop(at);
    forget(at);
}

}  // namespace velmora
