// The key under which rows of several sites that name the same title are
// shown together: "【蜗居】第1集", "蜗居 第1集" and "ＷＯＪＵ&amp;第１集"-like
// spellings of one title meet, while season and episode markers keep
// titles apart ("第1集" and "第2集" differ).
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// `utf8` with HTML character references decoded, full-width ASCII letters,
// digits and signs made half-width, ASCII letters in lower case, and every
// space, control character and common punctuation mark (ASCII, full-width
// and CJK: ，。！？、：；“”‘’（）《》【】·- and the like) dropped. Invalid
// UTF-8 reads as U+FFFD. UTF-8 out; empty when nothing but punctuation and
// spaces was there.
std::string normalizedTitle(std::string_view utf8);

}  // namespace velmora
