// How long the export takes against Qt's own PNG save of the bare picture.
//
//   bench_export [runs] [exported.png]
//
// Makes a 5120 × 2880 screenshot-like PNG stated at 144 dpi, loads it as the
// editor does, then times, in the same run, (a) QImage::save of the loaded
// picture as PNG with Qt's defaults and (b) the export of the self-test scene
// (six marks, labels, legend on). Prints medians and sizes.

#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/Mark.h"
#include "core/Prefs.h"
#include "core/Renderer.h"
#include "bench/Median.h"
#include "bench/ScreenshotLike.h"
#include "core/SelfTestScene.h"
#include "core/SettingsStore.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    SettingsStore::useSharedFile(dir.filePath(QStringLiteral("settings.json")));
    Prefs::setLegend(true);

    QImage picture = screenshotLike(5120, 2880);
    picture.setDotsPerMeterX(qRound(144 / 0.0254));
    picture.setDotsPerMeterY(qRound(144 / 0.0254));
    const QString path = dir.filePath(QStringLiteral("capture.png"));
    picture.save(path);
    const std::optional<LoadedImage> loaded = ImageLoader::load(path);
    if (!loaded) {
        std::fprintf(stderr, "could not load %s\n", qPrintable(path));
        return 1;
    }
    const double unit = loaded->legendUnit;
    const QSizeF size = loaded->image.size();
    QList<Mark> marks = SelfTestScene::marks(size);
    const QPointF tip = SelfTestScene::arrowTip(size);
    marks.append({Tool::arrow, Ink::blue, {placedArrowTail(tip, unit, 1, size.width()), tip},
                  SelfTestScene::typedText(), Prefs::lineWidth() * unit, std::nullopt});

    // The first export of a process also sets up fonts and fresh memory: what
    // the user's first "finish" costs.
    QElapsedTimer firstTimer;
    firstTimer.start();
    const bool firstOk = Renderer::exportPng(loaded->image, marks, unit, loaded->legendUnit).isDone();
    const double firstMs = firstTimer.nsecsElapsed() / 1e6;

    qint64 qtBytes = 0;
    const double qtMs = medianMs(runs, [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        loaded->image.save(&buffer, "png");
        qtBytes = bytes.size();
    });
    qint64 exportBytes = 0;
    const double exportMs = medianMs(runs, [&] {
        const auto png = Renderer::exportPng(loaded->image, marks, unit, loaded->legendUnit);
        exportBytes = png.isDone() ? png.value().size() : -1;
    });

    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        const auto png = Renderer::exportPng(loaded->image, marks, unit, loaded->legendUnit);
        if (!png.isDone() || !out.open(QIODevice::WriteOnly) || out.write(png.value()) != png.value().size())
            std::fprintf(stderr, "could not write %s\n", argv[2]);
    }
    std::printf("picture          %d x %d, format %d, legendUnit %.3g\n", loaded->image.width(),
                loaded->image.height(), int(loaded->image.format()), loaded->legendUnit);
    std::printf("Qt default save  %8.1f ms  %9lld bytes\n", qtMs, qtBytes);
    std::printf("export           %8.1f ms  %9lld bytes\n", exportMs, exportBytes);
    std::printf("first export     %8.1f ms  %s\n", firstMs, firstOk ? "" : "(failed)");
    std::printf("ratio            %8.3f (goal <= 0.300), size ratio %.3f (goal <= 1)\n", exportMs / qtMs,
                double(exportBytes) / double(qtBytes));
    return 0;
}
