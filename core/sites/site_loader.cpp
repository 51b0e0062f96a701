/*
 * Reads one site definition file of TOML into a SiteDefinition, checking every key, type, range
 * and cross-reference and converting its texts from UTF-8 to GBK. Any check that fails throws a
 * LoadFailure carrying a line and column; parseSiteDefinition catches it, and the TOML parser's
 * own errors, and returns the first one as a single one-line error. DefinitionReader::read visits
 * the tables in a fixed order because later ones depend on earlier ones: the label and settings
 * before the row templates that may name them, and the compiled pattern before the group-count
 * check made at the end of readRow over every group a template reads. Reader maps byte offsets
 * inside a string value to columns so errors point at the character. readSiteFile caps the bytes
 * read, and loadSiteDefinitionFile joins reading and parsing.
 */
#include "core/sites/site_loader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/sites/toml.h"
#include "core/text/ascii.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// The most bytes a "first_bytes" filter or a "start_at" offset may name:
// far above any page a site sends, and small enough to stay an int.
constexpr std::int64_t kMostBytes = std::int64_t{1} << 30;
// A site's own time-out (ten minutes) and its retries of one host: a
// definition cannot make a run wait on a site without end.
constexpr std::int64_t kMostTimeoutMs = 600000;
constexpr std::int64_t kMostRetries = 5;

// Counted from 1 like the parser's positions; the default 1:1 stands in when no position is known.
struct Position {
    int line = 1;
    int column = 1;
};

// Thrown inside the loader only; parseSiteDefinition turns it into the
// one error it reports.
struct LoadFailure {
    Position at;
    std::string message;
};

// A source line of 0 means the parser knows no place for the node, giving 1:1; the column is held
// at 1 or more.
Position positionOf(const toml::source_region& region) {
    if (region.begin.line == 0) return {};
    return {static_cast<int>(region.begin.line),
            static_cast<int>(std::max<toml::source_index>(region.begin.column, 1))};
}

// Every check of the loader ends here, so the first failure stops the whole read and later errors
// are not reported.
[[noreturn]] void fail(Position at, std::string message) {
    throw LoadFailure{at, std::move(message)};
}

[[noreturn]] void fail(const toml::node& node, std::string message) {
    fail(positionOf(node.source()), std::move(message));
}

// The kind of value actually found, for messages such as "'host' must be a string, not an
// integer".
const char* typeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a float";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            return "a date or time";
        case toml::node_type::none:
            break;
    }
    return "nothing";
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), i.e. characters; e.g. "é" is
// C3 A9 and counts 1.
std::size_t codePointCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "name" or "name:port": letters, digits, dots, hyphens and underscores,
// then a port of 1 to 65535. Anything else would change the addresses
// built from it (a path, a user name, a second host).
bool isHostAndPort(std::string_view value) {
    // With no colon, substr(0, npos) takes the whole value as the name.
    std::size_t colon = value.find(':');
    std::string_view name = value.substr(0, colon);
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    if (colon == std::string_view::npos) return true;
    std::string_view port = value.substr(colon + 1);
    // At most five digits reach stoi, so it cannot overflow; "80" passes, "0" and "65536" fail the
    // range, "123456" fails the length.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int number = std::stoi(std::string(port));
    return number >= 1 && number <= 65535;
}

