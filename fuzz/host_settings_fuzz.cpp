// The site-file parser: any file is either read whole or refused with an
// error that names a line of it; what is read is written back in a form
// that reads the same, every host in it makes a sound address, and every
// site's path, suffix and pattern can go into a request and give rows.
#include <algorithm>
#include <string>

#include "core/scrapers/site_table.h"
#include "core/settings/host_settings.h"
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
    require(pattern->groupCount() >= siteDescriptor(index).groupsRead,
            "a site's pattern has every group its rows read", file);
}

void checkRefusal(const std::string& content, const std::string& error) {
    // "line N: why", N counting from 1 and no further than the file goes.
    require(error.rfind("line ", 0) == 0, "a refusal names a line", content);
    int line = readLeadingNumber(std::string_view(error).substr(5));
    std::size_t lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    require(line >= 1 && static_cast<std::size_t>(line) <= lines, "the named line is in the file", content);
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
    for (int index = 0; index < kSiteCount; ++index) checkSite(*settings, index, content);
    for (const Text* host : {&settings->shuangshiFilmHost, &settings->youkuVideoHost, &settings->dj,
                             &settings->home, &settings->feedback, &settings->sponsor})
        checkHost(*host, content);
    return 0;
}
