// A result list held in memory: tests and the checks collect rows in it.
#pragma once

#include <vector>

#include "core/scrapers/result_list.h"

namespace velmora {

class MemoryResultList final : public ResultList {
public:
    bool append(ResultRow row) override;

    const std::vector<ResultRow>& rows() const { return rows_; }
    void clear() { rows_.clear(); }

private:
    std::vector<ResultRow> rows_;
};

}  // namespace velmora