// A lower-case letter or '_' first, then lower-case letters, digits and '_': "_x1" passes, "1x"
// and "Ab" do not.
bool isSettingName(std::string_view name) {
    if (name.empty() || !(name[0] == '_' || (name[0] >= 'a' && name[0] <= 'z'))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The texts of one file's values: their GBK form, and the column of a
// character inside one, which the parser's positions do not give.
class Reader {
public:
    // Keeps a view of the file's text, so the text must outlive the Reader; parseSiteDefinition
    // keeps both for the one read.
    explicit Reader(std::string_view content) : content_(content) {}

    // The position of byte `offset` of a string value: exact when the
    // value stands on one line as written (no escapes before that byte),
    // else the value's own position.
    Position insideString(const toml::node& node, std::size_t offset) const {
        // The parser places a string value at its opening quote, which is where the scan below
        // expects to find it.
        const Position start = positionOf(node.source());
        const auto* value = node.as_string();
        if (!value) return start;
        std::string_view line = lineText(start.line);
        // The column counts code points from 1.
        std::size_t at = 0;
        // Steps over start.column - 1 characters, each a lead byte and its continuation bytes, so
        // `at` becomes the byte where the value's quote stands on its line.
        for (int c = 1; c < start.column && at < line.size();) {
            ++at;
            while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
            ++c;
        }
        std::string_view rest = line.substr(std::min(at, line.size()));
        // Only a one-line basic or literal string is mapped; a triple-quoted one, or anything else
        // found there, gives the value's own position.
        if (rest.empty() || (rest[0] != '"' && rest[0] != '\'') || rest.rfind("\"\"\"", 0) == 0 ||
            rest.rfind("'''", 0) == 0)
            return start;
        rest.remove_prefix(1);
        const std::string_view written = value->get();
        // The bytes as written must equal the value up to `offset`, which fails once an escape has
        // changed them; e.g. for "a\tb" written with the escape, offset 2 compares "a\\" with
        // "a\t" and gives the value's position.
        if (offset > written.size() || rest.substr(0, offset) != written.substr(0, offset)) return start;
        // One column for the opening quote plus the characters before the byte: a value at column
        // 10 and offset 3 of plain ASCII gives column 14.
        return {start.line, start.column + 1 + static_cast<int>(codePointCount(written.substr(0, offset)))};
    }

    // The GBK form of a UTF-8 string value; a character without one is an
    // error at that character.
    Text gbkOf(const toml::node& node, std::string_view utf8) const {
        Text converted = utf8ToGbk(utf8);
        // The conversion writes "?" for a character it cannot map: as many
        // "?" out as in means every character had a GBK form.
        if (std::count(converted.begin(), converted.end(), '?') == std::count(utf8.begin(), utf8.end(), '?'))
            return converted;
        // Where the counts differ, each character is converted alone to find the first one without
        // a GBK form.
        for (std::size_t at = 0; at < utf8.size();) {
            std::size_t length = 1;
            while (at + length < utf8.size() &&
                   (static_cast<unsigned char>(utf8[at + length]) & 0xC0) == 0x80)
                ++length;
            std::string_view one = utf8.substr(at, length);
            // A literal "?" is skipped, as it converts to itself.
            if (one != "?" && utf8ToGbk(one) == "?") {
                // The code point comes from UTF-16, joining a surrogate pair; e.g. D83D DE00 gives
                // 0x1F600, printed "U+1F600".
                std::u16string wide = utf8ToUtf16(one);
                char32_t code = wide.empty() ? 0 : wide[0];
                if (wide.size() == 2)
                    code = 0x10000 + ((char32_t(wide[0]) - 0xD800) << 10) + (char32_t(wide[1]) - 0xDC00);
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
                fail(insideString(node, at), std::string("the character ") + hex + " has no GBK form");
            }
            at += length;
        }
        // Reached when no single character fails on its own; the whole conversion is kept as it
        // is.
        return converted;
    }

private:
    // Lines counted from 1; a number past the end gives an empty view, which insideString treats
    // as no match.
    std::string_view lineText(int number) const {
        std::size_t start = 0;
        for (int line = 1; line < number; ++line) {
            std::size_t newline = content_.find('\n', start);
            if (newline == std::string_view::npos) return {};
            start = newline + 1;
        }
        std::size_t end = content_.find('\n', start);
        return content_.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }

    std::string_view content_;
};

// A table whose keys are checked against a list: a key not on it is an
// error at that key.
void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
              const std::string& where) {
    // The first key not on the list fails at that key, and the message names every allowed key.
    for (auto&& [key, value] : table) {
        if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) continue;
        std::string known;
        for (std::string_view name : allowed) known += (known.empty() ? "" : ", ") + std::string(name);
        fail(positionOf(key.source()),
             "unknown key '" + std::string(key.str()) + "' in " + where + " (known: " + known + ")");
    }
}

const toml::node* find(const toml::table& table, std::string_view key) {
    return table.get(key);
}

// A missing key has no place of its own, so the error points at the table that lacks it.
[[noreturn]] void missing(const toml::table& table, std::string_view key, const std::string& where) {
    fail(positionOf(table.source()), "missing key '" + std::string(key) + "' in " + where);
}

// The typed readers below each return the value or fail at the node, naming the kind found.
const toml::table& tableAt(const toml::node& node, std::string_view key) {
    if (!node.is_table()) fail(node, "'" + std::string(key) + "' must be a table, not " + typeName(node));
    return *node.as_table();
}

const toml::array& arrayAt(const toml::node& node, std::string_view key) {
    if (!node.is_array()) fail(node, "'" + std::string(key) + "' must be an array, not " + typeName(node));
    return *node.as_array();
}

