/*
 * Sets up what every DJ window test shares. A global gtest environment creates one offscreen
 * QApplication before the first test and deletes it after the last. MessageCatcher answers modal
 * message boxes from a polling timer. makeToneWav builds a WAV byte string, and routeMusicSite
 * serves it for every track id. DjWindowTest points the host settings at the fixture server before
 * each window opens, and deletes the window and the player afterwards.
 */
#include "tests/gui/dj/dj_gui_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/settings/host_settings.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/runtime_dir.h"
#include "core/text/text.h"

namespace velmora::test {

namespace {

// Registered during static initialisation below, so gtest calls SetUp once before the first test
// and TearDown once after the last.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ensurePrivateRuntimeDir();
        // The final 0 keeps any platform already set in the environment. The variable must be set
        // before the QApplication is built, because that is when the platform plugin is chosen.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // These are static because QApplication keeps references to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "dj_window_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Appends the low `bytes` bytes of value, lowest byte first. For example, putLe(s, 0x1234, 2)
// appends 0x34 and then 0x12.
void putLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

MessageCatcher::MessageCatcher() {
    // Polls every 20 ms. The timer also fires inside the nested event loop that a modal box runs,
    // so a box is answered while the code that opened it is still blocked.
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // A box seen for the first time starts the hold clock. With the default hold of 0, it is
        // answered on that same poll.
        if (box != open_) {
            open_ = box;
            openFor_.start();
        }
        if (openFor_.elapsed() < hold_.count()) return;
        // Cleared so that, if the same box is shown again later, its hold is timed afresh.
        open_ = nullptr;
        texts_ << box->text();
        const auto buttons = box->buttons();
        if (box->windowTitle() != QStringLiteral("信息：") || buttons.size() != 1 ||
            box->standardButton(buttons.first()) != QMessageBox::Ok || box->parentWidget() != nullptr ||
            box->windowModality() != Qt::ApplicationModal)
            wellFormed_ = false;
        // A box without an OK button is rejected instead, so no box is left open.
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    poll_.start();
}

MessageCatcher::~MessageCatcher() {
    poll_.stop();
}

void userDoubleClick(QWidget* widget, QPoint pos) {
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

std::string makeToneWav(double seconds) {
    const std::uint32_t rate = 8000;
    // The sample count is truncated. For 1.0 s this gives 8000 samples and 16000 data bytes, so
    // the RIFF size field holds 36 + 16000 = 16036.
    const std::uint32_t samples = static_cast<std::uint32_t>(seconds * rate);
    std::string wav = "RIFF";
    putLe(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);  // PCM
    putLe(wav, 1, 2);  // mono
    putLe(wav, rate, 4);
    // The byte rate here and the block align below follow from one 16-bit channel, which uses 2
    // bytes per sample.
    putLe(wav, rate * 2, 4);
    putLe(wav, 2, 2);
    putLe(wav, 16, 2);
    wav += "data";
    putLe(wav, samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The amplitude is 1000 out of the 32767 a 16-bit sample allows. The signed value is
        // written as its two's-complement bit pattern.
        auto sample = static_cast<std::int16_t>(1000 * std::sin(2 * M_PI * 440 * i / rate));
        putLe(wav, static_cast<std::uint16_t>(sample), 2);
    }
    return wav;
}

void routeMusicSite(double trackSeconds) {
    FixtureServer& server = fixtureServer();
    HostSettings settings = hostSettings();
    // Points the DJ host at the fixture server, so every page address the window builds from the
    // settings reaches these routes.
    settings.dj = server.host();
    setHostSettings(settings);
    // Drops the routes of earlier calls. A test that calls this again with another length
    // therefore gets the new WAV for every track.
    server.clearRoutes();

    FixtureResponse list;
    list.body = readTestData("dj/list_foreign_1.html");
    server.route("/dance/sort/foreign_1.html", list);
    list.body = readTestData("dj/list_foreign_1329.html");
    server.route("/dance/sort/foreign_1329.html", list);

    const std::string trackTemplate = readTestData("dj/track.html");
    FixtureResponse media;
    media.contentType = "audio/x-wav";
    media.acceptRanges = true;
    media.body = makeToneWav(trackSeconds);
    // Routes 50 ids, from 301200 to 301249.
    for (int id = 301200; id < 301250; ++id) {
        FixtureResponse track;
        // For id 301240, the page names server.url("/media/") as its base and "301240.wav" as its
        // file, which joins to the media route added below.
        track.body = replaceAll(replaceAll(trackTemplate, "@MEDIA_BASE@", server.url("/media/")),
                                "@MEDIA_FILE@", std::to_string(id) + ".wav");
        server.route("/play/" + std::to_string(id) + ".htm", track);
        server.route("/media/" + std::to_string(id) + ".wav", media);
    }
}

void DjWindowTest::SetUp() {
    // Tracks are one second long unless a test routes again. Requests are cleared so that each
    // test's log holds only its own traffic.
    routeMusicSite(1.0);
    fixtureServer().clearRequests();
    window = openWindow();
}

void DjWindowTest::TearDown() {
    // The QPointer is null when the window has already closed and deleted itself, and deleting
    // null does nothing.
    delete window.data();
    // Runs the events left by the deleted window before the player it used is destroyed.
    QApplication::processEvents();
    globals.djPlayer.reset();
}

}  // namespace velmora::test
