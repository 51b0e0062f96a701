// The player-page builder on any play page, for both film sites: the cut
// stretch runs from the start marker to the first end marker after it,
// and the page written to disk is the head and that stretch, whole, with
// nothing else left in the program's directory.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/io/atomic_file.h"
#include "core/playerpage/film_site.h"
#include "core/playerpage/player_page_builder.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBase = "http://www.example.test:8080";

// A directory of its own for temp.htm, removed at exit. Memory-backed when
// the machine has one, as every page written is flushed to the disk.
class ProgramDirectory {
public:
    ProgramDirectory() {
        fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (parent / "velmora-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) velmora::fuzz::fail("cannot make a directory for temp.htm");
        path_ = pattern;
        setProgramDirectory(path_);
    }
    ~ProgramDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkCut(const Text& page, const FilmSiteTable& table) {
    FilmSiteTable withoutFixUps = table;
    withoutFixUps.fixUps.clear();
    bool startFound = false;
    Text raw = cutPlayerStretch(page, withoutFixUps, &startFound);
    int start = findTextIgnoreCase(page, table.startMarker);
    require(startFound == (start != kNotFound),
            "the start marker is reported as found exactly when it is there", page);
    if (raw.empty()) return;
    std::size_t from = static_cast<std::size_t>(start - 1);
    require(page.compare(from, raw.size(), raw) == 0, "the stretch is the page from the start marker", page);
    require(toLowerAscii(raw.substr(0, table.startMarker.size())) == toLowerAscii(table.startMarker),
            "the stretch begins with the start marker", page);
    require(page.compare(from + raw.size(), table.endMarker.size(), table.endMarker) == 0,
            "the stretch ends where the end marker begins", page);
    require(findText(raw, table.endMarker) == kNotFound, "the stretch holds no earlier end marker", page);

    bool anyFixUp = false;
    for (const auto& [sought, replacement] : table.fixUps)
        anyFixUp = anyFixUp || findText(raw, sought) != kNotFound;
    if (!anyFixUp)
        require(cutPlayerStretch(page, table, nullptr) == raw, "a stretch without fix-ups is kept", page);
}

// The builder's steps after the fetch: cut, then write temp.htm whole.
void checkWrite(const Text& page, const FilmSiteTable& table, const ProgramDirectory& directory) {
    bool startFound = false;
    Text stretch = cutPlayerStretch(page, table, &startFound);
    if (!startFound) return;
    std::string path = playerPagePath();
    require(path == directory.path() + "/temp.htm", "the player page lives in the program's directory");
    require(writeFileAtomically(path, table.pageHead + stretch), "the player page is written", page);
    require(readFile(path) == table.pageHead + stretch, "the file holds the head and the stretch", page);
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(directory.path())) {
        (void)entry;
        ++entries;
    }
    require(entries == 1, "nothing but temp.htm is left behind", page);
    removePlayerPage();
    require(!fs::exists(path), "the player page is removed", page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ProgramDirectory directory;
    Text page(reinterpret_cast<const char*>(data), size);
    for (FilmSite site : {FilmSite::Xunbo, FilmSite::Shuangshi}) {
        FilmSiteTable table = filmSiteTable(site, kBase);
        checkCut(page, table);
        checkWrite(page, table, directory);
    }
    return 0;
}
