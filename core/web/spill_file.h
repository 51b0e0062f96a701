// An unlinked temporary file that holds a page body on disk while it waits
// for its reader, so that the memory a run holds stays bounded without
// making any server wait. The file has no name: it disappears with its
// descriptor, also when the process ends abruptly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/text/text.h"

namespace velmora {

// $TMPDIR when it is set and not empty, else "/tmp".
std::string defaultSpillDirectory();

class SpillFile {
public:
    // Opens a new file in `directory`; nothing, and `error` says why
    // ("cannot create a file in /x: no such directory"), when it cannot.
    static std::optional<SpillFile> create(const std::string& directory, std::string& error);

    SpillFile(SpillFile&& other) noexcept;
    SpillFile& operator=(SpillFile&& other) noexcept;
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;
    ~SpillFile();

    // Appends `size` bytes; false, with `error` set ("disk full"), when
    // not all of them could be written.
    bool write(const char* data, std::size_t size, std::string& error);
    std::size_t size() const { return size_; }
    // Reads the whole file into `out` (replacing it); false with `error`.
    bool readAll(Text& out, std::string& error) const;
    // The same for the `size` bytes from `offset` on (fewer at the end).
    bool readAt(std::size_t offset, std::size_t size, Text& out, std::string& error) const;

private:
    explicit SpillFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace velmora
