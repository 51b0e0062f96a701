// The result list a run writes to: whole rows, appended in order. A list
// never hands rows back, reorders or removes them.
#pragma once

#include <optional>

#include "core/playerpage/film_site.h"
#include "core/text/text.h"

namespace velmora {

// Columns of a result row.
enum ResultColumn : int { TitleColumn = 0, LinkColumn = 1, SiteColumn = 2, ExtraColumn = 3 };

struct ResultRow {
    Text title;  // column 0 "名称"
    Text link;   // column 1 "连接"
    Text site;   // column 2 "api接口"
    Text extra;  // column 3 "简介"
    // The film site whose player window opens the row, taken from the
    // definition of the site whose page gave it, never from the label
    // text, which some sites take from the page.
    std::optional<FilmSite> filmSite;

    Text& cell(int column);
    const Text& cell(int column) const;
    bool operator==(const ResultRow&) const = default;
};

class ResultList {
public:
    virtual ~ResultList() = default;
    // Appends a whole row. False when the list refused it (a stopped run,
    // a list that is full); a list that refused once refuses every later row.
    virtual bool append(ResultRow row) = 0;
};

}  // namespace velmora
