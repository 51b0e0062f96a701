// Handing an address to the default web browser. Only http and https
// addresses with a host are handed over (a scraped or fetched link is
// untrusted input); anything else is ignored, quietly.
#pragma once

#include <QString>
#include <functional>

#include "core/text/text.h"

class QUrl;

namespace velmora {

// An http or https address that names a host.
bool isWebUrl(const QUrl& url);

// True when the address was handed over (whether a browser then opened
// it is not known). The browser gets `address` exactly as written: Qt's
// URL form is used only to check it, since it would alter some addresses
// (an empty port's colon is dropped, for one).
bool openInBrowser(const QString& address);

// A row's link (GBK), its character references decoded, as the browser
// gets it.
bool openRowLinkInBrowser(const Text& gbkLink);

// What hands an address over. By default QDesktopServices, or xdg-open
// with the exact text where Qt's URL form would change it. Tests set
// their own; returns the previous one.
using BrowserLauncher = std::function<void(const QString& address)>;
BrowserLauncher setBrowserLauncher(BrowserLauncher launcher);

// The product's own pages, from the host settings.
QString feedbackPageAddress();
QString homePageAddress();

}  // namespace velmora
