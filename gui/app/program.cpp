#include "gui/app/program.h"

#include <sys/stat.h>
#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/settings/host_settings.h"
#include "gui/app/global_objects.h"
#include "gui/app/main_window.h"
#include "gui/app/program_icon.h"
#include "gui/common/info_message.h"
#include "gui/common/web_module.h"
#include "gui/playerpage/film_row_action.h"

namespace velmora {

namespace {

// A user who starts the program wants its windows, not the framework's
// chatter; one who sets QT_LOGGING_RULES gets what they asked for.
void quietConsoleUnlessAsked() {
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) return;
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\nqt.*.warning=false\ndefault.warning=false\njs=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

// The user's site file, when there is one. Its error (the program then
// runs on the built-in values) is returned to be shown once.
std::optional<QString> loadUserSiteFile() {
    const std::string path = userSiteFilePath();
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    std::string error;
    if (std::optional<HostSettings> settings = loadHostSettingsFile(path, &error)) {
        setHostSettings(*settings);
        return std::nullopt;
    }
    return QString::fromStdString(path) + QStringLiteral("：") + QString::fromStdString(error);
}

}  // namespace

int runProgram(int argc, char** argv, const std::function<void(MainWindow&)>& afterShow) {
    quietConsoleUnlessAsked();
    // No Qt::AA_ShareOpenGLContexts: it would load the OpenGL drivers
    // before the main window, most of its start-up. The web module makes
    // the shared context when it is opened.
    QApplication app(argc, argv);
    setProgramDesktopEntry();
    installPlayerPageUiHooks();
    std::optional<QString> siteFileError = loadUserSiteFile();
    createGlobalObjects();
    // Each definition file that did not read is left out; the user hears
    // of all of them at once, in the one message the program shows.
    for (const SiteDefinitionError& error : siteCatalogueErrors()) {
        const QString line = QString::fromStdString(error.text());
        siteFileError = siteFileError ? *siteFileError + QLatin1Char('\n') + line : line;
    }
    // The objects are released however the program ends; the explicit call
    // below covers the ordinary end, this one an exit() from anywhere.
    std::atexit(releaseGlobalObjects);
    {
        MainWindow window(siteCatalogue());
        // The site manager lists the files left out until they are mended.
        window.setSiteCatalogue(siteCatalogue(), siteCatalogueErrors());
        QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        window.show();
        if (afterShow) afterShow(window);
        // The window comes first; the web module and its engine are loaded
        // only after its first frame, for the hidden page visit and the
        // sponsor window.
        QObject::connect(&window, &MainWindow::firstFrameShown, &window, [&window, siteFileError] {
            // Eight pictures to decode: the window shows first, its icon
            // follows (and every later window has it from the start).
            setProgramIcon();
            if (WebModule* web = webModule()) {
                web->createHiddenHomeView(window.centralWidget());
                web->openSponsorWindow();
            }
            if (siteFileError) showInfoMessage(*siteFileError);
        });
        app.exec();
        // Whatever was still going ends here, before the objects it uses.
        if (WebModule* web = openedWebModule()) web->destroyPlayerWindow();
    }
    releaseGlobalObjects();
    return 0;
}

}  // namespace velmora
