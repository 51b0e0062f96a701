/*
 * Checks that an address is http or https with a host, then hands the unchanged text to a
 * launcher: one a test set, else the default that uses xdg-open when Qt's URL form would alter the
 * text.
 */
#include "gui/common/browser.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "core/settings/host_settings.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

namespace {

// Built on first use and empty until setBrowserLauncher gives it a function.
BrowserLauncher& launcher() {
    static BrowserLauncher instance;
    return instance;
}

void launchDefault(const QString& address) {
    const QByteArray bytes = address.toUtf8();
    const QUrl url = QUrl::fromEncoded(bytes, QUrl::TolerantMode);
    // Percent-encoding is the URL form's right; anything else it changes
    // (a dropped empty port's colon) would send the browser elsewhere.
    const bool kept = QUrl::fromPercentEncoding(url.toEncoded()) == QUrl::fromPercentEncoding(bytes);
    // xdg-open is tried only when Qt's form changed more than percent-encoding; if it cannot be
    // started, Qt's altered URL is opened instead.
    if (kept || !QProcess::startDetached(QStringLiteral("xdg-open"), {address}))
        QDesktopServices::openUrl(url);
}

}  // namespace

bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool openInBrowser(const QString& address) {
    if (!isWebUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode))) return false;
    if (launcher()) {
        launcher()(address);
    } else {
        launchDefault(address);
    }
    return true;
}

bool openRowLinkInBrowser(const Text& gbkLink) {
    return openInBrowser(gbkToDisplayQString(gbkLink));
}

BrowserLauncher setBrowserLauncher(BrowserLauncher next) {
    // The new launcher takes its place and the old one, left in `next`, is returned.
    std::swap(launcher(), next);
    return next;
}

QString feedbackPageAddress() {
    return gbkToQString(baseAddress(hostSettings().feedback)) + QStringLiteral("/gbook/?18_1.html");
}

QString homePageAddress() {
    return gbkToQString(baseAddress(hostSettings().home));
}

}  // namespace velmora
