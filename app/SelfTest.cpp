/*
 * Runs the editor once without a user and writes two PNG files, the grabbed window and the
 * exported picture. run() keeps the order: the scene is built first, then the window is shown for
 * a moment so that it can lay itself out, and only then is it grabbed. Each step that makes a
 * picture returns an Outcome, which writePicture() turns into a file or a complaint. Widgets and a
 * local event loop are used, so a QApplication must exist before run() is called.
 */
#include "app/SelfTest.h"

#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "editor/LabelField.h"
#include "core/Export.h"
#include "core/SafeFile.h"
#include "core/SelfTestScene.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace SelfTest {

namespace {

void buildScene(CanvasView &canvas)
{
    // The marks, the arrow tip and thus the whole scene are derived from the image size, so the
    // same image gives the same positions.
    const QSizeF size = canvas.image().size();
    for (const Mark &mark : SelfTestScene::marks(size))
        canvas.appendMark(mark);
    canvas.setInk(Ink::blue);
    if (canvas.onInkChange)
        canvas.onInkChange();
    canvas.placeArrow(SelfTestScene::arrowTip(size));
    // There may be no open field; the text is then left out and the scene goes on.
    if (LabelField *field = canvas.field())
        field->setPlainText(SelfTestScene::typedText());
    canvas.layoutField();
}

// Shows the window practically invisible, without taking the focus from
// whatever the user is doing, and lets it lay itself out and paint.
void showBriefly(QWidget &window)
{
    // Must be set before show(), which is when Qt looks at it.
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setWindowOpacity(0.01);
    window.show();
    QEventLoop loop;
    // A fixed time, not a wait for the first paint: the loop handles events for half a second and
    // then returns.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
}

Outcome<QByteArray> snapshotOf(QWidget &window)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // grab() renders the widget itself, not the screen, so the near-zero window opacity does not
    // fade the picture.
    if (!window.grab().save(&buffer, "png"))
        return Outcome<QByteArray>::failed(QStringLiteral("Das Fensterbild liess sich nicht erstellen."));
    return Outcome<QByteArray>::done(bytes);
}

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void complain(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// The pictures are for looking at and passing on, like a picture saved by any
// other program: readable by others as far as the user's umask allows.
bool writePicture(const QDir &folder, const char *name, const Outcome<QByteArray> &png)
{
    // The value is touched only when the picture exists; otherwise its reason takes the same way
    // out as a write error.
    const Status written = png.isDone() ? SafeFile::write(folder.filePath(QString::fromLatin1(name)), png.value(),
                                                          SafeFile::readableByAll)
                                        : Status::failed(png.reason());
    if (written.isDone())
        return true;
    complain(QStringLiteral("%1 nicht geschrieben: %2").arg(QString::fromLatin1(name), written.reason()));
    return false;
}

} // namespace

int run(const QString &imagePath, const QString &outputFolder)
{
    // The callback ignores what it is given; the picture is fetched below through exportPicture().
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
    const bool windowWritten = writePicture(folder, windowFileName, snapshotOf(*editor->window()));

    const bool exportWritten = writePicture(folder, exportFileName, editor->exportPicture());

    // Checked only after both attempts, because returning after the first failure would skip the
    // export.
    if (!windowWritten || !exportWritten)
        return 1;
    say("ok");
    return 0;
}

} // namespace SelfTest
