// Writing a file whole or not at all: the bytes go to a new file beside
// the target, which replaces the target only once every byte is on disk.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Writes `bytes` to `path` atomically. On failure returns false, sets
// `error` (when given) to the system's reason, and leaves neither a partial
// target nor the temporary file behind; an existing target is then left as
// it was. A symbolic link at `path` is replaced by the file, never followed.
// A new file gets `mode` less the umask (0600 for one holding a password).
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         unsigned mode = 0666);

}  // namespace velmora
