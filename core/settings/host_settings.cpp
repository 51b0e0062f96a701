/*
 * Keeps the process-wide host settings behind a mutex, handed out as copies and replaced whole.
 * parseHostSettings reads UTF-8 text line by line over the defaults, checks each value against its
 * key, converts paths, suffixes and patterns to GBK exactly and compiles user patterns once; the
 * first bad line ends it with a message naming that line. proxy.user and proxy.password are held
 * until every line is read and only then put into the proxy server. formatHostSettings writes the
 * effective values back in the same format, and userConfigFolder finds the file's folder from the
 * environment.
 */
#include "core/settings/host_settings.h"

#include <charconv>

#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Function-local statics are built on first use, once even with concurrent first callers, so the
// settings start as defaults() without depending on static initialization order across files.
std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}

HostSettings& currentSettings() {
    static HostSettings settings = HostSettings::defaults();
    return settings;
}

// Every key besides the per-site ones, with the field it names, in the
// order the settings are written.
std::vector<std::pair<std::string, Text HostSettings::*>> namedFields() {
    // Pointers to members let parsing look a key up and formatting write every field from this one
    // list; "site.1.film-host" and "site.8.video-host" match only here, since parseSiteKey refuses
    // their last part.
    return {{"site.1.film-host", &HostSettings::shuangshiFilmHost},
            {"site.8.video-host", &HostSettings::youkuVideoHost},
            {"dj", &HostSettings::dj},
            {"home", &HostSettings::home},
            {"feedback", &HostSettings::feedback},
            {"sponsor", &HostSettings::sponsor}};
}

enum class SiteKey { Host, Path, Suffix, Pattern };

struct ParsedSiteKey {
    int index;
    SiteKey what;
};

// "site.N", "site.N.path", "site.N.suffix", "site.N.pattern" with N a
// table index written without leading zeros.
std::optional<ParsedSiteKey> parseSiteKey(const std::string& key) {
    if (key.rfind("site.", 0) != 0) return std::nullopt;
    std::string rest = key.substr(5);
    std::size_t dot = rest.find('.');
    std::string number = rest.substr(0, dot);
    // At most two digits with no leading zero: "site.7" and "site.0" read, while "site.07",
    // "site.123" and "site." do not, so std::stoi below sees at most "99".
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos ||
        (number.size() == 2 && number[0] == '0'))
        return std::nullopt;
    int index = std::stoi(number);
    if (index >= kBuiltInSiteCount) return std::nullopt;
    if (dot == std::string::npos) return ParsedSiteKey{index, SiteKey::Host};
    // Everything after the first dot is the field, so "site.3.path.x" has field "path.x" and is
    // refused.
    std::string field = rest.substr(dot + 1);
    if (field == "path") return ParsedSiteKey{index, SiteKey::Path};
    if (field == "suffix") return ParsedSiteKey{index, SiteKey::Suffix};
    if (field == "pattern") return ParsedSiteKey{index, SiteKey::Pattern};
    return std::nullopt;
}

std::string trim(const std::string& s) {
    // Carriage returns count as blanks, so CRLF files read like LF ones; inner spaces stay, " a b
    // \r" becoming "a b".
    const char* blanks = " \t\r";
    std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// "name" or "name:port": letters, digits, dots, hyphens and underscores,
// then a port of 1 to 65535. Anything else would change the addresses
// built from it (a path, a user name, a second host).
bool isHostAndPort(const std::string& value) {
    // Only the first colon splits: with none the whole value is the name, and "h:1:2" fails on the
    // port "1:2".
    std::size_t colon = value.find(':');
    std::string name = value.substr(0, colon);
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    if (colon == std::string::npos) return true;
    std::string port = value.substr(colon + 1);
    // Five digits at most keep std::stoi in range; "0" and "65536" are refused by the bounds
    // below, while "080" reads as port 80.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int number = std::stoi(port);
    return number >= 1 && number <= 65535;
}

// The 1-based column of byte `offset` of a line, counted in characters:
// the bytes before it are well-formed UTF-8 (the first fault is the one
// reported), so a character is a byte that is no continuation byte.
std::size_t characterColumn(std::string_view line, std::size_t offset) {
    // Counts bytes that are no continuation byte (top bits not 10): in "k = 中x" the three-byte 中
    // counts once, so the x at byte 7 is column 6.
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    return column;
}

// What is wrong with a value that utf8ToGbkExact refused.
std::string describeFault(std::string_view value, const Utf8ToGbkFault& fault, const std::string& key) {
    // Bad UTF-8 is shown as its hex bytes separated by spaces; a character with no GBK form is
    // shown as itself with its code point.
    if (fault.invalidUtf8) {
        std::string bytes;
        for (std::size_t k = 0; k < fault.length; ++k) {
            const auto c = static_cast<unsigned char>(value[fault.offset + k]);
            if (k != 0) bytes += ' ';
            appendHexByte(bytes, c);
        }
        return "the value of '" + key + "' is not UTF-8 (bytes " + bytes + ")";
    }
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(fault.codePoint));
    return "the value of '" + key + "' holds " + std::string(value.substr(fault.offset, fault.length)) +
           " (" + codePoint + "), which has no GBK form";
}

