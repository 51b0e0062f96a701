/*
 * Sets every listed WebEngine attribute of a page from a fixed table, three of them from the
 * caller's WebViewPolicy, and connects a handler that denies each feature permission the page
 * requests.
 */
#include "gui/common/web_view_settings.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace velmora {

void pinWebViewSettings(QWebEnginePage* page, const WebViewPolicy& policy) {
    using S = QWebEngineSettings;
    // These are this page's own settings, so each view must be passed through here itself.
    S* settings = page->settings();
    // Applied in order below; an attribute is pinned only if listed here, and the three policy
    // fields are the only choices a view makes.
    const std::pair<S::WebAttribute, bool> attributes[] = {
        {S::AutoLoadImages, true},
        {S::JavascriptEnabled, true},
        {S::JavascriptCanOpenWindows, policy.javascriptCanOpenWindows},
        {S::JavascriptCanAccessClipboard, false},
        {S::JavascriptCanPaste, false},
        {S::LinksIncludedInFocusChain, true},
        {S::LocalStorageEnabled, true},
        {S::LocalContentCanAccessRemoteUrls, policy.localContentCanAccessRemoteUrls},
        // A local page must never read the user's other files.
        {S::LocalContentCanAccessFileUrls, false},
        {S::XSSAuditingEnabled, false},
        {S::SpatialNavigationEnabled, false},
        {S::HyperlinkAuditingEnabled, false},
        {S::ScrollAnimatorEnabled, false},
        {S::ErrorPageEnabled, true},
        {S::PluginsEnabled, false},
        {S::FullScreenSupportEnabled, false},
        {S::ScreenCaptureEnabled, false},
        {S::WebGLEnabled, true},
        {S::Accelerated2dCanvasEnabled, true},
        {S::AutoLoadIconsForPage, true},
        {S::TouchIconsEnabled, false},
        // A page that loads must not pull the keyboard focus to itself.
        {S::FocusOnNavigationEnabled, false},
        {S::PrintElementBackgrounds, true},
        {S::AllowRunningInsecureContent, false},
        {S::AllowGeolocationOnInsecureOrigins, false},
        {S::AllowWindowActivationFromJavaScript, false},
        {S::ShowScrollBars, true},
        {S::PlaybackRequiresUserGesture, policy.playbackRequiresUserGesture},
        {S::WebRTCPublicInterfacesOnly, true},
        {S::DnsPrefetchEnabled, false},
        {S::PdfViewerEnabled, false},
    };
    for (const auto& [attribute, on] : attributes) settings->setAttribute(attribute, on);

    // The page is the connection's context, so the handler goes with it; every request, whatever
    // its origin or feature, is answered as denied by the user.
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
}

}  // namespace velmora
