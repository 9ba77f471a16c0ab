// The selection over frozen screens, driven by pointer and key events on the
// offscreen platform: what it hands back, and what it shows while selecting.

#include "platform/ScreenSelection.h"
#include "platform/SelectionOverlay.h"

#include <QGuiApplication>
#include <QPromise>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

// Makes a picture in which neighbouring pixels differ, so a crop that is off by one pixel is
// noticed. The three channels repeat at different intervals; pixel (300, 200), for example, is red
// 49, green 200, blue 144.
QImage pattern(QSize size)
{
    // This format stores 32 bits per pixel, which is what allows a scan line to be written as an
    // array of QRgb.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x % 251, y % 241, (x * 3 + y) % 239);
    }
    return image;
}

// A selection over the primary screen with a known picture. The order of the members matters:
// picture is initialised first because selection is built from it. The callback keeps a pointer to
// the fixture, so the fixture must stay where it was constructed.
struct Fixture {
    QImage picture;
    std::optional<QRect> window;  // what the desktop reports under a click
    // The starting value lies outside the screen, so it cannot be confused with a pixel that was
    // really asked about.
    QPoint askedAt{-1, -1};
    ScreenSelection selection;

    // Without an argument the callback reports no window under any click.
    explicit Fixture(std::optional<QRect> windowThere = std::nullopt)
        : picture(pattern(QGuiApplication::primaryScreen()->size()))
        , window(windowThere)
        , selection({FrozenScreen::of(QGuiApplication::primaryScreen(), picture)},
                    [this](QWindow *, QPoint pixel) {
                        askedAt = pixel;
                        return window;
                    })
    {
    }
    // The selection was given one screen, so the first overlay is the one the tests need.
    SelectionOverlay *overlay() { return selection.overlays().front(); }
};

} // namespace

