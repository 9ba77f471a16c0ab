// Pelkan's entry: the self-test run, or the tray application.

#include "app/SelfTest.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr auto usage =
    "Aufruf: pelkan [OPTION]\n"
    "Markiert Bildschirmfotos: Rot heisst löschen, Blau heisst ändern.\n"
    "\n"
    "  --selftest BILD ORDNER  öffnet den Editor auf BILD, zeichnet eine feste Szene und\n"
    "                          schreibt selftest_fenster.png und selftest_export.png\n"
    "                          in den bestehenden ORDNER\n"
    "  --help                  zeigt diese Hilfe\n"
    "  --version               zeigt die Version\n";

bool isSelfTest(int argc, char **argv)
{
    return argc == 4 && std::strcmp(argv[1], "--selftest") == 0;
}

// The self-test is for machines without a desktop too: it takes the desktop
// when one answers and falls back to drawing offscreen, also when a display is
// named but gone (a stale DISPLAY in a remote shell). A platform the user
// chose is left alone.
void chooseSelfTestPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    QByteArray platforms;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms += "xcb;";
    qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pelkan %s\n", PELKAN_VERSION);
        return 0;
    }
    if (isSelfTest(argc, argv)) {
        chooseSelfTestPlatform();
        const QString image = QString::fromLocal8Bit(argv[2]);
        const QString folder = QString::fromLocal8Bit(argv[3]);
        // The operands are paths, never toolkit options: a picture named
        // "-reverse" must not mirror the window.
        int toolkitArgc = 1;
        QApplication app(toolkitArgc, argv);
        return SelfTest::run(image, folder);
    }
    std::fputs("pelkan: die Tray-Anwendung gibt es noch nicht; nur --selftest BILD ORDNER läuft.\n"
               "Mehr mit --help.\n",
               stderr);
    return 2;
}
