/*
 * Paints the benchmark's synthetic screens into a 32-bit image. drawScreen() picks between a
 * landscape computed pixel by pixel and a desktop built from back to front: wallpaper, windows
 * with their shadows, an optional photo viewer, then panel and dock. Wallpaper, shadows, title
 * bars and photo are written straight into scan lines, text and icons through QPainter, and the
 * two ways take turns on the same image. Noise comes from hashing coordinates and text from
 * generators with fixed seeds, so neither depends on the clock or on thread timing.
 */
#include "bench/ScreenKinds.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>

namespace {

// ---- noise --------------------------------------------------------------

uint32_t hash(int32_t x, int32_t y, uint32_t seed)
{
    // Unsigned arithmetic throughout, so negative coordinates and overflowing products wrap in a
    // defined way. Each input has its own multiplier, which keeps (x, y) apart from (y, x); the
    // shifts that follow carry high bits down into the low ones, which photoPixel() uses directly
    // for its grain.
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float unit(uint32_t h)
{
    // Keeps the upper 24 bits, as many as a float holds exactly, and divides by 2^24. The largest
    // result is 16777215/16777216, so rounding can't reach 1; 0x80000000 gives 0.5.
    return float(h >> 8) * (1.0f / 16777216.0f);
}

float smooth(float t)
{
    // Maps 0 to 0 and 1 to 1 with a slope of zero at both ends, so neighbouring noise cells meet
    // without a visible crease. For example 0.25 becomes 0.0625 * 2.5 = 0.156.
    return t * t * (3 - 2 * t);
}

// Value noise in [0, 1): random values on the integer lattice, blended smoothly.
float valueNoise(float x, float y, uint32_t seed)
{
    // floor() rather than a plain cast, which would round towards zero and fold the cells on both
    // sides of 0 together: -0.25 belongs to cell -1 with a remainder of 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = unit(hash(ix, iy, seed)), b = unit(hash(ix + 1, iy, seed));
    const float c = unit(hash(ix, iy + 1, seed)), d = unit(hash(ix + 1, iy + 1, seed));
    // Blends along x on the upper edge (a, b) and the lower edge (c, d), then between the two
    // along y.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of value noise, each twice as fine and half as strong; in about [0, 1).
float fractal(float x, float y, int octaves, uint32_t seed)
{
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + uint32_t(i));
        total += amplitude;
        // Slightly more than 2, so that the lattice lines of successive octaves don't fall on top
        // of each other and show as a grid.
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights keeps the range the same for any number of octaves: three
    // weigh 0.5 + 0.25 + 0.125 = 0.875. At least one octave is needed, or this is 0/0.
    return sum / total;
}

float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

uint8_t channel(float value)
{
    // Rounds and clamps before narrowing, since a bare cast to eight bits would wrap: 300 becomes
    // 255 and -3 becomes 0.
    return uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

// Runs rows(first, end) on two threads, each one half of [0, height).
void forRowsInParallel(int height, const std::function<void(int, int)> &rows)
{
    // The halves meet without overlap even for odd heights: 5 gives rows 0 to 1 here and 2 to 4 on
    // the calling thread. rows must write nothing outside its own range, and the join has to come
    // before the return because the thread holds references to this call's arguments.
    std::thread upper([&] { rows(0, height / 2); });
    rows(height / 2, height);
    upper.join();
}

// ---- photo ----------------------------------------------------------------

// A landscape: sky with clouds above a wavy horizon, hills and fields below,
// lit from the upper left, darker at the corners, with sensor grain. x and y
// are pixels of a picture of the given size.
QRgb photoPixel(int x, int y, QSize size)
{
    const float scale = 1.0f / float(size.height());
    const float u = x * scale, v = y * scale;  // the picture's height is 1
    const float aspect = float(size.width()) * scale;
    // Octaves down to about two pixels.
    const int fineOctaves = std::max(3, int(std::log2(size.height() / 6.0)));
    // The second coordinate is fixed, so the horizon depends on the column alone and forms one
    // continuous line. The noise is recentred to -1..1, which keeps the horizon between 0.32 and
    // 0.52 of the height.
    const float horizon = 0.42f + 0.10f * (fractal(u * 2.5f, 0.5f, 5, 11) - 0.5f) * 2;
    float r, g, b;
    if (v < horizon) {
        const float height = v / horizon;
        // Noise up to 0.48 leaves clear sky and from about 0.77 on full cloud; 0.62 gives (0.62 -
        // 0.48) * 3.5 = 0.49. The larger factor on v makes the clouds wider than they are tall.
        const float cloud = std::clamp((fractal(u * 3, v * 7, 6, 23) - 0.48f) * 3.5f, 0.0f, 1.0f);
        r = mix(mix(48, 170, height), 235, cloud);
        g = mix(mix(96, 200, height), 236, cloud);
        b = mix(mix(180, 232, height), 240, cloud);
    } else {
        // 0 at the horizon and nearly 1 at the bottom row. The divisor stays positive because the
        // horizon is never lower than 0.52.
        const float depth = (v - horizon) / (1 - horizon);
        // Dividing by 0.3 + depth squeezes the texture vertically towards the horizon, where v is
        // multiplied by 20, against about 4.6 at the bottom, so the ground seems to recede.
        const float texture = fractal(u * 6, v * 6 / (0.3f + depth), fineOctaves, 37);
        const float field = fractal(u * 1.5f, v * 2.5f, 3, 41);
        const float shade = 0.55f + 0.75f * texture;
        r = mix(70, 150, field) * shade;
        g = mix(110, 125, field) * shade;
        b = mix(40, 70, field) * shade;
        const float haze = std::exp(-depth * 8);  // distant hills fade into the sky
        // At the horizon the ground takes 60 % of the haze colour; at a depth of 0.1 the share is
        // already down to 0.45 * 0.6 = 27 %.
        r = mix(r, 160, haze * 0.6f);
        g = mix(g, 180, haze * 0.6f);
        b = mix(b, 200, haze * 0.6f);
    }
    const float dx = u / aspect - 0.5f, dy = v - 0.5f;
    // The first factor falls from 1.08 in the centre to 0.63 in the corners, the second from 1.05
    // at the upper left to 0.85 at the lower right.
    const float light = (1.08f - 0.9f * (dx * dx + dy * dy)) * (1.05f - 0.1f * (u / aspect + v));
    const uint32_t grain = hash(x, y, 97);
    // One hash serves all the grain: its low byte gives a brightness offset of up to 4.25 either
    // way shared by the three channels, and two further bits for each channel add a small colour
    // offset of up to 1.5.
    const float luma = (float(grain & 0xff) - 127.5f) / 30;
    return qRgb(channel(r * light + luma + float((grain >> 8) & 3) - 1.5f),
                channel(g * light + luma + float((grain >> 10) & 3) - 1.5f),
                channel(b * light + luma + float((grain >> 12) & 3) - 1.5f));
}

void drawPhoto(QImage &image, QRect area)
{
    // The area must lie inside the image, as nothing clips it here. The image must also have a
    // single holder: scanLine() detaches a shared one, and two threads call it. Pixels are counted
    // from the area's corner, so a small area shows the whole landscape and not a cut-out.
    forRowsInParallel(area.height(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(area.top() + y)) + area.left();
            for (int x = 0; x < area.width(); ++x)
                line[x] = photoPixel(x, y, area.size());
        }
    });
}

// ---- desktop --------------------------------------------------------------

// Wallpaper: a diagonal blend of two colours, a soft glow and long waves,
// computed per pixel and rounded without dithering, as desktops draw it.
void drawWallpaper(QImage &image)
{
    const float width = float(image.width()), height = float(image.height());
    forRowsInParallel(image.height(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const float u = x / width, v = y / height;
                // The two weights add up to 1, but the wave can push the sum up to 0.04 past
                // either end, hence the clamp.
                const float t = std::clamp(0.55f * u + 0.45f * v + 0.04f * std::sin(u * 9 + v * 4), 0.0f, 1.0f);
                const float gx = u - 0.7f, gy = v - 0.3f;
                const float glow = std::exp(-(gx * gx + gy * gy) * 6);
                line[x] = qRgb(channel(mix(24, 92, t) + 120 * glow), channel(mix(40, 30, t) + 80 * glow),
                               channel(mix(86, 120, t) + 60 * glow));
            }
        }
    });
}

