#include "tests/gui/app/qt_app_environment.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/runtime_dir.h"

namespace velmora::test {

QApplication& qtApp() {
    // Never destroyed: at exit Qt's own statics may already be gone, and
    // destroying the application after them crashes.
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        ensurePrivateRuntimeDir();
        // The statistics of the tests' runs stay out of the user's own
        // state folder, here and in every program a test starts.
        static std::string stateHome = (std::filesystem::temp_directory_path() / "velmora-test-state-XXXXXX").string();
        if (::mkdtemp(stateHome.data())) {
            qputenv("XDG_STATE_HOME", QByteArray::fromStdString(stateHome));
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(stateHome, ignored);
            });
        }
        // No shared GL context asked for here: a program that links the web
        // views in gets it from the web engine, and web_module_test gets
        // the one the program makes when it opens its web module.
        static int argc = 1;
        static char name[] = "velmora_widget_test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace velmora::test
