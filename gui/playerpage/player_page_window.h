// PlayerPageWindow: the program's own small browser for the player pages
// of the two film sites. At most one exists; it lives until the user
// closes it. The page it shows is built on a worker that belongs to the
// window: closing the window stops the build.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include "core/playerpage/film_site.h"
#include "core/text/text.h"

class QLabel;
class QStatusBar;
class QWebEngineView;

namespace velmora {

struct PlayerPageBuild;
class WorkerJobs;

class PlayerPageWindow : public QWidget {
    Q_OBJECT
public:
    // The open window, or nullptr when none is open.
    static PlayerPageWindow* current();
    // The open window; when none is open, a new one, shown centred on the
    // screen. An open window is neither moved nor brought to the front.
    static PlayerPageWindow* openOrReuse();
    // Destroys the open window at once, ending its build (program exit).
    static void destroyCurrent();

    ~PlayerPageWindow() override;

    // Builds the page of `link` on a worker, then shows it (or, after a
    // failed build and its message, the link itself). A build still going
    // is dropped.
    void showFilmRow(FilmSite site, const Text& link);
    bool isBuilding() const;

    QWebEngineView* view() const { return view_; }
    // The status bar's left part (0: the view's status text) or right part (1: the credit).
    QString statusText(int part) const;

    static constexpr QSize kOuterSize{760, 580};
    static constexpr int kStatusPart0Width = 600;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PlayerPageWindow();
    void showViewStatus(const QString& text);
    void showBuild(const PlayerPageBuild& build);

    WorkerJobs* builds_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusPart0_ = nullptr;
    QLabel* statusPart1_ = nullptr;
    QString loadStatus_;  // shown again when the mouse leaves a link
};

}  // namespace velmora
