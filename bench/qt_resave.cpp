// The plain-Qt baseline of the memory benchmark: loads a PNG and saves it
// again with Qt's defaults, nothing else.
//
//   qt_resave IN.png OUT.png

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: qt_resave IN.png OUT.png\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QImage image(QString::fromLocal8Bit(argv[1]));
    return !image.isNull() && image.save(QString::fromLocal8Bit(argv[2]), "png") ? 0 : 1;
}
