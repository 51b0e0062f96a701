#include "gui/common/web_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>

#include "gui/common/info_message.h"

// Qt's own, exported for its modules: the web engine makes the shared
// context the same way when it starts before the application.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace velmora {

namespace {

WebModule* provided = nullptr;
WebModule* opened = nullptr;

using ModuleEntry = WebModule* (*)();

// The web engine's views draw through one OpenGL context shared by all.
// It is made here, just before the engine loads, rather than by the
// application at start; it goes when the application does.
QOpenGLContext* shareContext = nullptr;

void deleteShareContext() {
    qt_gl_set_global_share_context(nullptr);
    delete shareContext;
    shareContext = nullptr;
}

void ensureGlobalShareContext() {
    if (QOpenGLContext::globalShareContext()) return;
    shareContext = new QOpenGLContext;
    shareContext->create();
    qt_gl_set_global_share_context(shareContext);
    qAddPostRoutine(deleteShareContext);
}

}  // namespace

QString webModulePath() {
    const QString fromEnvironment = qEnvironmentVariable("VELMORA_WEB_MODULE");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString installed = programDir.filePath(QStringLiteral(VELMORA_WEB_MODULE_FROM_BIN "/velmora-web.so"));
    if (QFileInfo::exists(installed)) return QDir::cleanPath(installed);
    return programDir.filePath(QStringLiteral("velmora-web.so"));
}

QString webModuleMissingMessage(const QString& path, const QString& reason) {
    return QStringLiteral("无法载入网页模块 %1：%2\n播放窗口、DJ 窗口和赞助窗口暂不可用，搜索照常进行。").arg(path, reason);
}

WebModule* webModule() {
    if (opened) return opened;
    if (provided) return opened = provided;
    const QString path = webModulePath();
    QLibrary library(path);
    // Never unloaded: the windows it made and the DJ player it left in the
    // program-wide state run its code until the process ends.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    ensureGlobalShareContext();
    QString reason;
    if (!library.load()) {
        reason = library.errorString();
    } else if (auto entry = reinterpret_cast<ModuleEntry>(library.resolve("velmoraWebModule"))) {
        opened = entry();
        if (opened) return opened;
        reason = QStringLiteral("模块没有给出入口");
    } else {
        reason = library.errorString();
    }
    showInfoMessage(webModuleMissingMessage(path, reason));
    return nullptr;
}

WebModule* openedWebModule() {
    return opened ? opened : provided;
}

void provideWebModule(WebModule* module) {
    provided = module;
}

}  // namespace velmora
