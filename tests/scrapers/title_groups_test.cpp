// Rows gathered by title for the grouped view.
#include <gtest/gtest.h>

#include "core/scrapers/title_groups.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

ResultRow row(const char* titleUtf8, const char* siteUtf8) {
    return ResultRow{gbk(titleUtf8), "http://x/", gbk(siteUtf8), "", std::nullopt};
}

TEST(GroupRowsByTitleTest, GathersSpellingsOfOneTitleInOrderOfFirstAppearance) {
    const std::vector<ResultRow> rows = {
        row("【蜗居】第1集", "优酷网"),  // 0
        row("三国", "土豆网"),           // 1
        row("蜗居 第１集", "土豆网"),    // 2
        row("蜗居第2集", "优酷网"),      // 3
        row("蜗居·第1集", "优酷网"),     // 4: a second row of a site already in the group
        row("!!!", "优酷网"),            // 5: no key: a group of its own
        row("???", "土豆网"),            // 6: likewise
        row("《三国》", "乐视网"),       // 7
    };
    const std::vector<TitleGroup> groups = groupRowsByTitle(rows);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0].key, "蜗居第1集");
    EXPECT_EQ(groups[0].title, gbk("【蜗居】第1集"));
    EXPECT_EQ(groups[0].rows, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(groups[0].siteCount(), 2u);
    EXPECT_EQ(groups[0].sites, (std::vector<Text>{gbk("优酷网"), gbk("土豆网")}));
    EXPECT_EQ(groups[1].rows, (std::vector<std::size_t>{1, 7}));
    EXPECT_EQ(groups[1].sites, (std::vector<Text>{gbk("土豆网"), gbk("乐视网")}));
    EXPECT_EQ(groups[2].rows, (std::vector<std::size_t>{3}));
    EXPECT_EQ(groups[3].rows, (std::vector<std::size_t>{5}));
    EXPECT_EQ(groups[4].rows, (std::vector<std::size_t>{6}));
    EXPECT_EQ(groups[4].title, "???");
    EXPECT_TRUE(groupRowsByTitle({}).empty());
}

TEST(GroupRowsByTitleTest, ReadsTitlesAsTheListHoldsThem) {
    // GBK titles with references and a byte that starts no GBK character.
    const std::vector<ResultRow> rows = {
        ResultRow{gbk("Tom &amp; Jerry"), "", "a", "", std::nullopt},
        ResultRow{gbk("TOM & JERRY"), "", "b", "", std::nullopt},
        ResultRow{"\x80x", "", "a", "", std::nullopt},
        ResultRow{"\x80X", "", "b", "", std::nullopt},
    };
    const std::vector<TitleGroup> groups = groupRowsByTitle(rows);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].rows, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(groups[1].rows, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(groups[1].siteCount(), 2u);
}

}  // namespace
}  // namespace velmora