// The soft shadow of a window: a blurred rectangle, darkening what lies below.
void drawShadow(QImage &image, QRect window, double sigma, double strength)
{
    // Three sigmas outside an edge the shadow has faded to about 0.1 % of its strength, so the
    // rest is skipped. Intersecting with the image keeps the scan lines and columns below in
    // range.
    const QRect reach = window.adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma).intersected(image.rect());
    auto cover = [sigma](double at, double from, double to) {
        // The share of a Gaussian centred at the pixel that falls between the two edges: close to
        // 1 deep inside a wide window, 0.5 on its edge.
        const double s = sigma * std::sqrt(2.0);
        return 0.5 * (std::erf((at - from) / s) - std::erf((at - to) / s));
    };
    // A Gaussian blur of a rectangle is the product of a horizontal and a vertical part, so the
    // horizontal one is computed once and reused for each row.
    std::vector<double> columns(size_t(reach.width()));
    for (int x = 0; x < reach.width(); ++x)
        columns[size_t(x)] = cover(reach.left() + x + 0.5, window.left(), window.right() + 1);
    for (int y = reach.top(); y <= reach.bottom(); ++y) {
        // Pixels are measured at their centres, and the + 1 is there because QRect's bottom() is
        // the last row inside. With a strength of 0.55, the middle of a straight edge gets 0.275,
        // so a value of 200 there drops to 145.
        const double row = strength * cover(y + 0.5, window.top(), window.bottom() + 1);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < reach.width(); ++x) {
            const double keep = 1 - row * columns[size_t(x)];
            QRgb &pixel = line[reach.left() + x];
            pixel = qRgb(int(qRed(pixel) * keep), int(qGreen(pixel) * keep), int(qBlue(pixel) * keep));
        }
    }
}

