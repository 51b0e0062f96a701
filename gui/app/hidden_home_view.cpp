/*
 * Builds the home-page address from the host setting and creates a hidden, muted web view that
 * loads it once at start.
 */
#include "gui/app/hidden_home_view.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "gui/common/gbk_qstring.h"
#include "core/settings/host_settings.h"
#include "gui/common/web_view_settings.h"

namespace velmora {

QUrl hiddenHomeViewUrl() {
    // StrictMode makes a malformed host setting give an invalid URL instead of a repaired one, so
    // the check below catches it.
    QUrl url(gbkToQString(baseAddress(hostSettings().home)) + QStringLiteral("/?ver=1.6"), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

QWebEngineView* createHiddenHomeView(QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("超文本浏览框1"));
    view->setGeometry(368, 744, 144, 72);
    // Never seen, so it must not be heard or open windows either.
    pinWebViewSettings(view->page(), {});
    view->page()->setAudioMuted(true);
    view->hide();
    // An empty URL leaves the view created but never loaded.
    if (QUrl url = hiddenHomeViewUrl(); !url.isEmpty()) view->load(url);
    return view;
}

}  // namespace velmora