const std::string& stringAt(const toml::node& node, std::string_view key) {
    if (!node.is_string()) fail(node, "'" + std::string(key) + "' must be a string, not " + typeName(node));
    return node.as_string()->get();
}

// Both bounds are inclusive: least 1, most 5 accepts 1 through 5.
std::int64_t integerAt(const toml::node& node, std::string_view key, std::int64_t least, std::int64_t most) {
    if (!node.is_integer())
        fail(node, "'" + std::string(key) + "' must be an integer, not " + typeName(node));
    std::int64_t value = node.as_integer()->get();
    if (value < least || value > most)
        fail(node, "'" + std::string(key) + "' must be from " + std::to_string(least) + " to " +
                       std::to_string(most));
    return value;
}

bool booleanAt(const toml::node& node, std::string_view key) {
    if (!node.is_boolean()) fail(node, "'" + std::string(key) + "' must be true or false, not " + typeName(node));
    return node.as_boolean()->get();
}

// Where a template reads its highest group, for the group-count check
// once the pattern is known.
struct GroupUse {
    // The highest group one template reads, where it reads it, and the cell name used in the
    // message.
    int group = 0;
    Position at;
    std::string cell;
};

// Turns the parsed TOML root into a SiteDefinition, collecting group uses from templates along the
// way; one read per reader, as read moves the definition out.
class DefinitionReader {
public:
    DefinitionReader(std::string_view content, std::string id) : reader_(content) {
        site_.id = std::move(id);
    }

    SiteDefinition read(const toml::table& root) {
        onlyKeys(root,
                 {"name", "label", "status", "enabled", "modes", "request", "page", "match", "row", "settings",
                  "test"},
                 "the file");
        // Read before the other keys, as the switch-off form below depends on it.
        if (const toml::node* enabled = find(root, "enabled")) site_.enabled = booleanAt(*enabled, "enabled");
        // A file that says no more than "enabled = false" switches off the
        // site of its id, whatever that site's definition is.
        if (root.size() == 1 && !site_.enabled) {
            site_.onlySwitchesOff = true;
            return std::move(site_);
        }
        // Name and status are required and may not be empty.
        site_.name = requiredText(root, "name", "the file");
        if (site_.name.empty()) fail(*find(root, "name"), "the name is empty");
        if (const toml::node* label = find(root, "label")) site_.label = text(*label, "label");
        site_.status = requiredText(root, "status", "the file");
        if (site_.status.empty()) fail(*find(root, "status"), "the status text is empty");
        readModes(root);
        readRequest(root);
        if (const toml::node* page = find(root, "page")) readPage(tableAt(*page, "page"));
        // Settings come before the row: parseTemplate accepts a "{name}" only of a setting already
        // read.
        readSettings(root);
        // The pattern is compiled before readRow, which compares every group a template reads with
        // the pattern's group count.
        readMatch(root);
        readRow(root);
        if (const toml::node* test = find(root, "test")) readTest(tableAt(*test, "test"));
        return std::move(site_);
    }

private:
    Text text(const toml::node& node, std::string_view key) {
        return reader_.gbkOf(node, stringAt(node, key));
    }

    Text requiredText(const toml::table& table, std::string_view key, const std::string& where) {
        const toml::node* node = find(table, key);
        if (!node) missing(table, key, where);
        return text(*node, key);
    }

    const toml::table& requiredTable(const toml::table& table, std::string_view key,
                                     const std::string& where) {
        const toml::node* node = find(table, key);
        if (!node) missing(table, key, where);
        return tableAt(*node, key);
    }

    // A table of modes with their places, or an array of mode names: a
    // mode named without a place takes its site after every placed one.
    void readModes(const toml::table& root) {
        const toml::node* modes = find(root, "modes");
        if (!modes) missing(root, "modes", "the file");
        // An array gives each mode place 0; a table gives each a place from 1 to 1000, and each
        // key's own position is used in its errors.
        if (const toml::array* names = modes->as_array()) {
            for (const toml::node& name : *names) addMode(name, stringAt(name, "modes"), 0);
        } else {
            for (auto&& [key, value] : tableAt(*modes, "modes"))
                addMode(key.source(), key.str(), static_cast<int>(integerAt(value, key.str(), 1, 1000)));
        }
        // Catches both an empty array and an empty table.
        if (site_.modes.empty()) fail(*modes, "'modes' names no mode; a site belongs to at least one");
    }