// The value as written, its outer double quotes removed.
std::string unquote(const std::string& value) {
    // Only a pair at both ends is removed; a lone quote, or one at one end only, is kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// A value given by one line of the file, and that line.
struct KeyedLine {
    std::string value;
    int line = 0;
};

}  // namespace

std::string quoteSettingValue(const std::string& value) {
    // Quoting is needed where reading back would change the value: trim would drop end blanks, an
    // empty value becomes a quoted pair, and a value with outer quotes of its own gets one more
    // pair so unquote removes only that. Inner quotes need no escaping, as only the outer pair is
    // ever stripped.
    bool needs = value.empty() || value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                 value.back() == '\t' || (value.size() >= 2 && value.front() == '"' && value.back() == '"');
    return needs ? "\"" + value + "\"" : value;
}

bool PatternOverride::operator==(const PatternOverride& other) const {
    // Equal when both are the site's own pattern or both were compiled from the same source; one
    // set and one not are unequal.
    if (!compiled || !other.compiled) return compiled == other.compiled;
    return compiled->source() == other.compiled->source();
}

HostSettings HostSettings::defaults() {
    HostSettings s;
    for (int i = 0; i < kBuiltInSiteCount; ++i) s.site[static_cast<std::size_t>(i)] = builtInSite(i).host;
    // The product's own hosts sit under a reserved example domain, as it
    // has no site.
    s.shuangshiFilmHost = "www.ssdy.cc";
    s.youkuVideoHost = "v.youku.com";
    s.dj = "www.dj97.com";
    s.home = "www.velmora.example";
    s.feedback = "bbs.velmora.example";
    s.sponsor = "ad.velmora.example";
    return s;
}

Text sitePath(const HostSettings& settings, int index) {
    // at() throws std::out_of_range for an index outside the table; an unset override falls back
    // to the built-in value, as in siteSuffix and sitePattern below.
    const auto& path = settings.sitePath.at(static_cast<std::size_t>(index));
    return path ? *path : builtInSite(index).path;
}

Text siteSuffix(const HostSettings& settings, int index) {
    const auto& suffix = settings.siteSuffix.at(static_cast<std::size_t>(index));
    return suffix ? *suffix : builtInSite(index).suffix;
}

std::shared_ptr<const CompiledPattern> sitePattern(const HostSettings& settings, int index) {
    const auto& pattern = settings.sitePattern.at(static_cast<std::size_t>(index));
    return pattern.compiled ? pattern.compiled : builtInSite(index).compiled;
}

HostSettings hostSettings() {
    // Copied under the lock, so a concurrent setHostSettings is never seen halfway.
    std::lock_guard lock(settingsMutex());
    return currentSettings();
}

void setHostSettings(const HostSettings& settings) {
    std::lock_guard lock(settingsMutex());
    currentSettings() = settings;
}

