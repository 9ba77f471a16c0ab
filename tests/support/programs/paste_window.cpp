// A Qt window for desktop tests that pastes the clipboard's picture on
// Ctrl+V and prints "pasted <width>x<height>" (or "pasted nothing"). It
// prints "ready <window id>" once shown.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>

#include <cstdio>

class PasteWindow : public QWidget
{
protected:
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