// A vertical blend from top to bottom colour over the rectangle, per row.
void drawVerticalBlend(QImage &image, QRect area, QColor top, QColor bottom)
{
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The first row gets exactly the top colour and the last exactly the bottom one; the max()
        // avoids dividing by zero when the area is a single row.
        const float t = float(y - area.top()) / float(std::max(1, area.height() - 1));
        const QRgb colour = qRgb(channel(mix(top.red(), bottom.red(), t)), channel(mix(top.green(), bottom.green(), t)),
                                 channel(mix(top.blue(), bottom.blue(), t)));
        std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)) + area.left(), area.width(), colour);
    }
}

QFont font(const QString &family, double pixels, QFont::Weight weight = QFont::Normal,
           QFont::StyleStrategy strategy = QFont::PreferAntialias)
{
    QFont f(family);
    // Small screens scale text down, and QFont needs a pixel size above zero; 6 is the floor, so
    // 13 pixels at a scale of 0.25 become 6 and not 3.
    f.setPixelSize(std::max(6, int(std::lround(pixels))));
    f.setWeight(weight);
    f.setStyleStrategy(strategy);
    return f;
}

const QStringList &words()
{
    // Split once, on first use. The random picks depend on the list's length, so adding or
    // removing a word changes the text of the windows and with it what the benchmark measures.
    static const QStringList list = QStringLiteral(
        "Datei Bearbeiten Ansicht Einfügen Format Extras Fenster Hilfe Speichern Öffnen Schließen "
        "Rückgängig Wiederholen Ausschneiden Kopieren Einfügen Suchen Ersetzen Markierung Ebene Bild "
        "Größe Drehen Spiegeln Farbe Pinsel Radierer Text Rahmen Pfeil Übersicht Einstellungen Konto "
        "Verlauf Lesezeichen Herunterladen Freigeben Drucken Vorschau Seite Absatz Zeile Spalte Tabelle "
        "Diagramm Formel Bericht Angebot Rechnung Projekt Besprechung Termin Aufgabe erledigt offen "
        "heute morgen gestern Woche Monat Jahr Kalender Nachricht Antwort Weiterleiten Anhang").split(u' ');
    return list;
}

QString sentence(QRandomGenerator &random, int count)
{
    QStringList picked;
    // Takes count numbers from the caller's generator, so a changed count shifts everything that
    // caller draws afterwards.
    for (int i = 0; i < count; ++i)
        picked.append(words()[int(random.bounded(words().size()))]);
    return picked.join(u' ');
}

// A window to be drawn by drawWindow(). The frame includes the title bar; content receives the
// painter, the area below that bar and the scale for its pixel sizes.
struct Window {
    QRect frame;
    QString title;
    std::function<void(QPainter &, QRect, double)> content;
};