std::optional<HostSettings> parseHostSettings(const std::string& content, std::string* error) {
    // Keys the text leaves out keep their defaults; a text of only comments and blank lines gives
    // defaults().
    HostSettings settings = HostSettings::defaults();
    std::istringstream lines(content);
    std::string rawLine;
    int lineNumber = 0;
    // Applied to the proxy address once every line is read: the keys may
    // come in any order.
    std::optional<KeyedLine> proxyUser;
    std::optional<KeyedLine> proxyPassword;
    // Takes lineNumber at the moment of the call and always yields nothing, so each "return
    // fail(...)" ends the parse with no partial result; error may be null.
    auto fail = [&](const std::string& why,
                    std::optional<std::size_t> column = {}) -> std::optional<HostSettings> {
        if (error)
            *error = "line " + std::to_string(lineNumber) +
                     (column ? ", column " + std::to_string(*column) : std::string()) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, rawLine)) {
        ++lineNumber;
        const std::string line = trim(rawLine);
        if (line.empty() || line[0] == '#') continue;
        // The first "=" splits, so a value may hold more: "site.3.pattern = a=b" gives the value
        // "a=b".
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected 'key = value'");
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (key.empty()) return fail("expected 'key = value'");
        if (key == "proxy") {
            if (std::size_t hash = value.find('#'); hash != std::string::npos) value = trim(value.substr(0, hash));
            if (value.empty()) return fail("expected 'key = value'");
            std::string why;
            std::optional<ProxySetting> proxy = parseProxySetting(unquote(value), &why);
            if (!proxy) return fail(why);
            settings.proxy = std::move(*proxy);
            continue;
        }
        if (key == "history.runs") {
            if (std::size_t hash = value.find('#'); hash != std::string::npos) value = trim(value.substr(0, hash));
            int runs = 0;
            // from_chars takes no blanks or "+", and a trailing character leaves end short: "50 #
            // keep" reads 50 after the cut, while "1e3" and "0" are refused.
            const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), runs);
            if (failed != std::errc() || end != value.data() + value.size() || runs < 1 ||
                runs > HostSettings::kMaxHistoryRuns)
                return fail("history.runs is a whole number from 1 to " +
                            std::to_string(HostSettings::kMaxHistoryRuns));
            settings.historyRuns = runs;
            continue;
        }
        if (key == "proxy.user" || key == "proxy.password") {
            value = unquote(value);
            // Sent to the proxy as written: a control byte is a slip, never
            // part of a credential.
            if (hasAsciiControl(value)) return fail("the value of '" + key + "' holds a control character");
            (key == "proxy.user" ? proxyUser : proxyPassword) = KeyedLine{value, lineNumber};
            continue;
        }
        // Where the value starts in the line as written, for the column of
        // a character it may not hold.
        std::size_t valueOffset = rawLine.find_first_not_of(" \t\r", rawLine.find('=') + 1);
        // A value that would change on its way to GBK (a character with no
        // GBK form, bytes that are not UTF-8) is refused: it would become
        // "?", another pattern, path or host than the one written.
        Utf8ToGbkFault fault;
        // The column adds the fault's offset within the value to where the value starts in the raw
        // line.
        auto refuse = [&](const std::string& utf8) {
            return fail(describeFault(utf8, fault, key),
                        characterColumn(rawLine, valueOffset + fault.offset));
        };
        std::optional<ParsedSiteKey> siteKey = parseSiteKey(key);
        Text* hostField = nullptr;
        // Only the bare "site.N" form is a host; path, suffix and pattern keys leave hostField
        // null and are handled below.
        if (siteKey && siteKey->what == SiteKey::Host) hostField = &settings.site[static_cast<std::size_t>(siteKey->index)];
        for (const auto& [name, field] : namedFields())
            if (name == key) hostField = &(settings.*field);
        if (!siteKey && !hostField) return fail("unknown key '" + key + "'");
        if (hostField) {
            if (std::size_t hash = value.find('#'); hash != std::string::npos) value = trim(value.substr(0, hash));
            if (value.empty()) return fail("expected 'key = value'");
            // The GBK check comes before the host check so a non-ASCII character is reported with
            // its column rather than as a malformed host; the converted text is not kept.
            if (!utf8ToGbkExact(value, &fault)) return refuse(value);
            if (!isHostAndPort(value))
                return fail("'" + value + "' is not a host: name[:port], no scheme or path");
            *hostField = value;
            continue;
        }
        const std::string written = value;
        value = unquote(value);
        if (value.size() != written.size()) ++valueOffset;  // past the opening quote
        const auto i = static_cast<std::size_t>(siteKey->index);
        const SiteDefinition& site = builtInSite(siteKey->index);
        std::optional<Text> converted = utf8ToGbkExact(value, &fault);
        if (!converted) return refuse(value);
        const Text& gbkValue = *converted;
        switch (siteKey->what) {
            case SiteKey::Path:
                if (value.empty() || value[0] != '/') return fail("a path starts with '/'");
                if (hasBlankOrControl(value)) return fail("a path has no blank or control character");
                // A value equal to the built-in path is stored as no override, so writing the
                // default back leaves this entry as in defaults().
                settings.sitePath[i] = gbkValue == site.path ? std::nullopt : std::optional<Text>(gbkValue);
                break;
            case SiteKey::Suffix:
                if (hasBlankOrControl(value)) return fail("a suffix has no blank or control character");
                settings.siteSuffix[i] = gbkValue == site.suffix ? std::nullopt : std::optional<Text>(gbkValue);
                break;
            case SiteKey::Pattern: {
                // The built-in pattern is not compiled again; the entry goes back to the site's
                // own.
                if (gbkValue == site.pattern) {
                    settings.sitePattern[i] = {};
                    break;
                }
                std::string why;
                std::shared_ptr<const CompiledPattern> compiled = CompiledPattern::compile(gbkValue, &why);
                if (!compiled) return fail("the pattern does not compile: " + why);
                // The rows read groups up to groupsRead, so a site whose rows read group 4 needs
                // at least four groups; a pattern with three is refused with both counts.
                if (compiled->groupCount() < site.groupsRead)
                    return fail("the pattern has " + std::to_string(compiled->groupCount()) + " group(s) but " +
                                gbkToUtf8(site.name) + "'s rows read group " + std::to_string(site.groupsRead));
                settings.sitePattern[i] = {std::move(compiled)};
                break;
            }
            case SiteKey::Host:
                break;
        }
    }
    // User and password apply only to a server address and are dropped with none or system. The
    // error names the proxy.password line when there is one, else the proxy.user line.
    if (settings.proxy.mode == ProxySetting::Mode::Server) {
        ProxyServer& server = settings.proxy.server;
        if (proxyUser) server.user = proxyUser->value;
        if (proxyPassword) server.password = proxyPassword->value;
        if (server.user.empty() && !server.password.empty()) {
            lineNumber = proxyPassword ? proxyPassword->line : proxyUser->line;
            return fail("a proxy password needs a user (proxy.user)");
        }
    }
    return settings;
}

