#include "cli/checked_output.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "cli/command.h"

namespace velmora::cli {

namespace {

// The reason of the first failed write or flush; writes may come from the
// run's worker as well as from the main thread.
struct FirstFailure {
    std::mutex mutex;
    int error = 0;
    bool failed = false;
};

FirstFailure& firstFailure() {
    static FirstFailure failure;
    return failure;
}

void recordFailure(int error) {
    FirstFailure& f = firstFailure();
    std::lock_guard lock(f.mutex);
    if (f.failed) return;
    f.failed = true;
    f.error = error;
}

}  // namespace

bool writeOutput(std::FILE* out, std::string_view text) {
    if (!text.empty()) {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) recordFailure(errno);
    }
    return std::ferror(out) == 0;
}

bool flushOutput(std::FILE* out) {
    errno = 0;
    if (std::fflush(out) != 0) recordFailure(errno);
    return std::ferror(out) == 0;
}

int finishOutput(int exitCode) {
    const bool flushed = flushOutput(stdout);
    FirstFailure& f = firstFailure();
    std::lock_guard lock(f.mutex);
    if (flushed && !f.failed) return exitCode;
    // A stream can fail without errno (a write that stored nothing): say
    // it was an output error rather than nothing.
    const int error = f.error != 0 ? f.error : EIO;
    std::fprintf(stderr, "velmora-cli: write error: %s\n", std::strerror(error));
    return kExitFailure;
}

}  // namespace velmora::cli
