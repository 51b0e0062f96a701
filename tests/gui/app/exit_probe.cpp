// The whole desktop program, pointed at a test server, closed by itself
// while something is in flight. It prints "closing" the moment it closes
// its main window, so the caller can time the way out.
// Usage: velmora_exit_probe MODE HOST[:PORT]
//   search   a search waits on the server
//   film     a film row's player page is being fetched
//   djlist   a DJ list page is being fetched
//   djtrack  a DJ track page is being fetched
//   djplay   a DJ track is playing
//   quiet    nothing: start, show, quit
//   sitefile as quiet, the hosts and sites left as the user's files set
//            them; prints "home=HOST", "sites=N", the main window's icon
//            sizes ("icon=16,22,...") and any message box's text before
//            closing
#include <QApplication>
#include <QLineEdit>
#include <QIcon>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <string>

#include "core/dj/dj_catalogue.h"
#include "core/settings/host_settings.h"
#include "gui/app/global_objects.h"
#include "gui/app/main_window.h"
#include "gui/app/program.h"
#include "gui/app/result_table_model.h"
#include "gui/dj/dj_globals.h"
#include "gui/dj/dj_window.h"
#include "gui/dj/open_dj_window.h"
#include "gui/playerpage/film_row_action.h"

namespace {

void closeSoon(velmora::MainWindow& window, int afterMs) {
    QTimer::singleShot(afterMs, &window, [&window] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            std::printf("box=%s\n", box->text().toUtf8().constData());
        std::printf("home=%s\n", velmora::hostSettings().home.c_str());
        std::printf("sites=%zu\n", velmora::siteCatalogue()->sites().size());
        QStringList sizes;
        for (const QSize& size : window.windowIcon().availableSizes()) sizes << QString::number(size.width());
        std::printf("icon=%s\n", sizes.join(QLatin1Char(',')).toUtf8().constData());
        std::puts("closing");
        std::fflush(stdout);
        window.close();
    });
}

// Calls `then` once `ready` holds, looking every 20 ms.
void whenReady(QObject* context, std::function<bool()> ready, std::function<void()> then) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, ready, then] {
        if (!ready()) return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const std::string host = argv[2];
    return velmora::runProgram(argc, argv, [mode, host](velmora::MainWindow& window) {
        if (mode == "sitefile") return closeSoon(window, 1500);
        velmora::HostSettings hosts = velmora::HostSettings::defaults();
        for (auto& site : hosts.site) site = host;
        hosts.home = hosts.feedback = hosts.sponsor = hosts.dj = hosts.shuangshiFilmHost = host;
        velmora::setHostSettings(hosts);
        if (mode == "search") {
            window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("kw"));
            window.toggleSearchRun();
            // Past the web engine's start after the first frame, which holds
            // the user-interface thread (and the run's first call) a while.
            closeSoon(window, 1200);
        } else if (mode == "film") {
            velmora::openFilmRow(velmora::FilmSite::Xunbo, "http://" + host + "/film/play/1.html");
            closeSoon(window, 500);
        } else if (mode == "djlist" || mode == "djtrack" || mode == "djplay") {
            velmora::DjWindow* dj = velmora::openDjWindow();
            velmora::djGlobals().currentCategoryPrefix =
                velmora::djCategoryPrefix(velmora::djCategories()[2]);
            dj->loadDjPage(1);
            auto* list = dj->findChild<QTreeWidget*>(QStringLiteral("超级列表框1"));
            if (mode == "djlist") {
                closeSoon(window, 500);
            } else if (mode == "djtrack") {
                whenReady(dj, [list] { return list->topLevelItemCount() > 0; }, [dj, &window] {
                    dj->playTrackAt(0);
                    closeSoon(window, 500);
                });
            } else {
                whenReady(dj, [list] { return list->topLevelItemCount() > 0; }, [dj, &window] {
                    dj->playTrackAt(0);
                    whenReady(
                        dj,
                        [] {
                            const auto& player = velmora::djGlobals().djPlayer;
                            return player && player->state() == velmora::DjPlayerState::Playing;
                        },
                        [&window] { closeSoon(window, 300); });
                });
            }
        } else {
            closeSoon(window, 1500);
        }
    });
}
