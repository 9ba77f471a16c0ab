// libFuzzer target: any bytes as the settings file must read as settings (or
// as none), never crash or hang; and a value stored afterwards must read back
// the same from a fresh store on that file.
//
// See fuzz/README.md for building and running.

#include "core/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit it would be torn down after Qt's own statics it
    // still uses, as the picture target's application was.
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    static const QStringList keys = {
        QStringLiteral("deleteColor"), QStringLiteral("changeColor"), QStringLiteral("eraseColor"),
        QStringLiteral("lineWidth"),   QStringLiteral("legend"),      QStringLiteral("deleteText"),
        QStringLiteral("keyCode"),     QStringLiteral("keyMods"),     QStringLiteral("keyLabel"),
        QStringLiteral("saveFile"),    QStringLiteral("autoPaste"),   QStringLiteral("pasteTarget"),
        QStringLiteral(""),
    };

    // A folder per input: a broken file is kept aside next to it, and those
    // must not pile up over millions of runs.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    SettingsStore store(path);
    qsizetype seen = 0;
    for (const QString &key : keys)
        seen += store.value(key).toVariant().toString().size();
    (void)seen;

    const QJsonValue stored(QStringLiteral("Ändern %1").arg(size));
    if (store.setValue(QStringLiteral("deleteText"), stored).isDone()
        && SettingsStore(path).value(QStringLiteral("deleteText")) != stored)
        __builtin_trap();
    return 0;
}
