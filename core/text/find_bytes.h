// Finding a byte string in a long text at the speed of memory: the first
// and last bytes of the needle are compared 64 places at a time (16 where
// the processor has no AVX2), and only the places where both fit are
// compared in full.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

// The first place at or after `from` where `needle` stands (bytes compared
// exactly), or npos. An empty needle stands at `from`.
std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from = 0);

}  // namespace velmora
