// Finding a byte string in a long text at the speed of memory: two of the
// needle's bytes are compared at many places at once (the anchored scan),
// and only the places where both fit are compared in full.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/anchored_scan.h"

namespace velmora {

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
    std::string_view needle() const { return needle_; }

private:
    std::string needle_;
    ScanAnchors anchors_;
    ExactBytes exact_;
};

}  // namespace velmora
