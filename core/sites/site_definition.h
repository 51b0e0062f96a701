// A site as data: what one definition file (data/sites/<id>.toml, or a
// user's copy) says about a site, read and checked by the loader
// (site_loader.h) and used by the one engine (site_engine.h). Every text
// is GBK here; the file's UTF-8 was converted when it was read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/playerpage/film_site.h"
#include "core/scrapers/compiled_pattern.h"
#include "core/scrapers/search_modes.h"
#include "core/text/text.h"
#include "core/web/proxy.h"

namespace velmora {

// How the keyword goes into the search address.
enum class KeywordEncoding { Gbk, Utf8 };

// A search mode (its code) the site belongs to, and its place in that
// mode's visiting order (the mode visits its sites by rising place; 0: no
// place given, after every site that has one).
struct SiteModePlace {
    std::int32_t mode;
    int place = 0;
    bool operator==(const SiteModePlace&) const = default;
};

// The search modes a definition may name, with their codes.
struct SiteModeName {
    const char* name;  // "online-play"
    std::int32_t code;
};
inline constexpr SiteModeName kSiteModeNames[] = {
    {"online-play", OnlinePlay},       {"qvod-resources", QvodResources}, {"baidu-yingyin", BaiduYingyin},
    {"video-download", VideoDownload}, {"mobile-films", MobileFilms},     {"mtv", Mtv},
};

// One step of page preparation, run on the whole page before matching.
struct PageStep {
    enum class Kind {
        Decode,   // percent escapes decoded and the UTF-8 read as GBK
        Remove,   // every occurrence of `text` removed
        StartAt,  // the page from `offset` bytes after the first `text` on;
                  // unchanged when `text` does not occur
    };
    Kind kind;
    Text text;
    std::size_t offset = 0;
};

// A template: literal texts and placeholders, put together in order.
struct TemplatePiece {
    enum class Kind { Literal, Group, Host, Label, Setting };
    Kind kind;
    Text text;      // Literal: the text; Setting: the setting's name
    int group = 0;  // Group: its number
};
using CellTemplate = std::vector<TemplatePiece>;

// A named filter applied to a cell's text, in the order written.
struct CellFilter {
    enum class Kind {
        Decode,            // percent escapes decoded, UTF-8 read as GBK
        Remove,            // each of `texts` removed, in order
        FirstBytes,        // at most `count` bytes kept (a GBK pair may be cut)
        PrefixHost,        // "http://" + host before the text
        PrefixHostUnless,  // as PrefixHost, unless the text holds `unless`
        Trim,              // blanks (space, TAB, CR, LF) at either end removed
    };
    Kind kind;
    std::vector<Text> texts;
    std::size_t count = 0;
    CellTemplate unless;
};

// How one cell of a row is made from a match.
struct CellRule {
    CellTemplate source;
    std::vector<CellFilter> filters;
};

// One row as the definition cuts it from a page.
struct SiteRow {
    Text title;
    Text link;
    Text site;
    std::optional<Text> extra;  // column 3 only for sites that write it
    bool operator==(const SiteRow&) const = default;
};

// The check a definition carries: a saved page and what it must give.
struct SiteTest {
    Text keyword;
    std::string page;  // the saved page's path, beside the definition file
    std::size_t rows = 0;
    std::optional<SiteRow> first;  // the first row, when given
    // Where the entries stand in the file, for errors about them.
    int pageLine = 0, pageColumn = 0;
    int rowsLine = 0, rowsColumn = 0;
};

struct SiteDefinition {
    std::string id;             // the file's stem: "youku"
    bool enabled = true;        // false: in no mode
    // The file said only "enabled = false": it switches off the site of
    // its id and defines nothing else.
    bool onlySwitchesOff = false;
    Text name;                  // "优酷网"
    std::optional<Text> label;  // column 2 of its rows; nothing: each row names its own
    Text status;                // shown while the site is searched
    std::vector<SiteModePlace> modes;
    std::string host;                  // "name[:port]"
    std::vector<std::string> mirrors;  // further hosts serving the same search
    Text path;                         // what follows the host, before the keyword
    Text suffix;                       // what follows the keyword
    KeywordEncoding encoding = KeywordEncoding::Gbk;
    // The connect and no-progress time-outs of its requests; nothing: the
    // run's own.
    std::optional<std::chrono::milliseconds> timeout;
    int retries = 0;  // further tries of a host after 429, 503 or a reset before any byte
    // The proxy of its requests ("none": direct); nothing: the run's.
    std::optional<ProxySetting> proxy;
    std::vector<PageStep> prepare;
    Text pattern;  // GBK
    std::shared_ptr<const CompiledPattern> compiled;
    int groupsRead = 0;  // the highest group number a template reads
    CellRule title, link, site;
    std::optional<CellRule> extra;
    std::optional<FilmSite> filmSite;
    std::optional<Text> noResults;  // the text the site shows when it found nothing
    // Named values for the templates ("video_host"), each with its default;
    // a user setting may replace them.
    std::vector<std::pair<std::string, Text>> settings;
    std::optional<SiteTest> test;
};

}  // namespace velmora
