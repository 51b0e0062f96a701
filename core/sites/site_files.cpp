/*
 * Carries out the user's catalogue changes as files in the user's site folder, named <id>.toml,
 * with a saved test page <id>.html beside a definition. Every write goes through
 * writeFileAtomically, and removals and folder creation go through std::filesystem with error
 * codes, each failure becoming a "path: reason" message. switchSite and removeUserSite act on a
 * CatalogueSite as loaded, using its source path and its switchedOffBy file. saveUserSite and
 * withSiteTest work on definition text and parse it with parseSiteDefinition before anything is
 * written. withEnabled edits the text line by line so that comments survive, while withSiteTest
 * rewrites the whole TOML.
 */
#include "core/sites/site_files.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "core/io/atomic_file.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_check.h"
#include "core/sites/toml.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Joins folder and "<id><ending>" as a path, e.g. folder "sites", id "youku", ending ".toml" gives
// "sites/youku.toml" (with the platform's separator).
std::string userFile(const std::string& folder, std::string_view id, std::string_view ending) {
    return (fs::path(folder) / (std::string(id) + std::string(ending))).string();
}

// std::filesystem::remove reports a file that is not there by returning false without an error
// code, so a missing file counts as removed here; only a real failure gives false and "path:
// message".
bool removeFile(const std::string& path, std::string* error) {
    std::error_code failed;
    fs::remove(path, failed);
    if (!failed) return true;
    if (error) *error = path + ": " + failed.message();
    return false;
}

// create_directories also makes missing parent folders, and a folder that is already there is no
// error.
bool makeFolder(const std::string& folder, std::string* error) {
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (!failed) return true;
    if (error) *error = folder + ": " + failed.message();
    return false;
}

// A line that is empty, holds only spaces, tabs or '\r', or whose first other character is '#'.
bool isBlankOrComment(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first == std::string_view::npos || line[first] == '#';
}

}  // namespace

// A built-in's text is looked up by id among the compiled files; a user's file is read from its
// source path, capped at kSiteFileBytes, and an unreadable file gives "path: reason".
std::optional<std::string> siteDefinitionText(const CatalogueSite& site, std::string* why) {
    if (site.builtIn()) {
        for (const BuiltInSiteFile& file : builtInSiteFiles())
            if (file.id == site.definition.id) return std::string(file.content);
        if (why) *why = "no built-in file for '" + site.definition.id + "'";
        return std::nullopt;
    }
    std::string reason;
    std::optional<std::string> text = readSiteFile(site.source, kSiteFileBytes, &reason);
    if (!text && why) *why = site.source + ": " + reason;
    return text;
}

// Empty when the definition has no [test]; a user's page is read from the path siteTestPagePath
// derives from the test and the source, capped at kSitePageBytes, and a page that does not read
// also gives empty.
std::string siteSavedPage(const CatalogueSite& site) {
    if (!site.definition.test) return {};
    if (site.builtIn()) return std::string(builtInSitePage(site.definition.id));
    std::optional<std::string> page =
        readSiteFile(siteTestPagePath(site.definition, site.source), kSitePageBytes, nullptr);
    return page ? std::move(*page) : std::string();
}

std::string withEnabled(std::string_view text, bool enabled) {
    const std::string line = enabled ? "enabled = true" : "enabled = false";
    // Top-level keys stand before the first table header.
    std::size_t pos = 0, insertAt = std::string_view::npos;
    // Walks line by line only through the top-level part; e.g. for "name = \"x\"\n[request]\n" the
    // first line sets insertAt to 0, the second is a header and ends the walk.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view current = text.substr(pos, end - pos);
        const std::size_t first = current.find_first_not_of(" \t");
        if (first != std::string_view::npos && current[first] == '[') break;
        // insertAt is the start of the first line that is a key, so a new "enabled" goes after any
        // leading comments and blank lines.
        if (insertAt == std::string_view::npos && !isBlankOrComment(current)) insertAt = pos;
        // The character after "enabled" must be '=' (after blanks), so a key such as "enabled_x =
        // 1" is not taken for it.
        if (first != std::string_view::npos && current.substr(first).starts_with("enabled")) {
            const std::size_t after = current.find_first_not_of(" \t", first + 7);
            if (after != std::string_view::npos && current[after] == '=') {
                // The line's comment, if any, goes with the old value.
                return std::string(text.substr(0, pos)) + line + std::string(text.substr(end));
            }
        }
        // Past the last line pos becomes text.size() + 1, which is why the fallback below clamps
        // it.
        pos = end + 1;
    }
    // No key before the first header: the line goes where the walk stopped, just before that
    // header, or at the end of a text with no header.
    if (insertAt == std::string_view::npos) insertAt = std::min(pos, text.size());
    std::string out(text.substr(0, insertAt));
    // A last line without a newline gets one, so the new key starts a line of its own.
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + line + "\n" + std::string(text.substr(insertAt));
}

