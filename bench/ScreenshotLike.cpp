#include "bench/ScreenshotLike.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

QImage screenshotLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    // The fixed seed gives the same sequence of numbers in each run.
    QRandomGenerator random(2026);
    p.fillRect(image.rect(), QColor(246, 246, 248));
    p.fillRect(0, 0, width, height / 24, QColor(36, 38, 44));             // title bar
    // Reaches below the image, where the painter clips it.
    p.fillRect(0, height / 24, width / 6, height, QColor(228, 230, 236));  // sidebar

    QLinearGradient gradient(width * 0.55, height * 0.15, width * 0.95, height * 0.55);
    gradient.setColorAt(0, QColor(40, 110, 200));
    gradient.setColorAt(0.5, QColor(230, 140, 60));
    gradient.setColorAt(1, QColor(30, 160, 110));
    p.fillRect(QRectF(width * 0.55, height * 0.15, width * 0.4, height * 0.4), gradient);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(height / 90);
    p.setFont(font);
    const int lineHeight = height / 60;
    const QString words = QStringLiteral("Einstellungen Bearbeiten Ansicht Fenster Hilfe Datei Export Bild "
                                         "Farbe Rahmen Text Pfeil Feld Legende Speichern Kopieren ");
    for (int y = height / 12; y < height - lineHeight; y += lineHeight) {
        const int start = int(random.bounded(words.size() / 2));
        p.setPen(QColor(30 + int(random.bounded(60)), 30, 40));
        // Rotates the word string at a random point, so each line has the same characters but
        // starts elsewhere, and rows don't simply repeat.
        p.drawText(width / 5, y, words.mid(start) + words.left(start));
        p.drawText(width / 60, y, words.mid(start, 14));
    }
    p.setPen(QColor(200, 200, 210));
    for (int i = 0; i < 40; ++i) {
        const int x = int(random.bounded(width));
        const int y = int(random.bounded(height));
        p.drawRect(x, y, int(random.bounded(width / 8)), int(random.bounded(height / 10)));
    }
    return image;
}
