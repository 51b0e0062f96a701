/*
 * Encodes result rows as length-prefixed byte records and decodes them again; KeptRows uses that
 * encoding to keep rows in a memory buffer that goes whole to a spill file each time it passes its
 * byte limit. readRowRecords stops at a row cut off at the end and returns the offset of the first
 * unread byte, so a caller can keep that tail and add more bytes behind it. forEach replays the
 * file in 1 MiB pieces through that carry-over, then the rows still in memory.
 */
#include "core/run/row_records.h"

#include <algorithm>
#include <cstdint>

#include "core/web/spill_file.h"

namespace velmora {

void writeRowRecord(Text& out, const ResultRow& row) {
    for (const Text* cell : {&row.title, &row.link, &row.site, &row.extra}) {
        const auto length = static_cast<std::uint32_t>(cell->size());
        // The length goes lowest byte first: 300 becomes 0x2C, 0x01, 0, 0.
        const char bytes[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                               static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
        out.append(bytes, 4);
        out.append(*cell);
    }
    // Zero means no film site; any other byte is the enum value plus one, so readRowRecords
    // subtracts one.
    out.push_back(row.filmSite ? static_cast<char>(1 + static_cast<int>(*row.filmSite)) : '\0');
}

std::optional<std::size_t> readRowRecords(std::string_view records, const std::function<bool(ResultRow&&)>& take) {
    std::size_t at = 0;
    while (true) {
        ResultRow row;
        std::size_t pos = at;
        for (Text* cell : {&row.title, &row.link, &row.site, &row.extra}) {
            // Returning `at` rather than `pos` leaves a partial row's bytes unconsumed, for the
            // caller to complete with the next piece.
            if (records.size() - pos < 4) return at;
            const auto* bytes = reinterpret_cast<const unsigned char*>(records.data() + pos);
            const std::size_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::size_t{bytes[3]} << 24;
            pos += 4;
            if (records.size() - pos < length) return at;
            cell->assign(records.substr(pos, length));
            pos += length;
        }
        // With all four cells read but no film byte yet, the row is still cut off.
        if (pos == records.size()) return at;
        if (const auto film = static_cast<unsigned char>(records[pos++]); film != 0)
            row.filmSite = static_cast<FilmSite>(film - 1);
        if (!take(std::move(row))) return std::nullopt;
        at = pos;
    }
}

KeptRows::KeptRows(std::size_t memoryBytes, std::string spillDirectory)
    : memoryBytes_(memoryBytes),
      spillDirectory_(spillDirectory.empty() ? defaultSpillDirectory() : std::move(spillDirectory)) {}

KeptRows::~KeptRows() = default;

bool KeptRows::append(const ResultRow& row) {
    if (!error_.empty()) return false;
    const std::size_t before = rows_.size();
    writeRowRecord(rows_, row);
    if (rows_.size() > memoryBytes_) {
        // Past the memory for them the rows go on disk, all that are held.
        if (!spill_) {
            std::optional<SpillFile> file = SpillFile::create(spillDirectory_, error_);
            if (file) spill_ = std::make_unique<SpillFile>(std::move(*file));
        }
        if (!spill_ || !spill_->write(rows_.data(), rows_.size(), error_)) {
            // The rows held stay held; this one and any later are not kept.
            if (error_.empty()) error_ = "the rows could not be written";
            // Dropping the new row's bytes keeps rows_ as it was before this call.
            rows_.resize(before);
            return false;
        }
        // spilledBytes_ grows only by whole successful writes, which is what bounds the reads in
        // forEach.
        spilledBytes_ += rows_.size();
        rows_.clear();
    }
    ++count_;
    return true;
}

bool KeptRows::forEach(const std::function<bool(ResultRow&&)>& take) const {
    if (spill_) {
        constexpr std::size_t kReadBytes = std::size_t{1} << 20;
        Text records, piece;
        // Only what whole writes left there: a write that failed half-way
        // left rows that are still held in memory.
        for (std::size_t offset = 0; offset < spilledBytes_; offset += kReadBytes) {
            if (!spill_->readAt(offset, std::min(kReadBytes, spilledBytes_ - offset), piece, error_)) return false;
            records += piece;
            const std::optional<std::size_t> taken = readRowRecords(records, take);
            if (!taken) return false;
            // Only the consumed prefix is erased; a row split across two pieces stays and is
            // finished by the next one.
            records.erase(0, *taken);
        }
    }
    // A cut-off tail in memory still yields a value, so only a declined row makes this false.
    return readRowRecords(rows_, take).has_value();
}

}  // namespace velmora
