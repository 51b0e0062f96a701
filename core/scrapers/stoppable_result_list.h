// Cuts a stopped run off from the list: once a stop is requested every
// further row is dropped.
#pragma once

#include <stop_token>

#include "core/scrapers/result_list.h"

namespace velmora {

class StoppableResultList final : public ResultList {
public:
    StoppableResultList(ResultList& target, std::stop_token stop) : target_(target), stop_(std::move(stop)) {}

    bool append(ResultRow row) override;

private:
    ResultList& target_;
    std::stop_token stop_;
};

}  // namespace velmora