    template <typename At>
    void addMode(const At& at, std::string_view name, int place) {
        // The name is looked up in kSiteModeNames; an unknown name fails with the list of known
        // ones, and a name given twice fails at its second use.
        auto it = std::find_if(std::begin(kSiteModeNames), std::end(kSiteModeNames),
                               [&](const SiteModeName& mode) { return name == mode.name; });
        if (it == std::end(kSiteModeNames)) {
            std::string known;
            for (const SiteModeName& mode : kSiteModeNames)
                known += (known.empty() ? "" : ", ") + std::string(mode.name);
            failAt(at, "unknown mode '" + std::string(name) + "' (known: " + known + ")");
        }
        if (std::any_of(site_.modes.begin(), site_.modes.end(),
                        [&](const SiteModePlace& in) { return in.mode == it->code; }))
            failAt(at, "the mode '" + std::string(name) + "' is named twice");
        site_.modes.push_back({it->code, place});
    }

    // Two forms so that addMode can point at an array element node or at a table key's source
    // region.
    static void failAt(const toml::node& node, std::string message) { fail(node, std::move(message)); }
    static void failAt(const toml::source_region& region, std::string message) {
        fail(positionOf(region), std::move(message));
    }

    void readRequest(const toml::table& root) {
        const toml::table& request = requiredTable(root, "request", "the file");
        onlyKeys(request, {"host", "mirrors", "path", "suffix", "encoding", "timeout", "retries", "proxy"},
                 "[request]");
        // Host and each mirror pass isHostAndPort; mirrors are kept in file order.
        auto host = [&](const toml::node& node, std::string_view key) {
            const std::string& value = stringAt(node, key);
            if (!isHostAndPort(value))
                fail(node, "'" + value + "' is not a host: name[:port], no scheme or path");
            return value;
        };
        const toml::node* hostNode = find(request, "host");
        if (!hostNode) missing(request, "host", "[request]");
        site_.host = host(*hostNode, "host");
        if (const toml::node* mirrors = find(request, "mirrors"))
            for (const toml::node& mirror : arrayAt(*mirrors, "mirrors"))
                site_.mirrors.push_back(host(mirror, "mirrors"));

        const toml::node* pathNode = find(request, "path");
        if (!pathNode) missing(request, "path", "[request]");
        // The path is kept in GBK, must start with '/' and may hold no blank or control character;
        // the suffix follows the same blank rule.
        site_.path = text(*pathNode, "path");
        if (site_.path.empty() || site_.path[0] != '/') fail(*pathNode, "a path starts with '/'");
        if (hasBlankOrControl(site_.path)) fail(*pathNode, "a path has no blank or control character");
        if (const toml::node* suffix = find(request, "suffix")) {
            site_.suffix = text(*suffix, "suffix");
            if (hasBlankOrControl(site_.suffix)) fail(*suffix, "a suffix has no blank or control character");
        }
        const toml::node* encoding = find(request, "encoding");
        if (!encoding) missing(request, "encoding", "[request]");
        const std::string& name = stringAt(*encoding, "encoding");
        // Only "gbk" and "utf8" name an encoding.
        if (name == "gbk")
            site_.encoding = KeywordEncoding::Gbk;
        else if (name == "utf8")
            site_.encoding = KeywordEncoding::Utf8;
        else
            fail(*encoding, "unknown encoding '" + name + "' (known: gbk, utf8)");
        // Time-out in milliseconds from 1 to kMostTimeoutMs, retries from 0 to kMostRetries.
        if (const toml::node* timeout = find(request, "timeout"))
            site_.timeout = std::chrono::milliseconds(integerAt(*timeout, "timeout", 1, kMostTimeoutMs));
        if (const toml::node* retries = find(request, "retries"))
            site_.retries = static_cast<int>(integerAt(*retries, "retries", 0, kMostRetries));
        // A proxy that does not read stops the file: going direct instead
        // would be the silent fallback the setting exists to prevent.
        if (const toml::node* proxy = find(request, "proxy")) {
            std::string why;
            site_.proxy = parseProxySetting(stringAt(*proxy, "proxy"), &why);
            if (!site_.proxy) fail(*proxy, why);
        }
    }

    void readPage(const toml::table& page) {
        onlyKeys(page, {"prepare"}, "[page]");
        const toml::node* prepare = find(page, "prepare");
        // A [page] table without "prepare" adds no step.
        if (!prepare) return;
        // Steps are kept in file order.
        for (const toml::node& step : arrayAt(*prepare, "prepare")) site_.prepare.push_back(pageStep(step));
    }

