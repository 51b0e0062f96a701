// What a double-click on a row of the two film sites does: open (or
// reuse) the player window, build the player page and show it.
#pragma once

#include <QUrl>

#include "core/playerpage/film_site.h"
#include "core/text/text.h"

namespace velmora {

// Called once at start by the desktop program: the player page goes to
// the program's directory, and a failed build is told in a message box.
void installPlayerPageUiHooks();

// Opens or reuses the player window and starts building the page of
// `link` (GBK, its character references already decoded) on a worker;
// returns at once. The window then loads the built page or, after a
// failed build, the link itself. A newer row replaces a build still
// going; closing the window drops it. Part of the web module, with the
// player window.
void openFilmRow(FilmSite site, const Text& link);

// The web address a failed build falls back to: the link as an http or
// https URL (a link without a scheme is taken as http); an empty URL for
// an empty link or any other scheme, which is not loaded.
QUrl fallbackUrlForLink(const Text& link);

}  // namespace velmora