// The tests send real Qt events to the overlay window and judge by the signals of the
// ScreenSelection that owns it. One test builds an overlay by itself, to control when its picture
// arrives.
class TestSelectionOverlay : public QObject
{
    Q_OBJECT

private slots:
    // Each script ends with the pixels it chose, a cancel, or nothing yet.
    // Inputs: "d x,y x,y" drags, "c x,y" clicks, "r" right-clicks, key names.
    void outcomes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<std::optional<QRect>>("windowThere");
        QTest::addColumn<QString>("outcome");  // selected, cancelled, none
        QTest::addColumn<QRect>("pixels");
        // Both corners belong to the region, so this drag yields 101 × 51 pixels.
        QTest::newRow("drag") << "d 10,20 110,70" << std::optional<QRect>() << "selected"
                              << QRect(QPoint(10, 20), QPoint(110, 70));
        QTest::newRow("drag up and left") << "d 110,70 10,20" << std::optional<QRect>() << "selected"
                                          << QRect(QPoint(10, 20), QPoint(110, 70));
        QTest::newRow("click takes the window") << "c 30,30" << std::optional<QRect>(QRect(5, 6, 70, 50))
                                                << "selected" << QRect(5, 6, 70, 50);
        // Only the visible part can be cut from the picture: -20 + 70 = 50 columns and -10 + 50 =
        // 40 rows remain, starting at the origin.
        QTest::newRow("window partly off the screen") << "c 30,30" << std::optional<QRect>(QRect(-20, -10, 70, 50))
                                                      << "selected" << QRect(0, 0, 50, 40);
        QTest::newRow("click on no window takes the screen") << "c 30,30" << std::optional<QRect>() << "selected"
                                                             << QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
        QTest::newRow("Escape") << "Escape" << std::optional<QRect>() << "cancelled" << QRect();
        QTest::newRow("right click") << "r" << std::optional<QRect>() << "cancelled" << QRect();
        QTest::newRow("Escape during a drag") << "p 10,10 m 40,40 Escape" << std::optional<QRect>() << "cancelled"
                                              << QRect();
        // Two steps right and one down from (50, 60) end at (52, 61), which makes 3 × 2 pixels
        // with both corners included.
        QTest::newRow("keyboard corners") << "m 50,60 Space Right Right Down Space" << std::optional<QRect>()
                                          << "selected" << QRect(50, 60, 3, 2);
        QTest::newRow("one pixel by keyboard") << "m 50,60 Space Space" << std::optional<QRect>() << "selected"
                                               << QRect(50, 60, 1, 1);
        QTest::newRow("Return takes the screen") << "Return" << std::optional<QRect>() << "selected"
                                                 << QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
        // Neither signal may come after one corner alone; the selection is still waiting for the
        // second.
        QTest::newRow("a fixed corner alone takes nothing") << "m 50,60 Space Left" << std::optional<QRect>()
                                                            << "none" << QRect();
    }
    void outcomes()
    {
        QFETCH(QString, script);
        QFETCH(std::optional<QRect>, windowThere);
        QFETCH(QString, outcome);
        QFETCH(QRect, pixels);
        Fixture fixture(windowThere);
        // The spies come before show(), so an outcome reported too early would be counted as well.
        QSignalSpy selected(&fixture.selection, &ScreenSelection::selected);
        QSignalSpy cancelled(&fixture.selection, &ScreenSelection::cancelled);
        fixture.selection.show();
        SelectionOverlay *overlay = fixture.overlay();
        // Input is sent only once the window is exposed, so that the events reach an overlay that
        // is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(overlay));

        const QStringList inputs = script.split(u' ');
        auto point = [](const QString &text) {
            const QStringList xy = text.split(u',');
            return QPoint(xy[0].toInt(), xy[1].toInt());
        };
        // Inputs with operands advance i themselves, so the loop resumes at the next input: "d"
        // uses up two points, "p", "m" and "c" one each.
        for (int i = 0; i < inputs.size(); ++i) {
            const QString &input = inputs[i];
            if (input == QLatin1String("d")) {
                const QPoint from = point(inputs[++i]);
                const QPoint to = point(inputs[++i]);
                QTest::mousePress(overlay, Qt::LeftButton, {}, from);
                // One move halfway makes this a drag with a visible path; for the first row it
                // goes through (60, 45).
                QTest::mouseMove(overlay, (from + to) / 2);
                QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
            } else if (input == QLatin1String("p")) {
                QTest::mousePress(overlay, Qt::LeftButton, {}, point(inputs[++i]));
            } else if (input == QLatin1String("m")) {
                QTest::mouseMove(overlay, point(inputs[++i]));
            } else if (input == QLatin1String("c")) {
                QTest::mouseClick(overlay, Qt::LeftButton, {}, point(inputs[++i]));
            } else if (input == QLatin1String("r")) {
                QTest::mouseClick(overlay, Qt::RightButton, {}, QPoint(40, 40));
            } else {
                // QKeySequence translates names such as "Escape" or "Space" into key codes, which
                // saves a table of its own. Any input not matched above ends up here.
                const QKeySequence sequence(input);
                QTest::keyClick(overlay, Qt::Key(sequence[0].key()));
            }
        }
        // Exact counts catch a second signal as well as a missing one, and for "none" both must be
        // zero.
        QCOMPARE(selected.size(), outcome == QLatin1String("selected") ? 1 : 0);
        QCOMPARE(cancelled.size(), outcome == QLatin1String("cancelled") ? 1 : 0);
        if (outcome == QLatin1String("selected")) {
            const QImage chosen = selected.front().front().value<QImage>();
            QCOMPARE(chosen.size(), pixels.size());
            const QImage expected = fixture.picture.copy(pixels);
            // Comparing pixel by pixel checks the colours alone, so a different image format in
            // the result would not matter.
            for (int y = 0; y < pixels.height(); ++y)
                for (int x = 0; x < pixels.width(); ++x)
                    QCOMPARE(chosen.pixel(x, y), expected.pixel(x, y));
            QCOMPARE(chosen.devicePixelRatio(), fixture.picture.devicePixelRatio());
        }
        // In a click script the second word is the point, and the desktop must have been asked
        // about exactly that pixel.
        if (script.startsWith(QLatin1String("c ")))
            QCOMPARE(fixture.askedAt, point(inputs[1]));
        // The overlay may close a little after the signal, hence the retries. With the outcome
        // "none" it is meant to stay open.
        if (outcome != QLatin1String("none"))
            QTRY_VERIFY(!overlay->isVisible());
    }

    // While dragging: the region as it was, the rest dimmed, the size beside it.
    void showsRegionAndDimsTheRest()
    {
        Fixture fixture;
        fixture.selection.show();
        SelectionOverlay *overlay = fixture.overlay();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        // Both grabs are brought to the picture's format, so their pixel values can be compared
        // with it directly.
        const QImage untouched = overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(untouched.pixel(300, 200), fixture.picture.pixel(300, 200));  // nothing dimmed yet

        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(overlay, QPoint(200, 150));
        const QImage shown = overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // (150, 120) lies inside the region from (100, 100) to (200, 150), so it must look exactly
        // as in the picture.
        QCOMPARE(shown.pixel(150, 120), fixture.picture.pixel(150, 120));
        // One point above and to the left of the region, one to its right and one below, so
        // dimming on only some sides would show.
        for (const QPoint outside : {QPoint(50, 50), QPoint(400, 120), QPoint(150, 300)}) {
            const QColor original = fixture.picture.pixelColor(outside);
            const QColor dimmed = shown.pixelColor(outside);
            // A pixel that is already black cannot get darker, so it passes without a difference.
            QVERIFY2(dimmed.lightness() < original.lightness() || original.lightness() == 0,
                     qPrintable(QStringLiteral("%1,%2").arg(outside.x()).arg(outside.y())));
        }
        // The size label sits below and right of the region, in its own dark box.
        const QColor label = shown.pixelColor(210, 160);
        // The point is 10 pixels beyond the region's corner at (200, 150). The bare picture has a
        // lightness of about 141 there, so a value under 60 cannot come from an untouched pixel.
        QVERIFY(label.lightness() < 60);
        // The text counts both edges: 200 - 100 + 1 = 101 and 150 - 100 + 1 = 51.
        QCOMPARE(SelectionOverlay::sizeText(QSize(101, 51)), QStringLiteral("101 × 51"));
        QCOMPARE(overlay->cursor().shape(), Qt::CrossCursor);
    }

    // A picture still being decoded when the overlay is made: its first paint
    // waits for it and shows the screen's part of it.
    void pictureOnItsWay_data()
    {
        QTest::addColumn<QRect>("part");
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QTest::newRow("the whole picture") << QRect(QPoint(), screen);
        // The part starts where the first screen ends, so an overlay that ignored the offset would
        // show the wrong half.
        QTest::newRow("the right screen of two") << QRect(QPoint(screen.width(), 0), screen);
    }
    void pictureOnItsWay()
    {
        QFETCH(QRect, part);
        QScreen *screen = QGuiApplication::primaryScreen();
        // right() and bottom() name the last pixel inside, so adding 1 gives a picture just large
        // enough to contain the part.
        const QImage whole = pattern(QSize(part.right() + 1, part.bottom() + 1));
        QPromise<QImage> promise;
        promise.start();
        // At this point the future is started but has no result, so the constructor must not wait
        // for the picture.
        SelectionOverlay overlay({screen, promise.future(), part, 1.0});
        // The picture comes from a second thread because the grab below blocks this one until it
        // arrives. The short sleep gives the paint time to start first.
        std::thread decoder([&] {
            QThread::msleep(50);
            promise.addResult(whole);
            promise.finish();
        });
        const QImage shown = overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Joined before any check, since a failing QCOMPARE returns at once, and destroying a
        // thread that is still joinable terminates the program.
        decoder.join();
        QCOMPARE(overlay.picture(), whole.copy(part));
        // Position (7, 5) in the window corresponds to the same offset from the part's corner in
        // the whole picture.
        QCOMPARE(shown.pixel(7, 5), whole.pixel(part.topLeft() + QPoint(7, 5)));
        QCOMPARE(shown.pixel(300, 200), whole.pixel(part.topLeft() + QPoint(300, 200)));
    }

    // A screen that changes under the frozen picture ends the selection with
    // a reason instead of a picture of what no longer is.
    void screenChangeFails()
    {
        Fixture fixture;
        QSignalSpy failed(&fixture.selection, &ScreenSelection::failed);
        QSignalSpy selected(&fixture.selection, &ScreenSelection::selected);
        fixture.selection.show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.overlay()));
        QScreen *screen = QGuiApplication::primaryScreen();
        // The signal is emitted by hand; the screen itself keeps its size. The failure is counted
        // right afterwards, so it has to be reported during the emit.
        emit screen->geometryChanged(QRect(0, 0, 640, 480));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.front().front().toString().isEmpty());
        QTRY_VERIFY(!fixture.overlay()->isVisible());
        // Return would normally take the whole screen. After a failure it must do nothing, even if
        // a key still reaches the overlay.
        QTest::keyClick(fixture.overlay(), Qt::Key_Return);
        QCOMPARE(selected.size(), 0);
    }
};

// Overlay windows and the primary screen exist only with a GUI application, and the data functions
// already ask for the screen.
QTEST_MAIN(TestSelectionOverlay)
#include "tst_selectionoverlay.moc"
