// A Qt window for desktop tests that pastes the clipboard's picture on
// Ctrl+V and prints "pasted <width>x<height>" (or "pasted nothing"). It
// prints "ready <window id>" once shown.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include <cstdio>

class PasteWindow : public QWidget
{
protected:
    // Squares of many colours, so that a capture of any part of the window
    // shows where it was taken.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int y = 0; y < height(); y += 10)
            for (int x = 0; x < width(); x += 10)
                painter.fillRect(x, y, 10, 10, QColor((x * 7) % 256, (y * 13) % 256, ((x + y) * 5) % 256));
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (!event->matches(QKeySequence::Paste))
            return;
        const QImage image = QGuiApplication::clipboard()->image();
        if (image.isNull())
            std::printf("pasted nothing\n");
        else
            std::printf("pasted %dx%d\n", image.width(), image.height());
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PasteWindow window;
    window.setWindowTitle(QStringLiteral("paste target"));
    window.setGeometry(300, 300, 500, 400);
    window.show();
    window.activateWindow();
    std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return app.exec();
}
