/*
 * Builds the player page: fetches a film site's play page, cuts the stretch between the site's
 * markers, applies its fix-ups, puts the site's head before it and writes the result atomically.
 * The path is chosen in the program's directory or in a user directory. State lives in one static
 * BuilderSetup: its mutex guards the program directory and the failure presenter, and pageMutex
 * orders writing against removing the page. buildPlayerPageQuietly does the work without telling
 * the user; buildPlayerPageFile adds the failure message, and buildPlayerPage reduces the result
 * to a path or the link.
 */
#include "core/playerpage/player_page_builder.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "core/io/atomic_file.h"
#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "core/web/fetch.h"

namespace velmora {

namespace {

struct BuilderSetup {
    std::mutex mutex;
    std::optional<std::string> directory;
    FailureMessagePresenter presenter;
    // Held while the page is written or removed, so that a removal is
    // never followed by a write that had already begun.
    std::mutex pageMutex;
    // Kept so that removePlayerPage deletes the file actually written, even if playerPagePath
    // would now choose another place.
    std::optional<std::string> writtenPath;  // where the last page went
};

BuilderSetup& setup() {
    // A function-local static, built on first use, so no other static's initialisation order
    // matters.
    static BuilderSetup s;
    return s;
}

std::string executableDirectory() {
    std::error_code error;
    // Reads the Linux link to the running executable; when it cannot be read, the current
    // directory is used.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !exe.has_parent_path()) return ".";
    return exe.parent_path().string();
}

void presentFailure(const Text& message) {
    FailureMessagePresenter presenter;
    {
        std::lock_guard lock(setup().mutex);
        // The presenter is copied under the lock and called outside it, so one that shows a modal
        // box or calls setFailureMessagePresenter cannot deadlock on the mutex.
        presenter = setup().presenter;
    }
    if (presenter) {
        presenter(message);
    } else {
        // With no presenter, the GBK message is converted to UTF-8 for the terminal.
        std::cerr << gbkToUtf8(message) << '\n';
    }
}

}  // namespace

Text playerPageFailureMessage() {
    return gbk("分析过程失败!将直接为您跳转到官方地址！");
}

void setProgramDirectory(const std::string& directory) {
    std::string trimmed = directory;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::lock_guard lock(setup().mutex);
    setup().directory = trimmed;
}

std::string programDirectory() {
    {
        std::lock_guard lock(setup().mutex);
        if (setup().directory) return *setup().directory;
    }
    // An unset directory is worked out again on every call, outside the lock.
    return executableDirectory();
}

namespace {

std::string inDirectory(const std::string& directory, const char* name) {
    // Avoids a double slash at the root, e.g. / and temp.htm give /temp.htm.
    return directory == "/" ? std::string("/") + name : directory + "/" + name;
}

std::string environmentPath(const char* name) {
    const char* value = std::getenv(name);
    // Only absolute values count; an unset or relative variable gives the empty text, so the next
    // candidate is tried.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The user's own directory for the page when the program's is not writable.
std::string userPageDirectory() {
    std::string base = environmentPath("XDG_RUNTIME_DIR");
    if (base.empty()) base = environmentPath("XDG_CACHE_HOME");
    if (base.empty()) {
        const std::string home = environmentPath("HOME");
        // With no HOME either, the system's temporary directory is used.
        base = home.empty() ? std::filesystem::temp_directory_path().string() : home + "/.cache";
    }
    return inDirectory(base, "velmora");
}

}  // namespace

std::string playerPagePath() {
    const std::string directory = programDirectory();
    // The program's directory is used only if it is both writable and searchable; the user
    // directory chosen otherwise is not checked here.
    if (::access(directory.c_str(), W_OK | X_OK) == 0) return inDirectory(directory, "temp.htm");
    return inDirectory(userPageDirectory(), "temp.htm");
}

FailureMessagePresenter setFailureMessagePresenter(FailureMessagePresenter presenter) {
    std::lock_guard lock(setup().mutex);
    // The old presenter is swapped into the by-value parameter, which is then returned.
    std::swap(setup().presenter, presenter);
    return presenter;
}

Text cutPlayerStretch(const Text& page, const FilmSiteTable& table, bool* startFound) {
    // The substr below starts at start - 1, so these positions count from one. E.g. a start at 5
    // and an end at 20 give 15 bytes from index 4, stopping just before the end marker.
    int start = findTextIgnoreCase(page, table.startMarker);
    // The end is sought from the start marker on, or from the first position when the start is
    // missing.
    int end = findText(page, table.endMarker, start == kNotFound ? 1 : start);
    if (startFound) *startFound = start != kNotFound;
    Text stretch;
    // A missing marker or an end before the start leaves the stretch empty; the fix-ups still run
    // on it.
    if (start != kNotFound && end != kNotFound && end > start)
        stretch = page.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start));
    for (const auto& [sought, replacement] : table.fixUps) stretch = replaceAll(stretch, sought, replacement);
    return stretch;
}

