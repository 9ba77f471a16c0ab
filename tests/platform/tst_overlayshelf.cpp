// Overlays kept between captures on the offscreen platform: a kept overlay
// shows the next capture's picture with a new selection, lets go of the old
// picture while hidden, and is given back after its time.

#include "platform/OverlayShelf.h"
#include "platform/ScreenSelection.h"
#include "platform/SelectionOverlay.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QImage filled(QColor colour)
{
    QImage image(QGuiApplication::primaryScreen()->size(), QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QList<FrozenScreen> screenShowing(const QImage &picture)
{
    return {FrozenScreen::of(QGuiApplication::primaryScreen(), picture)};
}

} // namespace

class TestOverlayShelf : public QObject
{
    Q_OBJECT

private slots:
    void keptOverlayShowsTheNextPicture()
    {
        OverlayShelf shelf(1h);
        const QImage first = filled(Qt::darkRed);
        const QImage second = filled(Qt::darkCyan);
        SelectionOverlay *kept = nullptr;
        {
            ScreenSelection selection(screenShowing(first), nullptr, ScreenSelection::Placement::exact, &shelf);
            selection.show();
            kept = selection.overlays().front();
            QVERIFY(QTest::qWaitForWindowExposed(kept));
            // A region begun and then given up on.
            QTest::mousePress(kept, Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(kept, QPoint(90, 60));
            QTest::keyClick(kept, Qt::Key_Escape);
        }
        QCOMPARE(shelf.keptCount(), 1);
        QTRY_VERIFY(!kept->isVisible());
        QVERIFY(kept->picture().isNull());

        ScreenSelection again(screenShowing(second), nullptr, ScreenSelection::Placement::exact, &shelf);
        QCOMPARE(again.overlays().front(), kept);
        QCOMPARE(shelf.keptCount(), 0);
        QSignalSpy selected(&again, &ScreenSelection::selected);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(kept));
        QVERIFY(kept->selection().region().isEmpty());
        const QImage shown = kept->grab().toImage();
        QCOMPARE(shown.pixelColor(200, 150), QColor(Qt::darkCyan));
        QTest::keyClick(kept, Qt::Key_Return);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.front().front().value<QImage>(), second);
    }

    // An overlay prepared before there is a picture: its window is made but
    // not shown, its buffer has the window's size, preparing again makes no
    // second one, and the next capture shows its picture in it.
    void preparedOverlayShowsTheCapture()
    {
        OverlayShelf shelf(1h);
        shelf.prepare();
        shelf.prepare();
        QCOMPARE(shelf.keptCount(), 1);

        const QImage picture = filled(Qt::darkCyan);
        ScreenSelection selection(screenShowing(picture), nullptr, ScreenSelection::Placement::exact, &shelf);
        QCOMPARE(shelf.keptCount(), 0);
        SelectionOverlay *prepared = selection.overlays().front();
        QVERIFY(prepared->testAttribute(Qt::WA_WState_Created));
        QVERIFY(!prepared->isVisible());
        QVERIFY(prepared->backingStore());
        QCOMPARE(prepared->backingStore()->size(), prepared->size());

        QSignalSpy selected(&selection, &ScreenSelection::selected);
        selection.show();
        QVERIFY(QTest::qWaitForWindowExposed(prepared));
        QCOMPARE(prepared->grab().toImage().pixelColor(200, 150), QColor(Qt::darkCyan));
        QTest::keyClick(prepared, Qt::Key_Return);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.front().front().value<QImage>(), picture);
    }

    void givenBackAfterItsTime()
    {
        OverlayShelf shelf(50ms);
        { ScreenSelection selection(screenShowing(filled(Qt::gray)), nullptr, ScreenSelection::Placement::exact, &shelf); }
        QCOMPARE(shelf.keptCount(), 1);
        QTRY_COMPARE(shelf.keptCount(), 0);
    }

    // A selection that ends after its shelf is gone keeps nothing and
    // leaves no overlay behind.
    void selectionOutlivesItsShelf()
    {
        auto shelf = std::make_unique<OverlayShelf>(1h);
        auto selection = std::make_unique<ScreenSelection>(screenShowing(filled(Qt::gray)), nullptr,
                                                           ScreenSelection::Placement::exact, shelf.get());
        QPointer<SelectionOverlay> overlay = selection->overlays().front();
        shelf.reset();
        selection.reset();
        QVERIFY(overlay.isNull());
    }
};

QTEST_MAIN(TestOverlayShelf)
#include "tst_overlayshelf.moc"
