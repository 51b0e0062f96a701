// Rows kept aside as bytes must come back as they went in, in order, from
// memory and from disk, whatever their bytes; a disk that refuses them
// keeps the rows already kept and says why.
#include "core/run/row_records.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace velmora {
namespace {

ResultRow rowNumber(std::size_t i) {
    ResultRow row{"title " + std::to_string(i), "http://x/" + std::to_string(i), "site", "", std::nullopt};
    if (i % 3 == 0) row.extra = std::string(i % 700, static_cast<char>(i));  // any bytes, zero included
    if (i % 5 == 0) row.filmSite = i % 2 ? FilmSite::Xunbo : FilmSite::Shuangshi;
    if (i % 11 == 0) row.title.clear();
    return row;
}

std::vector<ResultRow> readBack(const KeptRows& kept) {
    std::vector<ResultRow> rows;
    EXPECT_TRUE(kept.forEach([&](ResultRow&& row) {
        rows.push_back(std::move(row));
        return true;
    })) << kept.error();
    return rows;
}

TEST(KeptRows, GiveBackEveryRowInOrderFromMemoryAndFromDisk) {
    for (const std::size_t memory : {std::size_t{1} << 30, std::size_t{4096}, std::size_t{0}}) {
        SCOPED_TRACE(memory);
        KeptRows kept(memory);
        std::vector<ResultRow> rows;
        for (std::size_t i = 0; i < 5000; ++i) {
            rows.push_back(rowNumber(i));
            ASSERT_TRUE(kept.append(rows.back()));
        }
        EXPECT_EQ(kept.size(), rows.size());
        EXPECT_TRUE(readBack(kept) == rows);
        // A reader that stops early stops the reading.
        int taken = 0;
        EXPECT_FALSE(kept.forEach([&](ResultRow&&) { return ++taken < 3; }));
        EXPECT_EQ(taken, 3);
    }
}

TEST(KeptRows, ADiskThatRefusesThemKeepsTheRowsAlreadyKeptAndSaysWhy) {
    {
        KeptRows kept(40, "/nonexistent/velmora");  // room for the first row alone
        ResultRow first = rowNumber(1);
        EXPECT_TRUE(kept.append(first));
        EXPECT_FALSE(kept.append(rowNumber(3)));
        EXPECT_FALSE(kept.append(rowNumber(4)));
        EXPECT_EQ(kept.error(), "cannot create a file in /nonexistent/velmora: no such directory");
        EXPECT_EQ(kept.size(), 1u);
        EXPECT_TRUE(readBack(kept) == std::vector<ResultRow>{first});
    }
    // A file size limit that cuts a write in the middle: the rows kept are
    // each given once, none twice and none cut.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    limit.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    KeptRows kept(30000);
    std::vector<ResultRow> rows;
    for (std::size_t i = 0; i < 5000; ++i) {
        if (!kept.append(rowNumber(i))) break;
        rows.push_back(rowNumber(i));
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(kept.error(), "file size limit reached");
    EXPECT_LT(rows.size(), 5000u);
    EXPECT_EQ(kept.size(), rows.size());
    EXPECT_TRUE(readBack(kept) == rows) << readBack(kept).size() << " rows, not " << rows.size();
}

}  // namespace
}  // namespace velmora