// Code in a monospaced font with coloured keywords and line numbers.
void editorContent(QPainter &p, QRect area, double s)
{
    QRandomGenerator random(5);
    p.fillRect(area, QColor(250, 250, 247));
    p.fillRect(QRect(area.topLeft(), QSize(int(48 * s), area.height())), QColor(238, 238, 234));
    p.setFont(font(QStringLiteral("JetBrains Mono"), 13 * s));
    const int line = int(19 * s);
    const QColor colours[] = {QColor(40, 40, 40), QColor(160, 30, 120), QColor(20, 110, 40), QColor(30, 80, 170)};
    // y is the text's baseline, so the first line starts one line height below the top edge.
    for (int y = area.top() + line, n = 1; y < area.bottom(); y += line, ++n) {
        p.setPen(QColor(150, 150, 150));
        p.drawText(area.left() + int(8 * s), y, QString::number(n));
        // Indents by zero to three steps behind the line number column. The word count below may
        // be 0, which leaves a blank line as real code has.
        int x = area.left() + int(60 * s) + int(random.bounded(4)) * int(16 * s);
        for (int k = 0, count = int(random.bounded(7)); k < count && x < area.right(); ++k) {
            const QString word = words()[int(random.bounded(words().size()))].toLower();
            p.setPen(colours[random.bounded(4)]);
            p.drawText(x, y, word + (k % 3 == 2 ? QStringLiteral("();") : QStringLiteral(" ")));
            x += p.fontMetrics().horizontalAdvance(word) + int(14 * s);
        }
    }
}

// A folder list: sidebar, header, rows with alternating backgrounds and icons.
void filesContent(QPainter &p, QRect area, double s)
{
    QRandomGenerator random(9);
    const int sidebar = int(180 * s);
    p.fillRect(area, Qt::white);
    p.fillRect(QRect(area.topLeft(), QSize(sidebar, area.height())), QColor(242, 242, 245));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 12 * s));
    const int row = int(26 * s);
    // Stops before a row that would not fit whole. The sidebar has entries beside the first twelve
    // rows; they step through the word list by fives and leave the generator alone.
    for (int i = 0, y = area.top() + int(10 * s); y + row < area.bottom(); ++i, y += row) {
        p.setPen(QColor(60, 60, 70));
        if (i < 12)
            p.drawText(area.left() + int(34 * s), y + int(18 * s), words()[i * 5 % words().size()]);
        // The stripe starts right of the sidebar and has to come before the icon and text, which
        // it would otherwise cover.
        if (i % 2)
            p.fillRect(QRect(area.left() + sidebar, y, area.width() - sidebar, row), QColor(246, 248, 252));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(i % 5 == 0 ? QColor(90, 140, 220) : QColor(236, 186, 70));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(area.left() + sidebar + 10 * s, y + 5 * s, 18 * s, 15 * s), 3 * s, 3 * s);
        p.setPen(QColor(30, 30, 36));
        p.drawText(area.left() + sidebar + int(38 * s), y + int(18 * s), sentence(random, 2 + int(random.bounded(2))));
        p.setPen(QColor(120, 120, 128));
        p.drawText(area.right() - int(240 * s), y + int(18 * s),
                   QStringLiteral("%1 KB").arg(random.bounded(9000)));
        // Days end at 28, so each date exists whatever the month.
        p.drawText(area.right() - int(140 * s), y + int(18 * s),
                   QStringLiteral("%1.%2.2026").arg(1 + random.bounded(28)).arg(1 + random.bounded(12)));
    }
}

// A document: serif headings and paragraphs, links, buttons with gradients.
void documentContent(QPainter &p, QRect area, double s)
{
    QRandomGenerator random(13);
    p.fillRect(area, QColor(255, 255, 255));
    int y = area.top() + int(40 * s);
    const int left = area.left() + int(40 * s);
    // A block of heading, paragraph and button may begin close to the bottom and run past it; the
    // clip set in drawWindow() cuts it off.
    while (y < area.bottom() - int(40 * s)) {
        p.setPen(QColor(20, 20, 20));
        p.setFont(font(QStringLiteral("DejaVu Serif"), 22 * s, QFont::Bold));
        p.drawText(left, y, sentence(random, 3));
        y += int(34 * s);
        p.setFont(font(QStringLiteral("DejaVu Serif"), 14 * s));
        for (int k = 0; k < 5 && y < area.bottom(); ++k, y += int(22 * s)) {
            p.setPen(k == 2 ? QColor(20, 80, 200) : QColor(50, 50, 50));
            p.drawText(left, y, sentence(random, 9 + int(random.bounded(4))));
        }
        const QRect button(left, y, int(120 * s), int(30 * s));
        QLinearGradient fill(button.topLeft(), button.bottomLeft());
        fill.setColorAt(0, QColor(80, 150, 240));
        fill.setColorAt(1, QColor(40, 100, 200));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(button, 6 * s, 6 * s);
        p.setPen(Qt::white);
        p.setFont(font(QStringLiteral("DejaVu Sans"), 13 * s, QFont::DemiBold));
        p.drawText(button, Qt::AlignCenter, QStringLiteral("Weiter"));
        y += int(70 * s);
    }
}

