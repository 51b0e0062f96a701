#include "core/scrapers/site_search.h"

#include "core/scrapers/site_pipeline.h"

namespace velmora {

namespace {

const PipelineScraper* pipelineAt(const ScraperTable& table, int siteIndex) {
    if (siteIndex < 0 || static_cast<std::size_t>(siteIndex) >= table.size()) return nullptr;
    return dynamic_cast<const PipelineScraper*>(table[static_cast<std::size_t>(siteIndex)].get());
}

// Counts the rows the list took.
class RowCountingList final : public ResultList {
public:
    explicit RowCountingList(ResultList& target) : target_(target) {}
    int appendRow(const Text& title) override {
        int row = target_.appendRow(title);
        if (row >= 0) ++rows_;
        return row;
    }
    void setCell(int row, int column, const Text& text) override { target_.setCell(row, column, text); }
    void beginSite(int siteIndex) override { target_.beginSite(siteIndex); }
    int rows() const { return rows_; }

private:
    ResultList& target_;
    int rows_ = 0;
};

}  // namespace

Text siteSearchAddress(const ScraperTable& table, int siteIndex, const Text& keyword) {
    const PipelineScraper* site = pipelineAt(table, siteIndex);
    return site ? site->searchAddress(keyword) : Text();
}

int parseSitePage(const ScraperTable& table, int siteIndex, Text page, ResultList& list, std::stop_token) {
    const PipelineScraper* site = pipelineAt(table, siteIndex);
    if (!site) return 0;
    RowCountingList counted(list);
    counted.beginSite(siteIndex);
    try {
        site->parseFetchedPage(std::move(page), counted);
    } catch (const std::exception&) {
        // A page that breaks the parse adds no further row.
    }
    return counted.rows();
}

}  // namespace velmora
