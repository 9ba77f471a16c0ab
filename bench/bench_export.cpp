// How long the export takes, and how large its file is, against Qt's own PNG
// save of the bare picture, on several kinds of screen.
//
//   bench_export [rounds] [folder]
//
// For each kind of screen (a desktop of windows only, the desktop with a photo
// on a quarter of it, a photo over the whole screen) at 3840 × 2160 and
// 5120 × 2880: the picture is saved as PNG stated at 144 dpi and loaded as the
// editor does. Then each round times, for every picture, (a) QImage::save as
// PNG with Qt's defaults and (b) the export of the self-test scene (six marks,
// labels, legend on), alternating which goes first, so that a busy machine's
// drift falls on both. Prints medians over the rounds and the ratios.
// The export holds more than the bare picture (marks, labels, the legend
// strip), so its size is also set against Qt's save of the exported picture
// itself ("same"): what Qt's writer would have made of the same pixels.
// With a folder, the captured pictures and their exports are written there
// (the 5K pictures serve the memory benchmark).

#include "bench/ScreenKinds.h"
#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/Mark.h"
#include "core/Prefs.h"
#include "core/Renderer.h"
#include "core/SelfTestScene.h"
#include "core/SettingsStore.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Case {
    QString name;
    QString fileName;
    LoadedImage loaded;
    QList<Mark> marks;
    std::vector<double> qtMs, exportMs;
    qint64 qtBytes = 0, exportBytes = 0;
    qint64 qtSameBytes = 0;  // Qt's save of the exported picture
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QList<Mark> sceneMarks(const LoadedImage &loaded)
{
    const double unit = loaded.legendUnit;
    const QSizeF size = loaded.image.size();
    QList<Mark> marks = SelfTestScene::marks(size);
    const QPointF tip = SelfTestScene::arrowTip(size);
    marks.append({Tool::arrow, Ink::blue, {placedArrowTail(tip, unit, 1, size.width()), tip},
                  SelfTestScene::typedText(), Prefs::lineWidth() * unit, std::nullopt});
    return marks;
}

std::optional<Case> makeCase(ScreenKind kind, QSize size, const QDir &folder)
{
    QImage picture = drawScreen(kind, size);
    picture.setDotsPerMeterX(qRound(144 / 0.0254));
    picture.setDotsPerMeterY(qRound(144 / 0.0254));
    Case c;
    c.name = screenKindName(kind);
    c.fileName = QStringLiteral("%1-%2x%3").arg(c.name).arg(size.width()).arg(size.height()).replace(u' ', u'-');
    const QString path = folder.filePath(c.fileName + QStringLiteral(".png"));
    if (!picture.save(path))
        return std::nullopt;
    const std::optional<LoadedImage> loaded = ImageLoader::load(path);
    if (!loaded)
        return std::nullopt;
    c.loaded = *loaded;
    c.marks = sceneMarks(c.loaded);
    return c;
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void timeQtSave(Case &c)
{
    c.qtMs.push_back(timeMs([&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        c.loaded.image.save(&buffer, "png");
        c.qtBytes = bytes.size();
    }));
}

qint64 qtSaveSize(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "png") ? bytes.size() : -1;
}

// Qt's file of the same pixels the export wrote, decoded from the export.
void measureSameSize(Case &c)
{
    const auto png = Renderer::exportPng(c.loaded.image, c.marks, c.loaded.legendUnit, c.loaded.legendUnit);
    QImage exported;
    if (png.isDone() && exported.loadFromData(png.value(), "png"))
        c.qtSameBytes = qtSaveSize(exported);
    else
        c.qtSameBytes = -1;
}

void timeExport(Case &c)
{
    c.exportMs.push_back(timeMs([&] {
        const auto png = Renderer::exportPng(c.loaded.image, c.marks, c.loaded.legendUnit, c.loaded.legendUnit);
        c.exportBytes = png.isDone() ? png.value().size() : -1;
    }));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir temporary;
    SettingsStore::useSharedFile(temporary.filePath(QStringLiteral("settings.json")));
    Prefs::setLegend(true);
    const QDir folder(argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path());
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }

    std::vector<Case> cases;
    for (const QSize size : {QSize(3840, 2160), QSize(5120, 2880)}) {
        for (const ScreenKind kind : allScreenKinds()) {
            std::optional<Case> c = makeCase(kind, size, folder);
            if (!c) {
                std::fprintf(stderr, "could not make the %s picture\n", qPrintable(screenKindName(kind)));
                return 1;
            }
            cases.push_back(std::move(*c));
        }
    }

    // The first export of a process also sets up fonts and fresh memory: what
    // the user's first "finish" costs.
    Case &first = cases.back();
    const double firstMs = timeMs([&] {
        Renderer::exportPng(first.loaded.image, first.marks, first.loaded.legendUnit, first.loaded.legendUnit);
    });

    for (int round = 0; round < rounds; ++round) {
        for (Case &c : cases) {
            if (round % 2 == 0) {
                timeQtSave(c);
                timeExport(c);
            } else {
                timeExport(c);
                timeQtSave(c);
            }
        }
    }

    for (Case &c : cases)
        measureSameSize(c);

    if (argc > 2) {
        for (const Case &c : cases) {
            const auto png = Renderer::exportPng(c.loaded.image, c.marks, c.loaded.legendUnit, c.loaded.legendUnit);
            QFile out(folder.filePath(c.fileName + QStringLiteral("-export.png")));
            if (!png.isDone() || !out.open(QIODevice::WriteOnly) || out.write(png.value()) != png.value().size())
                std::fprintf(stderr, "could not write %s\n", qPrintable(out.fileName()));
        }
    }

    std::printf("Export against Qt's default QImage::save as PNG; medians of %d interleaved rounds\n", rounds);
    std::printf("%-13s %-10s %9s %9s %7s %11s %11s %7s %11s %7s\n", "kind", "pixels", "Qt ms", "export ms", "time",
                "Qt bytes", "export B", "size", "Qt same B", "same");
    double worstTime = 0, worstSize = 0, worstSame = 0;
    for (const Case &c : cases) {
        const double qtMs = median(c.qtMs), exportMs = median(c.exportMs);
        const double timeRatio = exportMs / qtMs;
        const double sizeRatio = double(c.exportBytes) / double(c.qtBytes);
        worstTime = std::max(worstTime, timeRatio);
        const double sameRatio = double(c.exportBytes) / double(c.qtSameBytes);
        worstSize = std::max(worstSize, sizeRatio);
        worstSame = std::max(worstSame, sameRatio);
        std::printf("%-13s %4dx%-5d %9.1f %9.1f %7.3f %11lld %11lld %7.3f %11lld %7.3f\n", qPrintable(c.name),
                    c.loaded.image.width(), c.loaded.image.height(), qtMs, exportMs, timeRatio,
                    static_cast<long long>(c.qtBytes), static_cast<long long>(c.exportBytes), sizeRatio,
                    static_cast<long long>(c.qtSameBytes), sameRatio);
    }
    std::printf("worst time ratio %.3f (goal <= 0.300), worst size ratio %.3f against the bare picture's file "
                "and %.3f against Qt's file of the same picture (goal <= 1.000)\n",
                worstTime, worstSize, worstSame);
    std::printf("first export of the process (%s, %dx%d): %.1f ms\n", qPrintable(first.name),
                first.loaded.image.width(), first.loaded.image.height(), firstMs);
    return 0;
}