// A terminal with unantialiased monospaced text, as bitmap-like fonts look.
void terminalContent(QPainter &p, QRect area, double s)
{
    QRandomGenerator random(17);
    p.fillRect(area, QColor(30, 32, 36));
    // The strategy sits on the font because drawWindow() has already turned on text antialiasing
    // for the painter.
    p.setFont(font(QStringLiteral("DejaVu Sans Mono"), 13 * s, QFont::Normal, QFont::NoAntialias));
    for (int y = area.top() + int(18 * s); y < area.bottom(); y += int(18 * s)) {
        p.setPen(QColor(120, 220, 120));
        p.drawText(area.left() + int(8 * s), y, QStringLiteral("nutzer@rechner:~$"));
        p.setPen(QColor(220, 220, 220));
        p.drawText(area.left() + int(170 * s), y, sentence(random, 1 + int(random.bounded(6))).toLower());
    }
}

void drawWindow(QImage &image, const Window &window, double s)
{
    // The shadow also darkens the ground under the window, so it comes first and the frame is
    // painted over it. It and the title blend write scan lines directly and are done before the
    // painter opens on the image.
    drawShadow(image, window.frame.translated(0, int(6 * s)), 14 * s, 0.55);
    const int titleHeight = int(34 * s);
    const QRect title(window.frame.topLeft(), QSize(window.frame.width(), titleHeight));
    drawVerticalBlend(image, title, QColor(236, 236, 238), QColor(214, 214, 218));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(40, 40, 44));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 13 * s, QFont::Bold));
    p.drawText(title, Qt::AlignCenter, window.title);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor buttons[] = {QColor(236, 95, 90), QColor(245, 190, 70), QColor(98, 197, 85)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(buttons[i]);
        p.setPen(QColor(0, 0, 0, 40));
        p.drawEllipse(QPointF(window.frame.left() + (18 + 22 * i) * s, window.frame.top() + titleHeight / 2.0),
                      7 * s, 7 * s);
    }
    // Off again so that the content's plain fills keep hard edges; content functions that draw
    // rounded shapes turn it back on. The clip keeps long text inside the window.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect content(window.frame.left(), window.frame.top() + titleHeight, window.frame.width(),
                        window.frame.height() - titleHeight);
    p.setClipRect(content);
    window.content(p, content, s);
}

