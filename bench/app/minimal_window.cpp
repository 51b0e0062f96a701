// The start-up peer: the smallest Qt Widgets program with a window like
// the main window (title, size, one label), linked against Qt Widgets
// alone. It stays up until it is told to end.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora1.6"));
    window.setCentralWidget(new QLabel(QStringLiteral("视频名称")));
    window.resize(802, 592);
    window.show();
    return app.exec();
}
