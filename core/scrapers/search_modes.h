// Search modes: each is a list of sites, visited in the order the site
// definitions give (see core/sites/site_catalogue.h).
#pragma once

#include <cstdint>

namespace velmora {

enum SearchMode : std::int32_t {
    OnlinePlay = 1,
    QvodResources = 11,
    BaiduYingyin = 12,
    VideoDownload = 2,
    MobileFilms = 3,
    Mtv = 4,
};

// Every mode code, in the order the modes are offered.
inline constexpr std::int32_t kSearchModes[] = {OnlinePlay,    QvodResources, BaiduYingyin,
                                                VideoDownload, MobileFilms,   Mtv};

bool isSearchMode(std::int32_t code);

}  // namespace velmora
