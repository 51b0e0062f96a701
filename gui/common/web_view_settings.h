// Every WebEngine setting a view of the program relies on, set explicitly
// in one place for every view, so that a change of Qt's defaults cannot
// change what a page may do and no view's copy can drift from the others.
#pragma once

class QWebEnginePage;

namespace velmora {

struct WebViewPolicy {
    bool localContentCanAccessRemoteUrls = false;
    bool javascriptCanOpenWindows = false;
    bool playbackRequiresUserGesture = true;
};

// Pins every attribute of the page's settings and refuses every feature
// a page may ask for (geolocation, camera, microphone, notifications...).
void pinWebViewSettings(QWebEnginePage* page, const WebViewPolicy& policy);

}  // namespace velmora
