// The DJ list parser: on any page every cell is a piece of the page and
// there is no more than one row per entry start; on a page of entries
// built from fuzz texts every entry comes back as its row, in page order.
//
// Input: texts separated by NUL. The whole input is also read as a page.
#include <string>
#include <vector>

#include "core/dj/dj_catalogue.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

constexpr std::string_view kEntryStart = "<ul><li class=\"wq_2\">";

void checkAnyPage(const Text& page) {
    DjRegex regex;
    std::optional<std::vector<DjTrackRow>> rows = parseDjListPage(page, regex);
    require(rows.has_value(), "the list pattern compiles");
    // Each match begins with the entry start (in any letter case), and
    // matches do not overlap.
    std::size_t starts = 0;
    Text lowered = toLowerAscii(page);
    for (std::size_t at = lowered.find(kEntryStart); at != Text::npos; at = lowered.find(kEntryStart, at + 1))
        ++starts;
    require(rows->size() <= starts, "at most one row per entry start", page);
    for (const DjTrackRow& row : *rows)
        for (const Text* cell : {&row.name, &row.author, &row.dateAdded, &row.link})
            require(page.find(*cell) != Text::npos, "every cell is a piece of the page", page);
}

// Keeps a text inside its cell: without "<", ">" and "'" it cannot end a
// lazy group early or start a tag.
Text cellText(std::string_view bytes) {
    Text out;
    for (char c : bytes)
        if (c != '<' && c != '>' && c != '\'') out.push_back(c);
    return out;
}

Text entry(const DjTrackRow& row, std::size_t number) {
    return Text(kEntryStart) + std::to_string(number) + "<a href=" + row.link + " onClick='play(" +
           std::to_string(number) + ")'>" + row.name + "</a></li><li class=\"wq_4\">" + row.dateAdded +
           "</li><li class=\"wq_8\"><a href=/author/" + std::to_string(number) + " target=_blank>" +
           row.author + "</a></li></ul>\r\n";
}

void checkBuiltPage(const std::vector<std::string_view>& texts) {
    // Four texts make a row, the fifth is what stands before the next entry.
    std::vector<DjTrackRow> expected;
    Text page = "<html><body>\r\n";
    for (std::size_t i = 0; i + 4 < texts.size(); i += 5) {
        DjTrackRow row{cellText(texts[i]), cellText(texts[i + 1]), cellText(texts[i + 2]),
                       cellText(texts[i + 3])};
        page += entry(row, expected.size()) + cellText(texts[i + 4]);
        expected.push_back(std::move(row));
    }
    page += "</body></html>";
    DjRegex regex;
    std::optional<std::vector<DjTrackRow>> rows = parseDjListPage(page, regex);
    require(rows.has_value(), "the list pattern compiles");
    require(rows->size() == expected.size(), "every entry gives one row", page);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DjTrackRow& got = (*rows)[i];
        require(got.name == expected[i].name, "the name comes back", page);
        require(got.author == expected[i].author, "the author comes back", page);
        require(got.dateAdded == expected[i].dateAdded, "the date comes back", page);
        require(got.link == expected[i].link, "the link comes back", page);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkAnyPage(Text(reinterpret_cast<const char*>(data), size));
    checkBuiltPage(velmora::fuzz::splitAtNul(data, size));
    return 0;
}
