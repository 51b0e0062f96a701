// The site-file parser: any file is either read whole or refused with an
// error that names a line of it (and, for a value that has no exact GBK
// form, a column of that line); what is read is written back in a form
// that reads the same, every host in it makes a sound address, and every
// site's path, suffix and pattern can go into a request and give rows.
#include <algorithm>
#include <string>

#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"
#include "core/web/url_parts.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

void checkHost(const Text& host, const std::string& file) {
    std::string address = baseAddress(host) + "/x?q=1";
    std::size_t colon = host.find(':');
    require(urlHost(address) == toLowerAscii(host.substr(0, colon)), "a host gives its own name back", file);
    int port = urlPort(address);
    require(port >= 1 && port <= 65535, "a host gives a port in range", file);
    if (colon == Text::npos) require(port == 80, "a host without a port gives port 80", file);
    require(urlObjectPath(address) == "/x?q=1", "a host never changes the path", file);
}

bool hasBlankOrControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F;
    });
}

void checkSite(const HostSettings& settings, int index, const std::string& file) {
    Text path = sitePath(settings, index);
    require(!path.empty() && path[0] == '/', "a site's path starts with '/'", file);
    require(!hasBlankOrControlByte(path) && !hasBlankOrControlByte(siteSuffix(settings, index)),
            "a site's path and suffix fit in a request line", file);
    std::shared_ptr<const CompiledPattern> pattern = sitePattern(settings, index);
    require(pattern != nullptr, "every site has a pattern", file);
    require(pattern->groupCount() >= builtInSite(index).groupsRead,
            "a site's pattern has every group its rows read", file);
    // A run uses the site as the settings give it, nothing of them dropped.
    static const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    const SiteInForce inForce = siteInForce(*catalogue.site(index), settings);
    require(inForce.values.host == settings.site[static_cast<std::size_t>(index)] &&
                inForce.definition.path == path && inForce.definition.suffix == siteSuffix(settings, index) &&
                inForce.definition.compiled == pattern,
            "the site in force has the settings' host, path, suffix and pattern", file);
}

// Line `number` (from 1) of `content`, without its line break.
std::string_view lineOf(std::string_view content, int number) {
    for (int n = 1; n < number; ++n) content.remove_prefix(content.find('\n') + 1);
    return content.substr(0, content.find('\n'));
}

void checkRefusal(const std::string& content, const std::string& error) {
    // "line N: why" or "line N, column C: why", N counting from 1 and no
    // further than the file goes.
    require(error.rfind("line ", 0) == 0, "a refusal names a line", content);
    int line = readLeadingNumber(std::string_view(error).substr(5));
    std::size_t lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    require(line >= 1 && static_cast<std::size_t>(line) <= lines, "the named line is in the file", content);
    const std::string columnMark = "line " + std::to_string(line) + ", column ";
    if (error.rfind(columnMark, 0) != 0) return;
    // The column counts characters (bytes that are no continuation byte)
    // up to the first one of the line that is not UTF-8 or has no GBK
    // form, which stands in the value, after the "=".
    const int column = readLeadingNumber(std::string_view(error).substr(columnMark.size()));
    const std::string_view text = lineOf(content, line);
    Utf8ToGbkFault fault;
    require(!utf8ToGbkExact(text, &fault), "a line refused at a column has no exact GBK form", content);
    require(text.find('=') < fault.offset, "the named column is in the value", content);
    const auto characters =
        std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(fault.offset),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    require(column == characters + 1, "the named column is where GBK fails", content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<HostSettings> settings = parseHostSettings(content, &error);
    if (!settings) {
        checkRefusal(content, error);
        return 0;
    }
    std::string written = formatHostSettings(*settings);
    std::string rereadError;
    std::optional<HostSettings> reread = parseHostSettings(written, &rereadError);
    require(reread.has_value(), "written settings read again", written);
    require(*reread == *settings, "written settings read the same", content);
    for (const Text& host : settings->site) checkHost(host, content);
    for (int index = 0; index < kBuiltInSiteCount; ++index) checkSite(*settings, index, content);
    for (const Text* host : {&settings->shuangshiFilmHost, &settings->youkuVideoHost, &settings->dj,
                             &settings->home, &settings->feedback, &settings->sponsor})
        checkHost(*host, content);
    return 0;
}
