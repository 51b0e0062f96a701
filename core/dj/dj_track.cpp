/*
 * Reads a track's media address from its page by matching the track script and joining its two
 * quoted pieces. lookupTrackAddress first fetches that page from the site's base address followed
 * by the list's link cell.
 */
#include "core/dj/dj_track.h"

#include "core/dj/dj_catalogue.h"
#include "core/web/fetch.h"

namespace velmora {

const std::string_view kDjTrackPattern =
    "<SCRIPT LANGUAGE=JavaScript>var s_bstr=\"(.*?)\"(.*?)var righturl=\"(.*?)\";</SCRIPT>";

Text parseDjTrackAddress(const Text& page, DjRegex& regex) {
    if (!regex.assign(kDjTrackPattern)) return {};
    std::vector<DjMatch> matches = regex.findAll(page);
    if (matches.empty()) return {};
    // Group 1 is the s_bstr text and group 3 the righturl text; group 2, the script between them,
    // is dropped.
    return matches.front()[1] + matches.front()[3];
}

Text lookupTrackAddress(const Text& cell, DjRegex& regex, const FetchRequest& options) {
    const Text address = djBaseAddress() + cell;
    return parseDjTrackAddress(fetchPage(address, nullptr, std::nullopt, nullptr, {}, nullptr, options), regex);
}

}  // namespace velmora
