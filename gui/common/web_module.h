// The windows that need the web engine or the media player (the hidden
// home-page view, the sponsor window, the player window, the DJ window)
// live in a module of their own. The desktop program opens it on first
// use, after the main window's first frame, so the main window comes up
// without loading Chromium. Tests and tools link the same code in.
//
// Threads: UI thread only.
#pragma once

#include <QString>

#include "core/playerpage/film_site.h"
#include "core/text/text.h"

class QWidget;

namespace velmora {

class WebModule {
public:
    virtual ~WebModule() = default;
    // Start-up, after the main window's first frame.
    virtual void createHiddenHomeView(QWidget* parent) = 0;
    virtual void openSponsorWindow() = 0;
    // A double-click on a row of one of the two film sites.
    virtual void openFilmRow(FilmSite site, const Text& link) = 0;
    // The toolbar's DJ mode.
    virtual void openDjWindow() = 0;
    // Program end, and before the player page is deleted: the player
    // window goes at once, ending its build.
    virtual void destroyPlayerWindow() = 0;
    // Program end: the DJ window goes before the state it refers to.
    virtual void destroyDjWindow() = 0;
};

// The file the program opens: $VELMORA_WEB_MODULE when set (tests point it
// elsewhere), else velmora-web.so in the program's library folder, else
// beside the program (the build tree).
QString webModulePath();

// The module, opened on the first call. When it cannot be opened the
// reason is shown in the program's message box and nullptr returned; a
// later call tries again, so each attempt the user makes is answered.
WebModule* webModule();
// The module when it is open already (or linked in), else nullptr; never
// opens it: the program's end must not load Chromium to close windows
// that never were.
WebModule* openedWebModule();

// Programs that link the module's code in give it here instead of a file.
void provideWebModule(WebModule* module);

// The text shown when the module cannot be opened, `reason` being the
// system's own.
QString webModuleMissingMessage(const QString& path, const QString& reason);

}  // namespace velmora