std::optional<HostSettings> loadHostSettingsFile(const std::string& path, std::string* error) {
    // Binary mode hands the bytes over unchanged; trim then drops any carriage returns.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read settings file '" + path + "'";
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::optional<HostSettings> settings = parseHostSettings(content.str(), error);
    if (!settings && error) *error = path + ": " + *error;
    return settings;
}

// Writes four lines per site even when nothing is overridden, so the file shows every effective
// value; values equal to the built-ins read back as no override.
std::string formatHostSettings(const HostSettings& settings) {
    std::string out;
    for (int i = 0; i < kBuiltInSiteCount; ++i) {
        const std::string n = "site." + std::to_string(i);
        out += n + " = " + settings.site[static_cast<std::size_t>(i)] + "\n";
        // Paths, suffixes and patterns are held in GBK and written as UTF-8, quoted where trimming
        // or unquoting would alter them.
        out += n + ".path = " + quoteSettingValue(gbkToUtf8(sitePath(settings, i))) + "\n";
        out += n + ".suffix = " + quoteSettingValue(gbkToUtf8(siteSuffix(settings, i))) + "\n";
        const auto& pattern = settings.sitePattern[static_cast<std::size_t>(i)].compiled;
        out += n + ".pattern = " +
               quoteSettingValue(gbkToUtf8(pattern ? pattern->source() : builtInSite(i).pattern)) +
               "\n";
    }
    // Hosts are written unquoted, as parsing admits no blank or quote in a host.
    for (const auto& [name, field] : namedFields()) out += name + " = " + settings.*field + "\n";
    out += "proxy = " + formatProxySetting(settings.proxy) + "\n";
    if (settings.proxy.mode == ProxySetting::Mode::Server) {
        const ProxyServer& server = settings.proxy.server;
        // An empty user or password is left out, which parsing reads back as no replacement.
        if (!server.user.empty()) out += "proxy.user = " + quoteSettingValue(server.user) + "\n";
        if (!server.password.empty()) out += "proxy.password = " + quoteSettingValue(server.password) + "\n";
    }
    out += "history.runs = " + std::to_string(settings.historyRuns) + "\n";
    return out;
}

Text baseAddress(const Text& host) {
    return "http://" + host;
}

std::string userConfigFolder() {
    // An XDG variable that is set but not absolute is to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/velmora";
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::string(home) + "/.config/velmora";
    return {};
}

std::string userSiteFilePath() {
    const std::string folder = userConfigFolder();
    // An empty folder gives an empty path rather than "/sites.conf".
    return folder.empty() ? folder : folder + "/sites.conf";
}

}  // namespace velmora
