/*
 * Connects the player-page builder to the desktop UI and turns a GBK link into the web address
 * that a failed build falls back to.
 */
#include "gui/playerpage/film_row_action.h"

#include <QCoreApplication>
#include <QFile>

#include "core/playerpage/player_page_builder.h"
#include "gui/common/browser.h"
#include "gui/common/gbk_qstring.h"
#include "gui/common/info_message.h"

namespace velmora {

void installPlayerPageUiHooks() {
    setProgramDirectory(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    setFailureMessagePresenter([](const Text& message) { showInfoMessage(gbkToQString(message)); });
}

QUrl fallbackUrlForLink(const Text& link) {
    QString text = gbkToQString(link).trimmed();
    if (text.isEmpty()) return {};
    QUrl url(text, QUrl::StrictMode);
    if (url.scheme().isEmpty()) url = QUrl(QStringLiteral("http://") + text, QUrl::StrictMode);
    return isWebUrl(url) ? url : QUrl();
}

}  // namespace velmora