void drawPanelAndDock(QImage &image, double s)
{
    const int panel = int(30 * s);
    for (int y = 0; y < panel; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Keeps a fifth of what lies below and adds a dark base, like a see-through panel: 255
        // becomes 65 and 0 becomes 14 in red. This reads finished pixels, so the panel must follow
        // the windows.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(qRed(line[x]) / 5 + 14, qGreen(line[x]) / 5 + 14, qBlue(line[x]) / 5 + 16);
    }
    QPainter p(&image);
    p.setPen(QColor(236, 236, 236));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 13 * s, QFont::DemiBold));
    p.drawText(QRect(int(16 * s), 0, int(400 * s), panel), Qt::AlignVCenter, QStringLiteral("Aktivitäten"));
    p.drawText(QRect(0, 0, image.width(), panel), Qt::AlignCenter, QStringLiteral("Mi 16. Dez  10:42"));

    const QSize iconSize(int(56 * s), int(56 * s));
    const int icons = 12;
    const int gap = int(10 * s);
    // Each icon brings one gap and the dock one more. At scale 1 that is 12 * 66 + 10 = 802 pixels
    // wide and 76 high, ending 10 above the bottom edge.
    const QRect dock((image.width() - icons * (iconSize.width() + gap) - gap) / 2,
                     image.height() - iconSize.height() - 3 * gap, icons * (iconSize.width() + gap) + gap,
                     iconSize.height() + 2 * gap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(dock, 14 * s, 14 * s);
    p.setFont(font(QStringLiteral("DejaVu Serif"), 28 * s, QFont::Bold));
    for (int i = 0; i < icons; ++i) {
        const QRect icon(QPoint(dock.left() + gap + i * (iconSize.width() + gap), dock.top() + gap), iconSize);
        QLinearGradient fill(icon.topLeft(), icon.bottomRight());
        fill.setColorAt(0, QColor::fromHsv(i * 30 % 360, 150, 250));
        // Twelve steps of 30 degrees go once round the colour circle. The second hue runs 40 ahead
        // and needs the modulo: the last icon's 330 + 40 becomes 10.
        fill.setColorAt(1, QColor::fromHsv((i * 30 + 40) % 360, 230, 170));
        p.setBrush(fill);
        p.drawRoundedRect(icon, 12 * s, 12 * s);
        p.setPen(Qt::white);
        p.drawText(icon, Qt::AlignCenter, QString(QChar(u'A' + i)));
        p.setPen(Qt::NoPen);
    }
}

QRect scaled(double x, double y, double w, double h, QSize size)
{
    return QRect(int(x * size.width()), int(y * size.height()), int(w * size.width()), int(h * size.height()));
}

void drawDesktop(QImage &image, bool withPhoto)
{
    const QSize size = image.size();
    // On a 1080 pixel high screen this is 0.75, so a 13 pixel font asks for 9.75 and gets 10.
    const double s = size.height() / 1440.0;  // a 2560 × 1440 desktop's pixel sizes, scaled
    drawWallpaper(image);
    // The order is the stacking order: later windows cover earlier ones and cast their shadows on
    // them.
    const QList<Window> windows = {
        {scaled(0.03, 0.06, 0.46, 0.62, size), QStringLiteral("Export.cpp — Editor"), editorContent},
        {scaled(0.52, 0.05, 0.44, 0.45, size), QStringLiteral("Dokumente"), filesContent},
        {scaled(0.08, 0.58, 0.40, 0.33, size), QStringLiteral("Terminal"), terminalContent},
        {scaled(0.40, 0.30, 0.38, 0.58, size), QStringLiteral("Bericht — Betrachter"), documentContent},
    };
    for (const Window &window : windows)
        drawWindow(image, window, s);
    if (withPhoto) {
        // A viewer whose picture covers a quarter of the screen.
        const QRect photo(int(size.width() * 0.46), int(size.height() * 0.36), size.width() / 2, size.height() / 2);
        const int titleHeight = int(34 * s);
        // The frame grows upwards by the same title height drawWindow() computes, so its content
        // area is exactly the photo's rectangle. The content function is empty because drawPhoto()
        // fills that area afterwards, once the window's painter has closed.
        const Window viewer{photo.adjusted(0, -titleHeight, 0, 0), QStringLiteral("Urlaub.jpg — Bildbetrachter"),
                            [](QPainter &, QRect, double) {}};
        drawWindow(image, viewer, s);
        drawPhoto(image, photo);
    }
    drawPanelAndDock(image, s);
}

} // namespace

QString screenKindName(ScreenKind kind)
{
    switch (kind) {
    case ScreenKind::desktop:
        return QStringLiteral("desktop");
    case ScreenKind::photoWindow:
        return QStringLiteral("photo window");
    case ScreenKind::photo:
        return QStringLiteral("photo");
    }
    return {};
}

QList<ScreenKind> allScreenKinds()
{
    // Kept by hand: a new kind must be added here and in screenKindName(), and drawScreen() treats
    // any kind but photo as a desktop.
    return {ScreenKind::desktop, ScreenKind::photoWindow, ScreenKind::photo};
}

QImage drawScreen(ScreenKind kind, QSize size)
{
    // The new image's pixels are uninitialised, but both branches begin by writing every one. The
    // format must stay at 32 bits a pixel, since the drawing code casts scan lines to QRgb.
    QImage image(size, QImage::Format_RGB32);
    if (kind == ScreenKind::photo)
        drawPhoto(image, image.rect());
    else
        drawDesktop(image, kind == ScreenKind::photoWindow);
    return image;
}
