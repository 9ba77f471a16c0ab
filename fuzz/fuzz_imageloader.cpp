// libFuzzer target: any bytes as a picture file must give a picture that can
// be finished, or a clean "no picture"; never a crash, a hang or an unbounded
// allocation. What opens is exported with both inks, the widest legend.
//
// See fuzz/README.md for building and running.

#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/Mark.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// A red stroke and a blue field with a label across the picture.
QList<Mark> marksOn(QSizeF size)
{
    const QPointF low(0, 0), high(size.width(), size.height());
    return {
        Mark{Tool::pen, Ink::red, {low, (low + high) / 2, high}, QStringLiteral("weg"), 0, std::nullopt},
        Mark{Tool::rect, Ink::blue, {low, high}, QStringLiteral("anders"), 0, std::nullopt},
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_imageloader";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit it would outlive the font and thread caches it
    // tears down, which are gone by the time a static of this function goes.
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input"));
    static const bool legendOn = [] {
        SettingsStore::useSharedFile(dir.filePath(QStringLiteral("settings.json")));
        Prefs::setLegend(true);
        return true;
    }();
    (void)legendOn;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const std::optional<LoadedImage> loaded = ImageLoader::load(path);
    if (!loaded)
        return 0;
    // What the editor relies on: a real picture and a legend unit of at least 1,
    // at most what the largest believed resolution gives.
    const QImage &image = loaded->image;
    if (image.isNull() || !(loaded->legendUnit >= 1) || loaded->legendUnit > ImageLoader::maxDpi / 72)
        __builtin_trap();
    // What opens, exports.
    if (!Renderer::exportPng(image, marksOn(image.size()), loaded->legendUnit, loaded->legendUnit).isDone())
        __builtin_trap();
    return 0;
}
