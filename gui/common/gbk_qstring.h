// GBK text <-> QString, at the boundary between the core and the widgets.
// Goes through the program's own code-page layer, never the locale.
#pragma once

#include <QString>
#include <string_view>

#include "core/text/char_refs.h"
#include "core/text/codepage.h"
#include "core/text/text.h"

namespace velmora {

inline QString gbkToQString(std::string_view gbkText) {
    const std::u16string utf16 = gbkToUtf16(gbkText);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

inline Text qStringToGbk(const QString& text) {
    return utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

// A scraped text as a person should read it: its HTML character
// references decoded ("&amp;" -> "&", "&#20013;" -> 中).
inline QString gbkToDisplayQString(std::string_view gbkText) {
    return QString::fromUtf8(decodeCharRefsUtf8(gbkToUtf8(gbkText)));
}

}  // namespace velmora
