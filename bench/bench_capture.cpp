// The capture road against its floors, on Xvfb with openbox:
//  (a) capture request -> overlay painted and holding the input, against a
//      bare QScreen::grabWindow of the same screen;
//  (b) finish of a 5K capture -> picture saved and on the clipboard, against
//      the export alone;
//  (c) release of the selection -> editor painted with the capture, against
//      the same bare grab;
//  (d) an XTEST press of the hot key -> overlay painted, against the same bare
//      grab, and against (a) to show what the key adds.
// Runs are interleaved (floor, road, floor, road, ...) and medians printed.
//
//   bench_capture [runs]               one X server per screen size
//   bench_capture --size WxH [runs]    on the display in DISPLAY

#include "app/CaptureFlow.h"
#include "app/Delivery.h"
#include "bench/ScreenshotLike.h"
#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/Prefs.h"
#include "core/SelfTestScene.h"
#include "core/SettingsStore.h"
#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "platform/SelectionOverlay.h"
#include "platform/x11/X11GlobalShortcut.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/XvfbSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double grabMs()
{
    QElapsedTimer timer;
    timer.start();
    const QImage picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const double ms = timer.nsecsElapsed() / 1e6;
    return picture.isNull() ? -1 : ms;
}

struct Road {
    X11ScreenCapture capture;
    X11WindowSystem windows;
    Delivery delivery{windows};
    CaptureFlow flow{capture, windows, delivery};
    Road()
    {
        delivery.onNotice = [](const QString &) {};
        delivery.onAlert = [](const QString &, const QString &) {};
        flow.onAlert = [](const QString &message, const QString &reason) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(message), qPrintable(reason));
        };
    }
};

// (a): from the request to the overlay painted and holding the input.
double overlayMs(Road &road)
{
    bool shown = false;
    const auto connection = QObject::connect(&road.capture, &X11ScreenCapture::selectionShown, [&shown] { shown = true; });
    QElapsedTimer timer;
    timer.start();
    road.flow.startCapture();
    while (!shown && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return shown ? ms : -1;
}

// Presses and releases the hot key through XTEST on a connection of its own,
// as another client's keyboard would.
class HotKeyPresser
{
public:
    HotKeyPresser() : m_connection(xcb_connect(nullptr, nullptr)), m_symbols(xcb_key_symbols_alloc(m_connection))
    {
        m_keys = {keycode(0xffe3 /* Control_L */), keycode(0xffe1 /* Shift_L */),
                  xcb_keycode_t(HotKeyCombo().xkbKeycode().value_or(0))};
    }
    ~HotKeyPresser()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool isValid() const { return std::find(m_keys.begin(), m_keys.end(), 0) == m_keys.end(); }
    void press() { send(XCB_KEY_PRESS, m_keys.begin(), m_keys.end()); }
    void release() { send(XCB_KEY_RELEASE, m_keys.rbegin(), m_keys.rend()); }

private:
    xcb_keycode_t keycode(xcb_keysym_t symbol)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, symbol);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        return code;
    }
    template <typename It> void send(uint8_t type, It from, It to)
    {
        for (It key = from; key != to; ++key)
            xcb_test_fake_input(m_connection, type, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
    std::vector<xcb_keycode_t> m_keys;
};

// (d): from the hot key's press to the overlay painted and holding the input.
double hotKeyMs(Road &road, HotKeyPresser &keys)
{
    bool shown = false;
    const auto connection = QObject::connect(&road.capture, &X11ScreenCapture::selectionShown, [&shown] { shown = true; });
    QElapsedTimer timer;
    timer.start();
    keys.press();
    while (!shown && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    keys.release();
    return shown ? ms : -1;
}

// Calls back once the widget has been painted (and its window flushed).
class PaintWatch : public QObject
{
public:
    bool painted = false;
    double atMs = 0;
    QElapsedTimer *timer = nullptr;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted)
            QTimer::singleShot(0, this, [this] {
                if (!painted) {
                    painted = true;
                    atMs = timer->nsecsElapsed() / 1e6;
                }
            });
        return false;
    }
};

