// What a picture far taller than wide costs: loading it and exporting the
// self-test scene on it, with the legend on.
//
//   bench_tallexport [height] [runs]
//
// Makes a 1 × height BMP (999 974 rows by default, the tallest that can be
// exported with its legend), loads it as the editor does, then times the export
// and prints the peak memory of the process. The time should follow the number
// of pixels the export writes, not the product of the picture's height and the
// length of its marks.

#include "bench/Median.h"
#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/Prefs.h"
#include "core/SelfTestScene.h"
#include "core/SettingsStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int height = argc > 1 ? std::max(1, atoi(argv[1])) : 999974;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    SettingsStore::useSharedFile(dir.filePath(QStringLiteral("settings.json")));
    Prefs::setLegend(true);

    QImage picture(1, height, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    const QString path = dir.filePath(QStringLiteral("tall.bmp"));
    if (!picture.save(path, "bmp")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }
    QElapsedTimer loadTimer;
    loadTimer.start();
    const std::optional<LoadedImage> loaded = ImageLoader::load(path);
    const double loadMs = loadTimer.nsecsElapsed() / 1e6;
    if (!loaded) {
        std::fprintf(stderr, "could not load %s\n", qPrintable(path));
        return 1;
    }
    const QList<Mark> marks = SelfTestScene::marks(loaded->image.size());
    qint64 bytes = 0;
    const double exportMs = medianMs(runs, [&] {
        const auto png = Renderer::exportPng(loaded->image, marks, loaded->legendUnit, loaded->legendUnit);
        bytes = png.isDone() ? png.value().size() : -1;
    });
    std::printf("picture   1 x %d\n", height);
    std::printf("load      %8.1f ms\n", loadMs);
    std::printf("export    %8.1f ms  %9lld bytes (median of %d)\n", exportMs, bytes, runs);
    std::printf("peak      %8ld MB\n", peakMegabytes());
    return 0;
}
