// Reads a site definition file (TOML, UTF-8) into a SiteDefinition. The
// format is described in the manual page velmora-sites(5). A file is
// either read whole and sound - its pattern compiles, every template reads
// only groups the pattern has, every text has a GBK form - or refused with
// one error that names the file, the line and the column.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/sites/site_definition.h"

namespace velmora {

struct SiteDefinitionError {
    std::string file;
    int line = 1;
    int column = 1;
    std::string message;
    // "file:line:column: message"
    std::string text() const;
};

struct SiteLoadResult {
    std::optional<SiteDefinition> definition;
    SiteDefinitionError error;  // meaningful when there is no definition
};

// `content` is the file's bytes; `file` is the name errors give and whose
// stem (the name without folders and without ".toml") is the site's id.
SiteLoadResult parseSiteDefinition(std::string_view content, const std::string& file);

// The most bytes a definition file and a test page may have: a definition
// is a few lines, a saved page a search result page.
inline constexpr std::size_t kSiteFileBytes = std::size_t{1} << 20;
inline constexpr std::size_t kSitePageBytes = std::size_t{64} << 20;

// The bytes of the regular file at `path`, at most `limit` of them; nothing
// for a file that cannot be read, is not a regular file or is longer, and
// `why` says which.
std::optional<std::string> readSiteFile(const std::string& path, std::size_t limit, std::string* why);

// Reads the file at `path` (at most kSiteFileBytes) and parses it.
SiteLoadResult loadSiteDefinitionFile(const std::string& path);

// Messages quote keys and values from a file, which may hold line breaks
// and other control bytes: written escaped ("\n", "\x01"), an error stays
// one line.
std::string oneLineMessage(std::string_view message);

// Is `id` a site id: lower-case ASCII letters and digits, words joined by
// single hyphens ("kuaibo-search").
bool isSiteId(std::string_view id);

}  // namespace velmora