// (c): from the key that takes the selection to the editor painted.
double editorMs(Road &road)
{
    if (overlayMs(road) < 0)
        return -1;
    SelectionOverlay *overlay = road.capture.selection()->overlays().front();
    QElapsedTimer timer;
    PaintWatch watch;
    watch.timer = &timer;
    const auto connection = QObject::connect(&road.flow, &CaptureFlow::editorShown, [&road, &watch] {
        road.flow.editor()->canvas()->installEventFilter(&watch);
    });
    timer.start();
    QTest::keyClick(overlay, Qt::Key_Return);
    while (!watch.painted && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    if (road.flow.editor())
        road.flow.editor()->cancel();
    QCoreApplication::processEvents();
    return watch.painted ? watch.atMs : -1;
}

void cancelOverlay(Road &road)
{
    if (road.capture.selection())
        QTest::keyClick(road.capture.selection()->overlays().front(), Qt::Key_Escape);
    QCoreApplication::processEvents();
}

// (b): export alone against export, save and clipboard, of a 5K capture.
void finishFigures(int runs, const QString &folder)
{
    QImage picture = screenshotLike(5120, 2880);
    const QSizeF size = picture.size();
    const QList<Mark> marks = SelfTestScene::marks(size);
    Road road;
    Prefs::setSaveFile(true);
    Prefs::setAutoPaste(false);
    SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), folder);
    std::vector<double> exportTimes, finishTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto png = Renderer::exportPng(picture, marks, 2, 2);
        exportTimes.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        png = Renderer::exportPng(picture, marks, 2, 2);
        road.delivery.deliver(png.value(), std::nullopt);
        finishTimes.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    const double exportMs = median(exportTimes), finishMs = median(finishTimes);
    std::printf("(b) 5120x2880: export %.1f ms, export + save + clipboard %.1f ms, ratio %.2f (goal <= 1.2)\n",
                exportMs, finishMs, finishMs / exportMs);
}

int measure(const QString &size, int runs)
{
    QTemporaryDir dir;
    SettingsStore::useSharedFile(dir.filePath(QStringLiteral("settings.json")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    std::vector<double> grabs, overlays, editors, hotKeys;
    Road road;
    X11GlobalShortcut shortcut;
    HotKeyPresser keys;
    if (shortcut.bind(HotKeyCombo()) != GlobalShortcut::Binding::bound || !keys.isValid()) {
        std::fputs("the hot key could not be bound or pressed\n", stderr);
        return 1;
    }
    QObject::connect(&shortcut, &GlobalShortcut::activated, &road.flow, &CaptureFlow::startCapture);
    for (int i = 0; i < runs; ++i) {
        grabs.push_back(grabMs());
        overlays.push_back(overlayMs(road));
        cancelOverlay(road);
        grabs.push_back(grabMs());
        editors.push_back(editorMs(road));
        grabs.push_back(grabMs());
        hotKeys.push_back(hotKeyMs(road, keys));
        cancelOverlay(road);
    }
    const double grab = median(grabs), overlay = median(overlays), editor = median(editors);
    const double hotKey = median(hotKeys);
    std::printf("(a) %s: bare grab %.1f ms, request -> overlay painted %.1f ms, ratio %.2f (goal <= 1.5)\n",
                qPrintable(size), grab, overlay, overlay / grab);
    std::printf("(c) %s: release -> editor painted %.1f ms, ratio to the bare grab %.2f (goal <= 1.5)\n",
                qPrintable(size), editor, editor / grab);
    std::printf("(d) %s: hot key press -> overlay painted %.1f ms, ratio to the bare grab %.2f, "
                "to the request in (a) %.2f\n",
                qPrintable(size), hotKey, hotKey / grab, hotKey / overlay);
    if (size.startsWith(QLatin1String("1920")))
        finishFigures(runs, dir.filePath(QStringLiteral("Bilder")));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--size") {
        QApplication app(argc, argv);
        const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
        return measure(QString::fromLatin1(argv[2]), runs);
    }
    const QString runs = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("5");
    for (const char *size : {"1920x1080", "3840x2160"}) {
        XvfbSession desktop({QString::fromLatin1(size) + QStringLiteral("x24")});
        if (!desktop.isRunning()) {
            std::fputs("Xvfb and openbox are needed\n", stderr);
            return 1;
        }
        desktop.runClient(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--size"), QString::fromLatin1(size), runs});
    }
    return 0;
}