    // "decode" is the only step written as a bare string; a remove or start_at step is a table,
    // e.g. { start_at = "<table", offset = 4 }.
    PageStep pageStep(const toml::node& node) {
        const char* known = " (known: decode, remove, start_at)";
        if (node.is_string()) {
            const std::string& name = node.as_string()->get();
            if (name == "decode") return {PageStep::Kind::Decode, {}, 0};
            if (name == "remove" || name == "start_at")
                fail(node, "the step '" + name + "' takes a text: { " + name + " = \"...\" }");
            fail(node, "unknown page step '" + name + "'" + known);
        }
        if (!node.is_table())
            fail(node, std::string("a page step must be a string or a table, not ") + typeName(node));
        const toml::table& table = *node.as_table();
        // "remove" is looked for first, so a table holding both remove and start_at fails in
        // onlyKeys at the start_at key.
        if (const toml::node* remove = find(table, "remove")) {
            onlyKeys(table, {"remove"}, "a remove step");
            Text what = text(*remove, "remove");
            if (what.empty()) fail(*remove, "'remove' needs a text that is not empty");
            return {PageStep::Kind::Remove, std::move(what), 0};
        }
        if (const toml::node* start = find(table, "start_at")) {
            onlyKeys(table, {"start_at", "offset"}, "a start_at step");
            PageStep step{PageStep::Kind::StartAt, text(*start, "start_at"), 0};
            if (step.text.empty()) fail(*start, "'start_at' needs a text that is not empty");
            if (const toml::node* offset = find(table, "offset"))
                step.offset = static_cast<std::size_t>(integerAt(*offset, "offset", 0, kMostBytes));
            return step;
        }
        // A table with only some other key fails at that key; an empty table falls through to the
        // error below.
        for (auto&& [key, value] : table)
            fail(positionOf(key.source()), "unknown page step '" + std::string(key.str()) + "'" + known);
        fail(node, std::string("an empty page step") + known);
    }

    void readSettings(const toml::table& root) {
        const toml::node* node = find(root, "settings");
        if (!node) return;
        for (auto&& [key, value] : tableAt(*node, "settings")) {
            std::string name(key.str());
            // host and label are refused because parseTemplate reads "{host}" and "{label}" before
            // it looks at settings, so a setting by either name could never be read.
            if (!isSettingName(name) || name == "host" || name == "label")
                fail(positionOf(key.source()),
                     "'" + name +
                         "' cannot name a setting: lower-case letters, digits and '_', not host or label");
            // Settings are kept in file order as name and GBK text; a value must be a string.
            site_.settings.emplace_back(name, text(value, name));
        }
    }

    void readMatch(const toml::table& root) {
        const toml::table& match = requiredTable(root, "match", "the file");
        onlyKeys(match, {"pattern", "no_results"}, "[match]");
        const toml::node* pattern = find(match, "pattern");
        if (!pattern) missing(match, "pattern", "[match]");
        site_.pattern = text(*pattern, "pattern");
        if (site_.pattern.empty()) fail(*pattern, "the pattern is empty");
        std::string why;
        // A pattern that does not compile stops the file with the compiler's reason.
        site_.compiled = CompiledPattern::compile(site_.pattern, &why);
        if (!site_.compiled) fail(*pattern, "the pattern does not compile: " + why);
        if (const toml::node* none = find(match, "no_results")) {
            site_.noResults = text(*none, "no_results");
            if (site_.noResults->empty()) fail(*none, "'no_results' needs a text that is not empty");
        }
    }

