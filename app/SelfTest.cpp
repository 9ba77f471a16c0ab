#include "app/SelfTest.h"

#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "editor/LabelField.h"
#include "core/Export.h"
#include "core/Renderer.h"
#include "core/SelfTestScene.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace SelfTest {

namespace {

void buildScene(CanvasView &canvas)
{
    const QSizeF size = canvas.image().size();
    for (const Mark &mark : SelfTestScene::marks(size))
        canvas.appendMark(mark);
    canvas.setInk(Ink::blue);
    if (canvas.onInkChange)
        canvas.onInkChange();
    canvas.placeArrow(SelfTestScene::arrowTip(size));
    if (LabelField *field = canvas.field())
        field->setPlainText(SelfTestScene::typedText());
    canvas.layoutField();
}

// Shows the window practically invisible, without taking the focus from
// whatever the user is doing, and lets it lay itself out and paint.
void showBriefly(QWidget &window)
{
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setWindowOpacity(0.01);
    window.show();
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray pngOf(const QPixmap &pixmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return pixmap.save(&buffer, "png") ? bytes : QByteArray();
}

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int run(const QString &imagePath, const QString &outputFolder)
{
    std::unique_ptr<EditorController> editor =
        EditorController::open(imagePath, [](const Outcome<QByteArray> &) {});
    if (!editor) {
        say("Bild nicht lesbar");
        return 1;
    }
    CanvasView &canvas = *editor->canvas();
    buildScene(canvas);

    const QDir folder(outputFolder);
    showBriefly(*editor->window());
    if (const QByteArray snapshot = pngOf(editor->window()->grab()); !snapshot.isEmpty())
        writeFile(folder.filePath(QString::fromLatin1(windowFileName)), snapshot);

    canvas.endText();
    if (const auto png = Renderer::exportPng(canvas.image(), canvas.marks(), canvas.unit(), editor->legendUnit());
        png.isDone())
        writeFile(folder.filePath(QString::fromLatin1(exportFileName)), png.value());

    say("ok");
    return 0;
}

} // namespace SelfTest