namespace {

bool writePlayerPage(const std::string& bytes, const std::stop_token& stop, std::string* path) {
    std::lock_guard lock(setup().pageMutex);
    // Checked under pageMutex, so a removePlayerPage that took the lock after the stop request is
    // never followed by this write.
    if (stop.stop_requested()) return false;
    *path = playerPagePath();
    const std::filesystem::path folder = std::filesystem::path(*path).parent_path();
    std::error_code error;
    // Only a folder created here is narrowed to 0700. An existing folder keeps its mode, and a
    // failed creation leaves writeFileAtomically to fail.
    if (!std::filesystem::exists(folder, error) && std::filesystem::create_directories(folder, error)) {
        // The user's own folder for it, private as the runtime directory is.
        ::chmod(folder.c_str(), 0700);
    }
    if (!writeFileAtomically(*path, bytes)) return false;
    // Set only after a successful write, under the same lock that removePlayerPage takes.
    setup().writtenPath = *path;
    return true;
}

}  // namespace

PlayerPageBuild buildPlayerPageQuietly(FilmSite site, const Text& link, std::stop_token stop) {
    FilmSiteTable table = filmSiteTable(site, filmSiteBaseAddress(site));
    FetchRequest request;
    request.address = link;
    request.stop = stop;
    request.proxy = hostSettings().proxy;
    FetchResult fetched = fetch(request);
    // A cancelled fetch returns the link with cancelled set and nothing written.
    if (stop.stop_requested() || fetched.outcome == FetchOutcome::Cancelled) return {false, link, true};
    bool startFound = false;
    Text stretch = cutPlayerStretch(fetched.body, table, &startFound);
    std::string path;
    // Only a missing start marker stops the build. A start without an end still writes the head
    // with an empty stretch.
    if (startFound && writePlayerPage(table.pageHead + stretch, stop, &path)) return {true, path};
    // A stop that arrived while the page was being written is reported as cancelled rather than as
    // a failure.
    if (stop.stop_requested()) return {false, link, true};
    return {false, link};
}

void presentPlayerPageFailure() {
    presentFailure(playerPageFailureMessage());
}

PlayerPageBuild buildPlayerPageFile(FilmSite site, const Text& link) {
    PlayerPageBuild build = buildPlayerPageQuietly(site, link);
    // Cancelled builds show no message.
    if (!build.built && !build.cancelled) presentPlayerPageFailure();
    return build;
}

Text buildPlayerPage(FilmSite site, const Text& link) {
    return buildPlayerPageFile(site, link).address;
}

void removePlayerPage() {
    std::lock_guard lock(setup().pageMutex);
    // Both the remembered path and the path chosen now are unlinked, so a page is deleted even
    // when none was written in this process.
    if (setup().writtenPath) ::unlink(setup().writtenPath->c_str());
    setup().writtenPath.reset();
    ::unlink(playerPagePath().c_str());
}

}  // namespace velmora
