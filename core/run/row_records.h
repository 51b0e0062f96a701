// Rows written one after the other as bytes, for rows that wait somewhere
// other than a list (in a buffer, on disk): each cell as its length (4
// bytes, little-endian) and its bytes, then the film site (a byte).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/scrapers/result_list.h"

namespace velmora {

class SpillFile;

void writeRowRecord(Text& out, const ResultRow& row);

// Hands the whole rows written in `records` to `take`, in order: the bytes
// they took (a row cut off at the end is left), or nothing once `take`
// declined one.
std::optional<std::size_t> readRowRecords(std::string_view records, const std::function<bool(ResultRow&&)>& take);

// Rows kept in the order given, for a use after the run: in memory up to
// `memoryBytes` of them, the rest in an unlinked temporary file, so that
// keeping them costs a run no more memory than that.
class KeptRows {
public:
    explicit KeptRows(std::size_t memoryBytes = std::size_t{1} << 20, std::string spillDirectory = {});
    ~KeptRows();
    KeptRows(const KeptRows&) = delete;
    KeptRows& operator=(const KeptRows&) = delete;

    // False when the row could not be kept (the disk refused it): no later
    // row is kept either, and error() says why.
    bool append(const ResultRow& row);
    std::size_t size() const { return count_; }
    // Every row kept, in order; false when they could not all be read
    // back (error() says why) or `take` declined one.
    bool forEach(const std::function<bool(ResultRow&&)>& take) const;
    const std::string& error() const { return error_; }

private:
    std::size_t memoryBytes_;
    std::string spillDirectory_;
    Text rows_;  // those after the ones on disk
    std::unique_ptr<SpillFile> spill_;
    std::size_t spilledBytes_ = 0;
    std::size_t count_ = 0;
    mutable std::string error_;
};

}  // namespace velmora
