/*
 * Picks the font for label text and supplies the device it is measured against. Both family() and
 * font() start from registeredFamily(), so they agree on whether the embedded font or the system's
 * fixed font is in use.
 */
#include "core/LabelFont.h"

#include <QFontDatabase>
#include <QImage>

#include <mutex>

namespace {

QString registeredFamily()
{
    static QString family;
    static std::once_flag once;
    // Runs once, even when several threads ask first. A font that fails to load yields no
    // families, so the empty name is kept and each later call takes the fallback without trying
    // again.
    std::call_once(once, [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/pelkan/fonts/LabelFont.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first();
    });
    return family;
}

} // namespace

namespace LabelFont {

QString family()
{
    const QString embedded = registeredFamily();
    return embedded.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family() : embedded;
}

QFont font(double pixelSize, double letterSpacing)
{
    QFont f = registeredFamily().isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                           : QFont(registeredFamily());
    f.setStyleHint(QFont::Monospace);
    f.setWeight(QFont::Medium);
    f.setPointSizeF(pixelSize);  // one point is one pixel on the 72 dpi reference device
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setKerning(false);
    // Without shaping, ligatures stay off: "->" or "!=" in a label shows the characters typed.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferNoShaping | QFont::PreferAntialias));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QPaintDevice *referenceDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // An image stores whole dots per metre: 72 / 0.0254 = 2834.6 is rounded to 2835, which
        // reads back as 72 dpi.
        const int dotsPerMeter72 = qRound(72 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter72);
        image.setDotsPerMeterY(dotsPerMeter72);
        return image;
    }();
    return &device;
}

} // namespace LabelFont