    void readRow(const toml::table& root) {
        const toml::table& row = requiredTable(root, "row", "the file");
        onlyKeys(row, {"title", "link", "site", "extra", "film_site"}, "[row]");
        // title and link are required cells.
        auto required = [&](std::string_view key) {
            const toml::node* node = find(row, key);
            if (!node) missing(row, key, "[row]");
            return cell(*node, key);
        };
        site_.title = required("title");
        site_.link = required("link");
        // Without a site cell, each row's site is the label, so a label must then be given.
        if (const toml::node* siteCell = find(row, "site")) {
            site_.site = cell(*siteCell, "site");
        } else {
            if (!site_.label)
                fail(positionOf(row.source()),
                     "missing key 'site' in [row]: without a 'label' each row must say its site");
            site_.site.source = {{TemplatePiece::Kind::Label, {}, 0}};
        }
        if (const toml::node* extra = find(row, "extra")) site_.extra = cell(*extra, "extra");
        if (const toml::node* film = find(row, "film_site")) {
            const std::string& name = stringAt(*film, "film_site");
            if (name == "xunbo")
                site_.filmSite = FilmSite::Xunbo;
            else if (name == "shuangshi")
                site_.filmSite = FilmSite::Shuangshi;
            else
                fail(*film, "unknown film site '" + name + "' (known: xunbo, shuangshi)");
        }
        // groupsRead ends as the highest group any template reads; e.g. with two groups in the
        // pattern, a "{3}" in the link template fails at that placeholder.
        for (const GroupUse& use : groupUses_) {
            site_.groupsRead = std::max(site_.groupsRead, use.group);
            if (use.group > site_.compiled->groupCount())
                fail(use.at, "too few groups: the " + use.cell + " reads group " + std::to_string(use.group) +
                                 " but the pattern has " + std::to_string(site_.compiled->groupCount()));
        }
    }

    // A string is a template without filters; a table holds a template and its filters in order.
    CellRule cell(const toml::node& node, std::string_view key) {
        const std::string where = std::string(key) + " template";
        CellRule rule;
        if (node.is_string()) {
            rule.source = parseTemplate(node, where);
            return rule;
        }
        if (!node.is_table())
            fail(node, "'" + std::string(key) + "' must be a string (a template) or a table, not " +
                           typeName(node));
        const toml::table& table = *node.as_table();
        onlyKeys(table, {"template", "filters"}, "the " + std::string(key) + " cell");
        const toml::node* source = find(table, "template");
        if (!source) missing(table, "template", "the " + std::string(key) + " cell");
        // Called for its type check only: parseTemplate reads the node as a string without
        // checking.
        stringAt(*source, "template");
        rule.source = parseTemplate(*source, where);
        if (const toml::node* filters = find(table, "filters"))
            for (const toml::node& filter : arrayAt(*filters, "filters"))
                rule.filters.push_back(cellFilter(filter, key));
        return rule;
    }

    CellFilter cellFilter(const toml::node& node, std::string_view key) {
        const char* known = " (known: decode, trim, prefix_host, remove, first_bytes, prefix_host_unless)";
        if (node.is_string()) {
            const std::string& name = node.as_string()->get();
            if (name == "decode") return {CellFilter::Kind::Decode, {}, 0, {}};
            if (name == "trim") return {CellFilter::Kind::Trim, {}, 0, {}};
            if (name == "prefix_host") return {CellFilter::Kind::PrefixHost, {}, 0, {}};
            if (name == "remove" || name == "first_bytes" || name == "prefix_host_unless")
                fail(node, "the filter '" + name + "' takes a value: { " + name + " = ... }");
            fail(node, "unknown filter '" + name + "'" + known);
        }
        if (!node.is_table())
            fail(node, std::string("a filter must be a string or a table, not ") + typeName(node));
        const toml::table& table = *node.as_table();
        // Exactly one entry, so { remove = "x", trim = true } fails as a whole.
        if (table.size() != 1)
            fail(node, std::string("a filter table holds one filter: { name = value }") + known);
        // The one entry; the key and the node live in the table.
        const toml::key* nameKey = nullptr;
        const toml::node* valueNode = nullptr;
        // The loop runs once, taking the table's only key and value.
        for (auto&& [key, node] : table) {
            nameKey = &key;
            valueNode = &node;
        }
        const toml::key& name = *nameKey;
        const toml::node& value = *valueNode;
        if (name.str() == "remove") {
            CellFilter filter{CellFilter::Kind::Remove, {}, 0, {}};
            auto add = [&](const toml::node& what) {
                Text gbkText = text(what, "remove");
                if (gbkText.empty()) fail(what, "'remove' needs texts that are not empty");
                filter.texts.push_back(std::move(gbkText));
            };
            // One text or an array of texts, each converted to GBK and not empty, e.g. { remove =
            // ["<b>", "</b>"] }.
            if (value.is_array())
                for (const toml::node& what : *value.as_array()) add(what);
            else
                add(value);
            return filter;
        }
        // A byte count from 0 to kMostBytes.
        if (name.str() == "first_bytes")
            return {CellFilter::Kind::FirstBytes,
                    {},
                    static_cast<std::size_t>(integerAt(value, "first_bytes", 0, kMostBytes)),
                    {}};
        if (name.str() == "prefix_host_unless") {
            // Again a type check before parseTemplate reads the node as a string.
            stringAt(value, "prefix_host_unless");
            CellFilter filter{CellFilter::Kind::PrefixHostUnless, {}, 0, {}};
            // Parsed like a cell template, so the groups it reads join the group-count check.
            filter.unless = parseTemplate(value, std::string(key) + " filter's template");
            return filter;
        }
        fail(positionOf(name.source()), "unknown filter '" + std::string(name.str()) + "'" + known);
    }

