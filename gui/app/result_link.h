// The link of a result row as the user is given it (the clipboard). Every
// such hand-over goes through here, so the link reads as the page meant
// it wherever the program shows or hands it on.
#pragma once

#include <QString>

#include "core/text/text.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

// Decoded as the browser hand-over decodes it ("&amp;" -> "&").
inline QString resultLinkText(const Text& gbkLink) {
    return gbkToDisplayQString(gbkLink);
}

}  // namespace velmora
