// Finding a byte string in a long text at the speed of memory: two of the
// needle's bytes are compared at many places at once (the anchored scan),
// and only the places where both fit are compared in full.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/anchored_scan.h"

namespace velmora {

// Is byte `at` of `bytes` the second byte of a double-byte character,
// counted from `boundary` (<= at), a character boundary? A byte below 0x80
// ends a character, so only the run of bytes >= 0x80 just before `at`
// tells: an odd run leaves `at` paired with the byte before it.
inline bool isSecondByte(const unsigned char* bytes, std::size_t boundary, std::size_t at) {
    std::size_t run = 0;
    while (at - run > boundary && bytes[at - run - 1] >= 0x80) ++run;
    return run % 2 != 0;
}

// The first place at or after `from` where `needle` stands (bytes compared
// exactly), or npos. An empty needle stands at `from`. Its first and last
// bytes are the anchors.
std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from = 0);

// The same for one needle sought again and again over long texts (a page
// step): its anchors are two of its bytes that pages rarely hold together,
// chosen once.
class ByteFinder {
public:
    explicit ByteFinder(std::string_view needle);
    std::size_t find(std::string_view text, std::size_t from = 0) const;
    // Every occurrence that a search from `from` (a character boundary)
    // and then from the end of each one found would find, counting only
    // those on a character boundary, handed to `visit(at)` left to right:
    // in one pass over the text, where a search per occurrence would set
    // out anew each time.
    template <class Visit>
    void forEachOnCharBoundary(std::string_view text, std::size_t from, const Visit& visit) const {
        const std::size_t n = needle_.size();
        if (n == 0 || from > text.size() || text.size() - from < n) return;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        std::size_t boundary = from;  // every candidate from here on is sought from it
        anchored_scan::find(anchors_, bytes, from, text.size() - n, [&](std::size_t at) {
            if (at < boundary || !exact_.at(bytes, text.size(), at)) return false;
            if (isSecondByte(bytes, boundary, at)) {
                boundary = at + 1;  // the next character starts after it
                return false;
            }
            visit(at);
            boundary = at + n;
            return false;  // on to the next: the scan goes through to the end
        });
    }
    std::string_view needle() const { return needle_; }

private:
    std::string needle_;
    ScanAnchors anchors_;
    ExactBytes exact_;
};

}  // namespace velmora