    // "{N}" reads group N, "{host}" the host, "{label}" the label, "{name}"
    // a setting; "{{" and "}}" stand for the braces themselves.
    CellTemplate parseTemplate(const toml::node& node, const std::string& where) {
        const std::string& source = node.as_string()->get();
        CellTemplate pieces;
        std::string literal;
        auto flush = [&]() {
            if (literal.empty()) return;
            pieces.push_back({TemplatePiece::Kind::Literal, reader_.gbkOf(node, literal), 0});
            literal.clear();
        };
        for (std::size_t i = 0; i < source.size(); ++i) {
            const char c = source[i];
            // A '}' counts only doubled: "}}" gives one brace, a single one fails at its own
            // column.
            if (c == '}') {
                if (i + 1 < source.size() && source[i + 1] == '}') {
                    literal += '}';
                    ++i;
                    continue;
                }
                fail(reader_.insideString(node, i),
                     "bad template: a lone '}' (write '}}' for the brace itself)");
            }
            if (c != '{') {
                literal += c;
                continue;
            }
            if (i + 1 < source.size() && source[i + 1] == '{') {
                literal += '{';
                ++i;
                continue;
            }
            // The first '}' closes the placeholder, so "{a{b}" gives the name "a{b", which fails
            // as unknown.
            std::size_t close = source.find('}', i + 1);
            if (close == std::string::npos)
                fail(reader_.insideString(node, i),
                     "bad template: '{' is not closed (write '{{' for the brace itself)");
            const std::string name = source.substr(i + 1, close - i - 1);
            // The position of the '{', used for any error about this placeholder and for the group
            // check.
            const Position at = reader_.insideString(node, i);
            flush();
            // One to three digits name a group from 0 to 999, so stoi cannot overflow; group 0 is
            // not recorded and so never checked against the pattern. "{1234}" falls through and
            // fails as unknown, since no setting name starts with a digit.
            if (!name.empty() && name.size() <= 3 &&
                name.find_first_not_of("0123456789") == std::string::npos) {
                int group = std::stoi(name);
                pieces.push_back({TemplatePiece::Kind::Group, {}, group});
                if (group > 0) groupUses_.push_back({group, at, where});
            } else if (name == "host") {
                pieces.push_back({TemplatePiece::Kind::Host, {}, 0});
            } else if (name == "label") {
                if (!site_.label) fail(at, "bad template: {label} is read but the site has no 'label'");
                pieces.push_back({TemplatePiece::Kind::Label, {}, 0});
            } else if (std::any_of(site_.settings.begin(), site_.settings.end(),
                                   [&](const auto& setting) { return setting.first == name; })) {
                pieces.push_back({TemplatePiece::Kind::Setting, name, 0});
            } else {
                fail(at, "bad template: unknown placeholder '{" + name +
                             "}' (a group number, host, label or a name from [settings])");
            }
            // The loop's ++i then moves past the '}'.
            i = close;
        }
        flush();
        return pieces;
    }

    // The keyword is required and not empty; page is a file name kept as written, not converted to
    // GBK; the positions of page and rows are saved for messages about them later.
    void readTest(const toml::table& table) {
        onlyKeys(table, {"keyword", "page", "rows", "first"}, "[test]");
        SiteTest test;
        test.keyword = requiredText(table, "keyword", "[test]");
        if (test.keyword.empty()) fail(*find(table, "keyword"), "the test keyword is empty");
        const toml::node* page = find(table, "page");
        if (!page) missing(table, "page", "[test]");
        test.page = stringAt(*page, "page");
        if (test.page.empty()) fail(*page, "'page' names no file");
        Position pageAt = positionOf(page->source());
        test.pageLine = pageAt.line;
        test.pageColumn = pageAt.column;
        const toml::node* rows = find(table, "rows");
        if (!rows) missing(table, "rows", "[test]");
        // From 0 to 1000000 rows.
        test.rows = static_cast<std::size_t>(integerAt(*rows, "rows", 0, 1000000));
        Position rowsAt = positionOf(rows->source());
        test.rowsLine = rowsAt.line;
        test.rowsColumn = rowsAt.column;
        if (const toml::node* first = find(table, "first")) {
            const toml::table& cells = tableAt(*first, "first");
            onlyKeys(cells, {"title", "link", "site", "extra"}, "[test.first]");
            SiteRow row;
            row.title = requiredText(cells, "title", "[test.first]");
            row.link = requiredText(cells, "link", "[test.first]");
            row.site = requiredText(cells, "site", "[test.first]");
            if (const toml::node* extra = find(cells, "extra")) row.extra = text(*extra, "extra");
            // Checked after the cells are read, so a first row's own errors come first.
            if (test.rows == 0) fail(*first, "a first row is given but the page gives no rows");
            test.first = std::move(row);
        }
        site_.test = std::move(test);
    }

