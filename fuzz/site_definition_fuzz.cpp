// The site definition loader: any file is either read whole or refused
// with one error inside the file (a line it has, a column from 1). What is
// read is sound: its pattern compiled with every group a template reads,
// its address is its host, path and suffix around the keyword, and a page
// made from its own pattern is prepared and cut into rows, whole and as it
// arrives a piece at a time, the same rows.
#include <algorithm>
#include <string>

#include "core/sites/page_stream.h"
#include "core/sites/site_engine.h"
#include "core/sites/site_loader.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

void checkRefusal(const std::string& content, const SiteDefinitionError& error) {
    std::size_t lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    require(error.line >= 1 && static_cast<std::size_t>(error.line) <= lines,
            "the error's line is in the file", content);
    require(error.column >= 1, "the error has a column", content);
    require(!error.message.empty() && error.message.find('\n') == std::string::npos, "the error is one line",
            content);
    require(error.text().rfind("fuzz.toml:", 0) == 0, "the error names the file", content);
}

void checkDefinition(const std::string& content, const SiteDefinition& site) {
    require(site.compiled != nullptr, "a read definition has its pattern", content);
    require(site.groupsRead <= site.compiled->groupCount(), "templates read only groups the pattern has",
            content);
    require(!site.modes.empty(), "a site belongs to a mode", content);
    const SiteValues values = defaultSiteValues(site);
    for (const Text& keyword : {Text("abc"), Text("\xCE\xF7\xD3\xCE a&b?")}) {
        Text address = siteSearchAddress(site, keyword, values);
        const Text front = "http://" + site.host + site.path;
        require(address.rfind(front, 0) == 0, "the address starts with host and path", content);
        require(
            address.size() >= front.size() + site.suffix.size() &&
                address.compare(address.size() - site.suffix.size(), site.suffix.size(), site.suffix) == 0,
            "the address ends with the suffix", content);
        require(std::none_of(address.begin(), address.end(),
                             [](char c) { return static_cast<unsigned char>(c) <= 0x20; }),
                "the address has no blank", content);
    }
    // A page of two entries made from the pattern's own text: every
    // "(.*?)" filled in, the rest as written.
    Text entry = site.pattern;
    for (std::size_t at; (at = entry.find("(.*?)")) != Text::npos;) entry.replace(at, 5, "x%41\xCE\xF7?");
    if (entry.size() > 4096) return;
    const Text page = entry + entry;
    std::vector<SiteRow> rows = siteRows(site, page, values);
    for (const SiteRow& row : rows)
        require(row.extra.has_value() == site.extra.has_value(), "extra as defined", content);
    // The same page as it arrives from a server, in pieces of any length.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, page.size() / 2 + 1}) {
        std::vector<SiteRow> streamed;
        SitePageStream stream(site, values, [&](SiteRow&& row) {
            streamed.push_back(std::move(row));
            return true;
        });
        for (std::size_t at = 0; at < page.size(); at += piece) stream.add(std::string_view(page).substr(at, piece));
        stream.end();
        require(streamed == rows, "a page cut as it arrives gives the whole page's rows", content);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    SiteLoadResult result = parseSiteDefinition(content, "fuzz.toml");
    if (!result.definition) {
        checkRefusal(content, result.error);
        return 0;
    }
    checkDefinition(content, *result.definition);
    return 0;
}
