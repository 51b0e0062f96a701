// Every web view of the program is pinned by the one settings function:
// the player view, the hidden view and both sponsor views agree on every
// attribute but the three their policies choose.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include "gui/app/hidden_home_view.h"
#include "gui/playerpage/player_page_window.h"
#include "gui/sponsor/sponsor_window.h"

namespace velmora {
namespace {

using S = QWebEngineSettings;

TEST(WebViewSettings, EveryViewIsPinnedTheSameWayButForItsPolicy) {
    QWidget hiddenParent;
    QWebEngineView* hidden = createHiddenHomeView(&hiddenParent);
    PlayerPageWindow* player = PlayerPageWindow::openOrReuse();
    SponsorWindow* sponsor = openSponsorWindow();
    const QList<QWebEngineView*> sponsorViews = sponsor->findChildren<QWebEngineView*>();
    ASSERT_EQ(sponsorViews.size(), 2);
    const QWebEngineView* views[] = {hidden, player->view(), sponsorViews[0], sponsorViews[1]};

    // Those a page could misuse, or that Qt's defaults have changed over time.
    const std::pair<S::WebAttribute, bool> pinned[] = {
        {S::AllowGeolocationOnInsecureOrigins, false},
        {S::WebGLEnabled, true},
        {S::ErrorPageEnabled, true},
        {S::LocalContentCanAccessFileUrls, false},
        {S::JavascriptCanAccessClipboard, false},
        {S::JavascriptCanPaste, false},
        {S::AllowRunningInsecureContent, false},
        {S::AllowWindowActivationFromJavaScript, false},
        {S::FocusOnNavigationEnabled, false},
        {S::PluginsEnabled, false},
        {S::FullScreenSupportEnabled, false},
        {S::ScreenCaptureEnabled, false},
        {S::PdfViewerEnabled, false},
        {S::HyperlinkAuditingEnabled, false},
    };
    for (const QWebEngineView* view : views) {
        SCOPED_TRACE(view->objectName().toStdString());
        for (const auto& [attribute, on] : pinned)
            EXPECT_EQ(view->page()->settings()->testAttribute(attribute), on) << attribute;
    }
    // The policies: only the sponsor page may open (routed) pop-ups; only
    // the player page, a local file, may load from the web.
    EXPECT_TRUE(sponsor->findChild<QWebEngineView*>(QStringLiteral("互联网浏览器2"))
                    ->settings()
                    ->testAttribute(S::JavascriptCanOpenWindows));
    EXPECT_FALSE(sponsor->findChild<QWebEngineView*>(QStringLiteral("互联网浏览器1"))
                     ->settings()
                     ->testAttribute(S::JavascriptCanOpenWindows));
    EXPECT_TRUE(player->view()->settings()->testAttribute(S::LocalContentCanAccessRemoteUrls));
    EXPECT_FALSE(hidden->settings()->testAttribute(S::LocalContentCanAccessRemoteUrls));
    PlayerPageWindow::destroyCurrent();
    delete sponsor;
}

}  // namespace
}  // namespace velmora