    // The Reader over the file's text, the definition being filled in, and every group use the
    // templates record.
    Reader reader_;
    SiteDefinition site_;
    std::vector<GroupUse> groupUses_;
};

// Takes the name after the last '/' and strips ".toml" when the name is longer than that;
// "sites/youku.toml" gives "youku", while ".toml" alone stays and then fails isSiteId.
std::string stemOf(const std::string& file) {
    std::size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".toml") == 0) name.resize(name.size() - 5);
    return name;
}

}  // namespace

// Newline and tab become "\n" and "\t", other control bytes and DEL "\x" with two hex digits, so a
// message always fits on one line; bytes from 0x80 up pass unchanged.
std::string oneLineMessage(std::string_view message) {
    std::string out;
    for (char ch : message) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            appendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

// The form "file:line:column: message".
std::string SiteDefinitionError::text() const {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

// One to 64 lower-case letters and digits, with single hyphens only between them: "youku-2"
// passes, "a--b", "-a" and "a-" do not. id[i - 1] is read only when id[i] is '-', which is never
// at i = 0.
bool isSiteId(std::string_view id) {
    if (id.empty() || id.size() > 64 || id.front() == '-' || id.back() == '-') return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        if (c == '-' && id[i - 1] == '-') return false;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// The id comes from the file name and is checked before any parsing; on any failure the result
// carries only the error and no definition.
SiteLoadResult parseSiteDefinition(std::string_view content, const std::string& file) {
    SiteLoadResult result;
    result.error.file = file;
    const std::string id = stemOf(file);
    if (!isSiteId(id)) {
        result.error.message =
            "'" + id +
            "' is not a site id: the file name is lower-case letters and digits, words joined by "
            "'-', then .toml";
        return result;
    }
    try {
        // The file name is given to the parser so its own errors name the file.
        toml::table root = toml::parse(content, file);
        result.definition = DefinitionReader(content, id).read(root);
    } catch (const toml::parse_error& error) {
        Position at = positionOf(error.source());
        result.error.line = at.line;
        result.error.column = at.column;
        result.error.message = oneLineMessage(error.description());
    } catch (const LoadFailure& failure) {
        result.error.line = failure.at.line;
        result.error.column = failure.at.column;
        result.error.message = oneLineMessage(failure.message);
    }
    return result;
}

// Reads at most limit + 1 bytes, so a longer file is caught without reading it all; with limit 4,
// a five-byte file reads 5 > 4 and fails, a four-byte one passes.
std::optional<std::string> readSiteFile(const std::string& path, std::size_t limit, std::string* why) {
    std::error_code error;
    // A folder or other non-regular file gives "not a regular file"; a missing one gives "cannot
    // read the file".
    if (!std::filesystem::is_regular_file(path, error)) {
        *why = std::filesystem::exists(path, error) ? "not a regular file" : "cannot read the file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot read the file";
        return std::nullopt;
    }
    std::string content(limit + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A short read sets eof and fail but not bad, so only a real read error stops here; gcount
    // then gives the bytes actually read.
    if (in.bad()) {
        *why = "cannot read the file";
        return std::nullopt;
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > limit) {
        *why = "the file is longer than " + std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    return content;
}

SiteLoadResult loadSiteDefinitionFile(const std::string& path) {
    std::string why;
    std::optional<std::string> content = readSiteFile(path, kSiteFileBytes, &why);
    if (!content) {
        SiteLoadResult result;
        result.error = {path, 1, 1, why};
        return result;
    }
    return parseSiteDefinition(*content, path);
}

}  // namespace velmora
