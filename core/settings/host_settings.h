// Host settings (sites.conf): every outside address is one of these hosts
// plus a fixed path. A host is "name[:port]" without a scheme and is used
// exactly as written, port included. "site.N" keys count the built-in
// sites in their order (kBuiltInSiteCount of them) and may also replace a
// site's search path, suffix and pattern; they apply on top of whatever
// definition has that built-in's id (see core/sites/site_catalogue.h).
// "proxy", "proxy.user" and "proxy.password" say which proxy every
// request goes through.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "core/scrapers/compiled_pattern.h"
#include "core/sites/builtin_sites.h"
#include "core/text/text.h"
#include "core/web/proxy.h"

namespace velmora {

// A site's own pattern replaced by the user's, compiled once when the
// settings are read and shared by every copy of them.
struct PatternOverride {
    std::shared_ptr<const CompiledPattern> compiled;  // nullptr: the site's own pattern
    bool operator==(const PatternOverride& other) const;
};

struct HostSettings {
    std::array<Text, kBuiltInSiteCount> site;  // search host of each site, "site.N"
    // "site.N.path", "site.N.suffix" (GBK); nothing: the site's own.
    std::array<std::optional<Text>, kBuiltInSiteCount> sitePath;
    std::array<std::optional<Text>, kBuiltInSiteCount> siteSuffix;
    std::array<PatternOverride, kBuiltInSiteCount> sitePattern;  // "site.N.pattern"
    Text shuangshiFilmHost;  // "site.1.film-host": 双视电影网's film pages
    Text youkuVideoHost;     // "site.8.video-host": tested against 优酷网 links
    Text dj;                 // "dj": the music site
    Text home;               // "home": homeSiteHost
    Text feedback;           // "feedback": feedbackSiteHost
    Text sponsor;            // "sponsor": sponsorSiteHost
    // "proxy" (none, system or an address), with "proxy.user" and
    // "proxy.password" in its server; none by default.
    ProxySetting proxy;
    // "history.runs": the searches the history keeps, 1 to kMaxHistoryRuns.
    int historyRuns = kDefaultHistoryRuns;

    static constexpr int kDefaultHistoryRuns = 50;
    static constexpr int kMaxHistoryRuns = 10000;
    static HostSettings defaults();
    bool operator==(const HostSettings&) const = default;
};

// The effective search path, suffix and compiled pattern of built-in site
// `index` under `settings`.
Text sitePath(const HostSettings& settings, int index);
Text siteSuffix(const HostSettings& settings, int index);
std::shared_ptr<const CompiledPattern> sitePattern(const HostSettings& settings, int index);

// The settings in force (the built-in defaults unless replaced). Safe to
// call from any thread; returns a copy (patterns shared, not copied).
HostSettings hostSettings();
// Replaces them.
void setHostSettings(const HostSettings& settings);

// Reads "key = value" lines over the defaults. Values are UTF-8. A line
// whose first non-blank character is "#" is a comment; on a host line a
// "#" also starts a comment, while a path, suffix or pattern keeps it. A
// value with blanks at either end is written in double quotes (the outer
// pair is removed). "proxy" is read by parseProxySetting ("#" starts a
// comment there too; "system" reads the environment now); "proxy.user"
// and "proxy.password" (which keep a "#") replace the user and password
// written in a proxy address and are ignored with none or system. On an
// unknown key or a malformed line (a host that is not "name[:port]", a
// path that does not start with "/", a pattern that does not compile or
// has fewer groups than the site's rows read, a proxy setting that does not
// read, a user or password with a control character, a password without a
// user) returns nothing and sets `error` to a message that names the line. A value that
// is not well-formed UTF-8 or holds a character with no GBK form is
// refused the same way, never altered ("?" would make it another pattern,
// path or host); the message then also names the column of the first such
// character, 1-based and counted in characters of the line as written.
std::optional<HostSettings> parseHostSettings(const std::string& content, std::string* error);
// As parseHostSettings; the error names the file and the line (and the
// column where parseHostSettings names one).
std::optional<HostSettings> loadHostSettingsFile(const std::string& path, std::string* error);
// The user site file both programs read when it exists:
// $XDG_CONFIG_HOME/velmora/sites.conf, else ~/.config/velmora/sites.conf;
// empty when neither variable names a folder.
std::string userSiteFilePath();
// The folder both hold: $XDG_CONFIG_HOME/velmora, else ~/.config/velmora.
std::string userConfigFolder();

// The effective value of every key as "key = value" lines (UTF-8), in the
// format parseHostSettings reads; "proxy.user" and "proxy.password" only
// when a proxy address has them.
std::string formatHostSettings(const HostSettings& settings);

// `value` as a "key = value" line must hold it to read back the same:
// in double quotes when it has blanks at either end, is empty or has
// outer quotes of its own.
std::string quoteSettingValue(const std::string& value);

// "http://" + host: the base address put before site-relative links.
Text baseAddress(const Text& host);

}  // namespace velmora
