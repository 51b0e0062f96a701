// Title keys: spellings of one title meet, different episodes do not.
#include <gtest/gtest.h>

#include "core/text/title_key.h"

namespace velmora {
namespace {

TEST(NormalizedTitleTest, FoldsWidthCaseSpacesPunctuationAndReferences) {
    const struct {
        const char* title;
        const char* key;
    } cases[] = {
        {"", ""},
        {"蜗居", "蜗居"},
        {"【蜗居】", "蜗居"},
        {"《蜗居》（高清版）", "蜗居高清版"},
        {"蜗居 第1集", "蜗居第1集"},
        {"蜗居　第１集", "蜗居第1集"},  // ideographic space, full-width digit
        {"ＡＢＣ　ｄｅｆ　１２３", "abcdef123"},
        {"The Matrix: Reloaded!", "thematrixreloaded"},
        {"THE-MATRIX_reloaded?", "thematrixreloaded"},
        {"“你好”，‘世界’。！？、：；", "你好世界"},
        {"「甲」『乙』〈丙〉〔丁〕…—–·・", "甲乙丙丁"},
        {"Tom &amp; Jerry", "tomjerry"},
        {"&#20013;&#x56FD;&middot;好声音", "中国好声音"},
        {"&notaref; x", "notarefx"},  // an unknown name stays, its signs go
        {"Ｃ＋＋：入门", "c入门"},
        {"\t蜗居\r\n", "蜗居"},
        {"!!!", ""},
        {"。，、", ""},
        {"Ⅱ", "Ⅱ"},                                        // a Roman numeral is not ASCII and stays
        {"ÀÉ", "ÀÉ"},                                      // only ASCII folds case
        {"\xff\xfe蜗居", "\xEF\xBF\xBD\xEF\xBF\xBD蜗居"},  // invalid bytes read as U+FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedTitle(c.title), c.key) << c.title;
}

TEST(NormalizedTitleTest, KeepsSeasonsAndEpisodesApart) {
    const std::pair<const char*, const char*> different[] = {
        {"蜗居第1集", "蜗居第2集"},
        {"蜗居 第一季", "蜗居 第二季"},
        {"Friends S01E02", "Friends S01E03"},
        {"三国 (上)", "三国 (下)"},
        {"电影1", "电影11"},
    };
    for (const auto& [a, b] : different) EXPECT_NE(normalizedTitle(a), normalizedTitle(b)) << a << " / " << b;
}

TEST(NormalizedTitleTest, TakesAnyLengthAndAnyBytes) {
    std::string huge(1 << 20, 'A');
    huge += "&amp;";
    EXPECT_EQ(normalizedTitle(huge), std::string(1 << 20, 'a'));
    std::string bytes;
    for (int i = 1; i < 256; ++i) bytes += static_cast<char>(i);
    const std::string key = normalizedTitle(bytes);
    EXPECT_NE(key.find("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_EQ(key.find_first_of(" .-&"), std::string::npos);
}

}  // namespace
}  // namespace velmora
