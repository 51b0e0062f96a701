// Everything that is one site's own, in one place: each site file under
// sites/ defines one SiteDescriptor, and the site table lists them in
// table order. The mode table, the host defaults, the command-line tool
// and the desktop program read the sites from there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/scrapers/compiled_pattern.h"
#include "core/playerpage/film_site.h"
#include "core/text/text.h"

namespace velmora {

struct HostSettings;

enum class KeywordEncoding { Gbk, Utf8 };

// A search mode the site belongs to, and its place in that mode's visiting
// order (the mode visits its sites by rising place).
struct ModePlace {
    std::int32_t mode;
    int place;
};

// The cells of one row as a site's row mapping produced them.
struct RowCells {
    Text title;
    Text link;
    Text site;
    std::optional<Text> extra;  // column 3 only for the sites that write it
};

// What a row mapping may read besides the match.
struct SiteRowContext {
    const Text& label;     // the site's label as GBK text; empty when taken from each result
    const Text& host;      // the site's host setting
    const HostSettings& settings;
};

struct SiteDescriptor {
    const char* nameUtf8;        // "PPS视频网"
    const char* labelUtf8;       // column 2 of its rows ("pps视频网"); nullptr: taken from each result
    const char* statusTextUtf8;  // shown while the site is searched ("正在挖掘PPS视频网")
    std::span<const ModePlace> modes;
    const char* defaultHost;  // "name[:port]"
    const char* path;         // what follows the host, before the keyword
    const char* suffix;       // what follows the keyword
    KeywordEncoding encoding;
    void (*preparePage)(Text& page);  // nullptr: parsed as fetched
    const char* patternUtf8;          // matched as GBK
    int groupsRead;                   // the highest group number mapRow reads
    RowCells (*mapRow)(const MatchGroups& match, const SiteRowContext& context);
    // The film site whose rows open in the program's own player window;
    // nothing for a site whose rows go to the browser.
    std::optional<FilmSite> filmSite = std::nullopt;
};

}  // namespace velmora
