/*
 * Keeps bytes in a file that has no name from the moment it is opened. create() opens it through
 * openUnlinked. write() appends at the descriptor's own file position and counts the bytes in
 * size_. readAt() uses pread, which leaves that position alone, so reads and appends can be
 * interleaved. Moves hand over the descriptor and leave -1 behind, so only one object closes it.
 */
#include "core/web/spill_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace velmora {

namespace {

// Words for the failures a spill file meets; strerror is not safe on
// every thread.
std::string errnoText(int error) {
    switch (error) {
        case ENOSPC:
            return "disk full";
        case EDQUOT:
            return "disk quota reached";
        case EFBIG:
            return "file size limit reached";
        case EIO:
            return "input/output error";
        case ENOENT:
        case ENOTDIR:
            return "no such directory";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "read-only file system";
        case EMFILE:
        case ENFILE:
            return "too many open files";
        default:
            return "errno " + std::to_string(error);
    }
}

int openUnlinked(const std::string& directory) {
    int fd = -1;
#ifdef O_TMPFILE
    // On success, or on an error other than the three that mean "not supported here", the result
    // and errno go straight back to create().
    fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Some file systems do not know O_TMPFILE; a named file unlinked at
    // once does the same there.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
    // mkostemp replaces the XXXXXX; the name is unlinked at once and the open descriptor keeps the
    // file alive.
    std::string path = directory + "/velmora-page-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

}  // namespace

std::string defaultSpillDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

std::optional<SpillFile> SpillFile::create(const std::string& directory, std::string& error) {
    const int fd = openUnlinked(directory);
    if (fd < 0) {
        // errno is read right after the failed open, before anything else can overwrite it.
        error = "cannot create a file in " + directory + ": " + errnoText(errno);
        return std::nullopt;
    }
    return SpillFile(fd);
}

SpillFile::SpillFile(SpillFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

SpillFile& SpillFile::operator=(SpillFile&& other) noexcept {
    // The self-check keeps a self-move from closing the descriptor it still needs.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SpillFile::write(const char* data, std::size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        // Partial writes loop on, and an interrupted call is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full disk too.
            error = errnoText(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        // size_ grows chunk by chunk, so after a failure it still counts the bytes that did reach
        // the file.
        size_ += static_cast<std::size_t>(n);
    }
    return true;
}

bool SpillFile::readAll(Text& out, std::string& error) const {
    return readAt(0, size_, out, error);
}

bool SpillFile::readAt(std::size_t offset, std::size_t size, Text& out, std::string& error) const {
    out.clear();
    // Offset and length are clamped to what was written: with size_ 100, offset 90 and size 50
    // reads 10 bytes, and offset 150 reads none and succeeds.
    if (offset > size_) offset = size_;
    size = std::min(size, size_ - offset);
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // pread returning 0 before the counted bytes are read means the file holds fewer bytes
            // than size_ recorded.
            error = n < 0 ? errnoText(errno) : std::string("file shorter than written");
            out.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace velmora