bool switchSite(const std::string& folder, const CatalogueSite& site, bool on, std::string* error) {
    // A switch-off file of the user's is removed first; when the definition under it says enabled,
    // that removal alone switches the site on.
    if (on && !site.switchedOffBy.empty()) {
        if (!removeFile(site.switchedOffBy, error)) return false;
        if (site.definition.enabled) return true;
    }
    // A user's definition has the key rewritten in its own file, every other line kept.
    if (!site.builtIn()) {
        std::optional<std::string> text = siteDefinitionText(site, error);
        if (!text) return false;
        return writeFileAtomically(site.source, withEnabled(*text, on), error);
    }
    if (on) return true;  // a built-in with no file of the user's is on
    const std::string path = userFile(folder, site.definition.id, ".toml");
    std::error_code ignored;
    // symlink_status also sees a link whose target is gone, so no name that is taken in any way is
    // written over.
    if (fs::exists(fs::symlink_status(path, ignored))) {
        if (error) *error = path + ": a file of this name is there already and is not this site's";
        return false;
    }
    if (!makeFolder(folder, error)) return false;
    // A file with this one key loads as onlySwitchesOff, switching off the built-in of the same
    // id.
    return writeFileAtomically(path, "enabled = false\n", error);
}

bool removeUserSite(const CatalogueSite& site, std::string* error) {
    if (site.builtIn()) {
        if (error) *error = "'" + site.definition.id + "' is a built-in site: it can be switched off, not removed";
        return false;
    }
    if (!removeFile(site.source, error)) return false;
    // The switch-off file goes too, so nothing of the user's under this id is left to load.
    if (!site.switchedOffBy.empty() && !removeFile(site.switchedOffBy, error)) return false;
    // The page the site manager saved beside it, named by the id.
    if (site.definition.test) {
        const std::string page = siteTestPagePath(site.definition, site.source);
        // Only a page named like the definition, <id>.html, as saveUserSite writes it, is removed;
        // a test page named otherwise stays.
        const fs::path own = fs::path(site.source).replace_extension(".html");
        if (fs::path(page) == own) removeFile(page, nullptr);
    }
    return true;
}

std::string freeSiteId(const SiteCatalogue& catalogue, const std::string& folder, std::string_view base) {
    // Numbering starts at 2, so the first copy of "youku" is "youku-2"; the loop runs until an id
    // is free of both the catalogue and the folder, the latter covering files that did not load.
    for (int n = 2;; ++n) {
        const std::string id = std::string(base) + "-" + std::to_string(n);
        std::error_code ignored;
        if (catalogue.indexOf(id) < 0 && !fs::exists(fs::symlink_status(userFile(folder, id, ".toml"), ignored)))
            return id;
    }
}

std::optional<std::string> withSiteTest(std::string_view text, const SiteSample& sample,
                                        const std::string& pageFile, std::string* error) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& failed) {
        if (error) *error = std::string(failed.description());
        return std::nullopt;
    }
    toml::table test;
    // The sample holds GBK while the file is TOML text in UTF-8, so each text is converted back.
    test.insert("keyword", gbkToUtf8(sample.keyword));
    test.insert("page", pageFile);
    test.insert("rows", static_cast<std::int64_t>(sample.rows.size()));
    if (!sample.rows.empty()) {
        const SiteRow& row = sample.rows.front();
        toml::table first;
        first.insert("title", gbkToUtf8(row.title));
        first.insert("link", gbkToUtf8(row.link));
        first.insert("site", gbkToUtf8(row.site));
        if (row.extra) first.insert("extra", gbkToUtf8(*row.extra));
        first.is_inline(true);
        test.insert("first", std::move(first));
    }
    // Any [test] table already in the text is replaced whole.
    root.insert_or_assign("test", std::move(test));
    std::ostringstream out;
    out << root << '\n';
    return out.str();
}

bool saveUserSite(const std::string& folder, const std::string& id, std::string_view text,
                  const SiteSample* sample, std::string* error) {
    if (!isSiteId(id)) {
        if (error) *error = "'" + id + "' is not a site id (lower-case letters and digits, joined by hyphens)";
        return false;
    }
    const std::string path = userFile(folder, id, ".toml");
    // The user's own text first, so that an error names its lines.
    SiteLoadResult read = parseSiteDefinition(text, path);
    if (!read.definition) {
        if (error) *error = read.error.text();
        return false;
    }
    std::string content(text);
    if (sample) {
        std::string why;
        std::optional<std::string> tested = withSiteTest(text, *sample, id + ".html", &why);
        if (!tested) {
            if (error) *error = path + ": " + why;
            return false;
        }
        content = std::move(*tested);
        // Parsed again so that the text actually written, with its new [test], is known to read as
        // a definition.
        read = parseSiteDefinition(content, path);
    }
    if (!read.definition) {
        if (error) *error = read.error.text();
        return false;
    }
    if (!makeFolder(folder, error)) return false;
    // The page is written before the definition: if it fails, no definition naming it is written.
    if (sample && !writeFileAtomically(userFile(folder, id, ".html"), sample->page, error)) return false;
    return writeFileAtomically(path, content, error);
}

}  // namespace velmora
