// The self-test's fixed scene: five marks at fixed places of the picture.

#include "core/SelfTestScene.h"

#include <QTest>

#include <cmath>

namespace {

// Width and height differ, so a scene that mixed up the two axes would miss the expected points.
const QSizeF picture(800, 500);

// Scales fractions of the picture to its coordinates: at(0.5, 0.85) gives (400, 425).
QPointF at(double x, double y)
{
    return QPointF(x * picture.width(), y * picture.height());
}

// Allows a tiny difference on each axis, since the same position computed in another order of
// operations can differ in its last bits.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

class TestSelfTestScene : public QObject
{
    Q_OBJECT

private slots:
    void marks_data();
    void marks();
    void wave();
    void arrowAndTypedText();
};

void TestSelfTestScene::marks_data()
{
    // Each row must stream its values in this order and with these types, or QTest stops at the
    // mismatch.
    QTest::addColumn<int>("index");
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<Ink>("ink");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("last");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<QColor>("fill");  // invalid: none

    // The last of 41 points lies 40 steps of half a radian along, hence sin(20).
    QTest::newRow("red wave") << 0 << Tool::pen << Ink::red << at(0.1, 0.7) << at(0.4, std::sin(20.0) * 0.05 + 0.7)
                              << QString() << 0.0 << QColor();
    QTest::newRow("blue field") << 1 << Tool::rect << Ink::blue << at(0.12, 0.25) << at(0.42, 0.45)
                                << QStringLiteral("Hier fehlt der Untertitel «Kurs 2026»") << 0.0 << QColor();
    QTest::newRow("red arrow") << 2 << Tool::arrow << Ink::red << at(0.75, 0.42) << at(0.68, 0.5)
                               << QStringLiteral("Logo raus") << 0.0 << QColor();
    QTest::newRow("blue stroke") << 3 << Tool::pen << Ink::blue << at(0.5, 0.85) << at(0.9, 0.85)
                                 << QStringLiteral("Grösser, und dieser Text darf ruhig etwas länger sein, "
                                                   "damit man den Umbruch sieht")
                                 << 0.0 << QColor();
    // The one row that expects a width and a fill; the others expect 0.0 and no fill.
    QTest::newRow("orange erase") << 4 << Tool::pen << Ink::erase << at(0.15, 0.72) << at(0.3, 0.7) << QString()
                                  << 40.0 << QColor::fromRgbF(1, 0.5, 0);
}

void TestSelfTestScene::marks()
{
    QFETCH(int, index);
    QFETCH(Tool, tool);
    QFETCH(Ink, ink);
    QFETCH(QPointF, first);
    QFETCH(QPointF, last);
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(QColor, fill);

    const QList<Mark> scene = SelfTestScene::marks(picture);
    // A failed comparison leaves the function, so at(index) below is reached only with five marks.
    QCOMPARE(scene.size(), 5);
    const Mark &mark = scene.at(index);
    QCOMPARE(mark.tool, tool);
    QCOMPARE(mark.ink, ink);
    QVERIFY(near(mark.points.first(), first));
    QVERIFY(near(mark.points.last(), last));
    QCOMPARE(mark.text, text);
    QCOMPARE(mark.width, width);
    // An invalid colour in the row stands for an empty optional. This check also guards the
    // dereferences below.
    QCOMPARE(mark.fill.has_value(), fill.isValid());
    if (fill.isValid()) {
        // Compared as fractions: an 8-bit orange would pass a comparison of bytes.
        QVERIFY(std::abs(mark.fill->redF() - 1) < 1e-4);
        // QColor keeps 16 bits a channel, so 0.5 comes back as about 0.500008 and passes; 128/255
        // is about 0.50196 and would fail.
        QVERIFY(std::abs(mark.fill->greenF() - 0.5) < 1e-4);
        QVERIFY(std::abs(mark.fill->blueF() - 0) < 1e-4);
    }
}

// Forty-one points of a sine over the picture's left part, half a radian apart.
void TestSelfTestScene::wave()
{
    const Mark wave = SelfTestScene::marks(picture).first();
    QCOMPARE(wave.points.size(), 41);
    // Point 3 has the angle 3 * 0.5 = 1.5, and x goes from 0.1 to 0.4 in 40 steps of 0.0075: 0.1 +
    // 3 * 0.0075 = 0.1225.
    QVERIFY(near(wave.points.at(3), at(0.1225, std::sin(1.5) * 0.05 + 0.7)));
    QCOMPARE(SelfTestScene::marks(picture).at(1).points.size(), 2);
}

void TestSelfTestScene::arrowAndTypedText()
{
    QVERIFY(near(SelfTestScene::arrowTip(picture), at(0.3, 0.6)));
    QCOMPARE(SelfTestScene::typedText(), QStringLiteral("Text beim Tippen"));
}

QTEST_APPLESS_MAIN(TestSelfTestScene)
#include "tst_selftestscene.moc"
