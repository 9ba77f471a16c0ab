// libFuzzer target: any bytes as a picture file must give an image or a clean
// "no image", never a crash, a hang or an unbounded allocation.
//
//   cmake -S . -B build-fuzz -G Ninja -DPELKAN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
//   cmake --build build-fuzz --target fuzz_imageloader
//   QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/fuzz_imageloader -rss_limit_mb=2048 fuzz/corpus

#include "core/ImageLoader.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_imageloader";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input"));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    if (const std::optional<LoadedImage> loaded = ImageLoader::load(path)) {
        // What the editor relies on: a real picture and a legend unit of at least 1.
        if (loaded->image.isNull() || !(loaded->legendUnit >= 1))
            __builtin_trap();
    }
    return 0;
}
