/*
 * Binds the web module's virtual entry points to this binary's free window functions and static
 * members. It hands out one function-local instance that every caller shares, whether it comes
 * from the module's exported symbol or from a program that links the code in.
 */
#include "gui/webmodule/linked_web_module.h"

#include "gui/app/hidden_home_view.h"
#include "gui/dj/open_dj_window.h"
#include "gui/playerpage/film_row_action.h"
#include "gui/playerpage/player_page_window.h"
#include "gui/sponsor/sponsor_window.h"

namespace velmora {

namespace {

class LinkedWebModule final : public WebModule {
public:
    void createHiddenHomeView(QWidget* parent) override { velmora::createHiddenHomeView(parent); }
    void openSponsorWindow() override { velmora::openSponsorWindow(); }
    void openFilmRow(FilmSite site, const Text& link) override { velmora::openFilmRow(site, link); }
    void openDjWindow() override { velmora::openDjWindow(); }
    void destroyPlayerWindow() override { PlayerPageWindow::destroyCurrent(); }
    void destroyDjWindow() override { destroyOpenDjWindow(); }
};

}  // namespace

WebModule& linkedWebModule() {
    // It is constructed on first use, with thread-safe initialisation by the language's rule for
    // local statics, and lives until the program exits.
    static LinkedWebModule module;
    return module;
}

}  // namespace velmora
