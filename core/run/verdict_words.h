// The verdicts and details of a run in the desktop program's language.
// The English tokens stay what scripts read (velmora-cli); the window
// shows the Chinese word, with the token beside it for whoever asks.
#pragma once

#include <string>
#include <string_view>

#include "core/run/mode_run.h"

namespace velmora {

// "正常" for ok, "版面已变" for layout-changed, ... (UTF-8).
const char* verdictWord(SiteVerdict verdict);

// A detail as the run writes it ("HTTP 404", "connect time-out after
// 18000 ms; ...") as a Chinese sentence (UTF-8). Each part of a compound
// detail is put into words on its own; quoted page texts and host names
// stay as they are, and a part the table does not know stays in English.
std::string detailInWords(std::string_view detail);

}  // namespace velmora
