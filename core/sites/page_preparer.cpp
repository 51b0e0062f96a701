#include "core/sites/page_preparer.h"

#include <algorithm>
#include <cstring>

#include "core/sites/site_text.h"
#include "core/text/find_bytes.h"

namespace velmora {

namespace {

// About this much of the fetched page is made ready per call: well within
// the cache that the scan reads it from next.
constexpr std::size_t kStretch = std::size_t{128} << 10;

// Where the first `text` stands, as a start_at step cuts: from `offset`
// bytes after its first byte; 0 when it does not occur.
std::size_t startAtCut(std::string_view page, const PageStep& step) {
    const int at = findText(page, step.text);
    if (at == kNotFound) return 0;
    return std::min(static_cast<std::size_t>(at - 1) + step.offset, page.size());
}

// `at`, or the byte before it when `at` is the second byte of a character
// (counted from `boundary`, a character boundary before it).
std::size_t onCharBoundary(std::string_view page, std::size_t boundary, std::size_t at) {
    return isSecondByte(reinterpret_cast<const unsigned char*>(page.data()), boundary, at) ? at - 1 : at;
}

// Where the bytes of a remove step's stretch that wait for more begin: a
// text of `length` bytes could still start there once more bytes come. A
// search goes on from a character boundary, as it would have: it steps
// back off the second byte of a character. All of `ready` with `final`.
std::size_t waitingFrom(std::string_view ready, std::size_t read, std::size_t length, bool final) {
    if (final) return ready.size();
    if (ready.size() - read < length) return read;
    const std::size_t end = onCharBoundary(ready, read, ready.size() - length + 1);
    return end <= read ? read : end;
}

// A remove step over `bytes` from `read` (a character boundary) on: every
// occurrence of `what` that lies whole in them goes, and `keep(from, to)`
// is called for each stretch kept between them. With `final` the bytes end
// the page; else the stretches stop where a later occurrence could start,
// and that place, returned, waits for more.
template <class Keep>
std::size_t removeFrom(std::string_view bytes, std::size_t read, const ByteFinder& what, bool final,
                       const Keep& keep) {
    const std::size_t length = what.needle().size();
    what.forEachOnCharBoundary(bytes, read, [&](std::size_t at) {
        keep(read, at);
        read = at + length;
    });
    const std::size_t end = waitingFrom(bytes, read, length, final);
    keep(read, end);
    return end;
}

// The same in place over the fetched bytes of `page` up to `limit`: the
// bytes kept move down to `write`.
void removeStretch(Text& page, const ByteFinder& what, std::size_t& read, std::size_t& write,
                   std::size_t limit, bool final) {
    read = removeFrom(std::string_view(page.data(), limit), read, what, final,
                      [&](std::size_t from, std::size_t to) {
                          if (write != from) std::memmove(page.data() + write, page.data() + from, to - from);
                          write += to - from;
                      });
}

// The same over new `bytes`, the bytes kept appended to `out`: the bytes
// taken; the ones after them wait for more.
std::size_t removeInto(Text& out, std::string_view bytes, const ByteFinder& what, bool final) {
    return removeFrom(bytes, 0, what, final,
                      [&](std::size_t from, std::size_t to) { out.append(bytes.substr(from, to - from)); });
}

}  // namespace

void runPageSteps(std::span<const PageStep> steps, Text& page) {
    for (const PageStep& step : steps) {
        switch (step.kind) {
            case PageStep::Kind::Decode:
                decodeSitePageInPlace(page);
                break;
            case PageStep::Kind::Remove:
                removeAllInPlace(page, step.text);
                break;
            case PageStep::Kind::StartAt:
                page.erase(0, startAtCut(page, step));
                break;
        }
    }
}

PagePreparer::PagePreparer(const std::vector<PageStep>& steps, Text& page) : page_(page) {
    // Leading start_at steps only move the start; then one remove or
    // decode step runs a stretch at a time. Any other order of steps is
    // run over the whole page here, as the steps are defined.
    std::size_t k = 0;
    for (; k < steps.size() && steps[k].kind == PageStep::Kind::StartAt; ++k)
        begin_ += startAtCut(std::string_view(page_).substr(begin_), steps[k]);
    if (k + 1 < steps.size()) {
        page_.erase(0, begin_);
        begin_ = 0;
        runPageSteps(std::span(steps).subspan(k), page_);
    } else if (k < steps.size()) {
        step_ = &steps[k];
        if (step_->kind == PageStep::Kind::Remove) remover_.emplace(step_->text);
    }
    read_ = write_ = step_ ? begin_ : page_.size();
}

std::string_view PagePreparer::grow() {
    if (read_ < page_.size()) advance();
    return std::string_view(page_).substr(begin_, write_ - begin_);
}

std::string_view PagePreparer::finish() {
    while (read_ < page_.size()) advance();
    return std::string_view(page_).substr(begin_, write_ - begin_);
}

void PagePreparer::advance() {
    const std::size_t size = page_.size();
    if (step_->kind == PageStep::Kind::Decode) {
        const std::size_t limit = std::min(size, read_ + kStretch);
        while (read_ < limit) {
            const PageStretch stretch = decodeStretchInPlace(page_, {read_, write_});
            read_ = stretch.read;
            write_ = stretch.write;
        }
        return;
    }
    // Remove, a stretch at a time.
    const std::size_t length = remover_->needle().size();
    const std::size_t limit = size - read_ > kStretch + length ? read_ + kStretch + length : size;
    removeStretch(page_, *remover_, read_, write_, limit, limit == size);
}

StreamingPagePreparer::StreamingPagePreparer(const std::vector<PageStep>& steps) : steps_(steps) {}

void StreamingPagePreparer::append(std::string_view bytes) {
    if (remover_ && !ended_) {
        appendRemoving(bytes);
        return;
    }
    page_.append(bytes);
    advance();
    closeGap();
}

void StreamingPagePreparer::closeGap() {
    // What the steps took out leaves a gap before the bytes still to
    // prepare, which are few: close it, or it would be kept and moved
    // along for as long as the page lasts.
    if (read_ > write_) {
        page_.erase(write_, read_ - write_);
        read_ = write_;
    }
}

void StreamingPagePreparer::appendRemoving(std::string_view bytes) {
    // The bytes held, which wait for more, are looked at with as many new
    // ones as the text could reach into.
    const std::size_t reach = std::min(bytes.size(), remover_->needle().size());
    const std::size_t joined = page_.size();
    page_.append(bytes.substr(0, reach));
    advance();
    if (read_ < joined) {
        // Too few new bytes to look past the ones held: the rest wait too.
        page_.append(bytes.substr(reach));
        advance();
        closeGap();
        return;
    }
    // Then the new bytes are looked at where they stand, and only those
    // kept are copied, once.
    const std::size_t from = read_ - joined;
    page_.resize(write_);
    const std::size_t taken = from + removeInto(page_, bytes.substr(from), *remover_, false);
    write_ = read_ = page_.size();
    page_.append(bytes.substr(taken));
}

void StreamingPagePreparer::end() {
    ended_ = true;
    advance();
}

void StreamingPagePreparer::drop(std::size_t bytes) {
    page_.erase(0, bytes);
    read_ -= bytes;
    write_ -= bytes;
}

void StreamingPagePreparer::advance() {
    // Leading start_at steps: the page from the cut on, once the text and
    // the bytes up to the cut have come.
    while (step_ < steps_.size() && steps_[step_].kind == PageStep::Kind::StartAt) {
        const PageStep& step = steps_[step_];
        const std::size_t at = findOnCharBoundary(page_, step.text, startFrom_);
        if (at == std::string_view::npos) {
            if (!ended_) {
                // Every place a whole text could start at has been looked at
                // up to here; go on from the character boundary after them.
                const std::size_t span = std::max<std::size_t>(step.text.size(), 2);
                if (page_.size() >= span)
                    startFrom_ = charBoundaryFrom(page_, startFrom_, page_.size() - span + 1);
                return;
            }
            // Not in the page: the step leaves it as it is.
        } else {
            const std::size_t cut = at + step.offset;
            if (cut > page_.size() && !ended_) return;
            page_.erase(0, std::min(cut, page_.size()));
        }
        ++step_;
        startFrom_ = 0;
    }
    const std::size_t size = page_.size();
    const std::size_t left = steps_.size() - step_;
    if (left > 1) {
        // Steps in an order that does not stream: over the whole page.
        if (!ended_) return;
        runPageSteps(std::span(steps_).subspan(step_), page_);
        step_ = steps_.size();
        read_ = write_ = page_.size();
        return;
    }
    const auto keep = [&](std::size_t end) {
        if (write_ != read_) std::memmove(page_.data() + write_, page_.data() + read_, end - read_);
        write_ += end - read_;
        read_ = end;
    };
    if (left == 0) {
        keep(size);
        return;
    }
    const PageStep& step = steps_[step_];
    if (step.kind == PageStep::Kind::Decode) {
        const std::size_t end = ended_ ? size : lastDecodeCut(page_, read_, size);
        while (read_ < end) {
            const PageStretch stretch = decodeStretchInPlace(page_, {read_, write_}, end);
            read_ = stretch.read;
            write_ = stretch.write;
        }
        return;
    }
    // Remove, over every byte that has come.
    if (step.text.empty()) {
        keep(size);
        return;
    }
    if (!remover_) remover_.emplace(step.text);
    removeStretch(page_, *remover_, read_, write_, size, ended_);
}

}  // namespace velmora
