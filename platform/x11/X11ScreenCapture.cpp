/*
 * Runs one screenshot from frozen screens to a PNG file. start() grabs every screen, hands the
 * pictures to a selection overlay and waits for its signals; each ending first goes through
 * finish(), which releases the overlay, and then reports captured, cancelled or failed. While
 * m_selection is set a capture is running, and that pointer alone decides whether a new one may
 * begin.
 */
#include "platform/x11/X11ScreenCapture.h"

#include "core/PngWriter.h"
#include "platform/x11/X11WindowTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

X11ScreenCapture::~X11ScreenCapture()
{
    // Closes an overlay that is still open when the capture object goes away; deleting null does
    // nothing.
    delete m_selection;
}

Outcome<QList<FrozenScreen>> X11ScreenCapture::grabScreens()
{
    QList<FrozenScreen> screens;
    for (QScreen *screen : QGuiApplication::screens()) {
        QImage picture = screen->grabWindow(0).toImage();
        // One unreadable screen fails the whole grab, so the caller gets either all screens or
        // none.
        if (picture.isNull())
            return Outcome<QList<FrozenScreen>>::failed(tr("Der Bildschirm %1 kann nicht gelesen werden").arg(screen->name()));
        // The grab is at device resolution; the ratio says how it maps onto the screen.
        if (picture.devicePixelRatio() != screen->devicePixelRatio())
            picture.setDevicePixelRatio(screen->devicePixelRatio());
        screens.append(FrozenScreen::of(screen, std::move(picture)));
    }
    if (screens.isEmpty())
        return Outcome<QList<FrozenScreen>>::failed(tr("Kein Bildschirm gefunden"));
    return Outcome<QList<FrozenScreen>>::done(std::move(screens));
}

std::optional<QRect> X11ScreenCapture::windowAt(QWindow *overlay, QPoint pixel)
{
    if (!overlay)
        return std::nullopt;
    const auto window = xcb_window_t(overlay->winId());
    const std::optional<QPoint> origin = X11WindowTree::rootPosition(window);
    if (!origin)
        return std::nullopt;
    // The search works in root coordinates: with the overlay at (1920, 0), pixel (100, 50) becomes
    // (2020, 50). A frame found at (2000, 40) is then shifted back to (80, 40) on the overlay.
    const std::optional<QRect> frame = X11WindowTree::frameAt(X11WindowTree::rootOf(window), *origin + pixel);
    if (!frame)
        return std::nullopt;
    return frame->translated(-*origin);
}

Status X11ScreenCapture::writePicture(const QImage &picture, const QString &file)
{
    // A ratio of 2 states 144 dots per inch, so the picture keeps its on-screen size when placed
    // in a document.
    const std::optional<QByteArray> bytes = PngWriter::encodeImage(picture, 72.0 * picture.devicePixelRatio());
    if (!bytes)
        return Status::failed(tr("Das Bildschirmfoto kann nicht kodiert werden"));
    // There is no O_CREAT, so the file must already exist. O_TRUNC empties it at once, which means
    // a later write error leaves it empty or partly written.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Status::failed(tr("Datei %1: %2").arg(file, systemError()));
    qsizetype written = 0;
    // write() may accept fewer bytes than offered, so the loop continues from the count reached;
    // an interrupted call is repeated.
    while (written < bytes->size()) {
        const ssize_t n = ::write(fd, bytes->constData() + written, size_t(bytes->size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The text is built before close(), which could overwrite errno.
            const QString reason = tr("Datei %1: %2").arg(file, systemError());
            ::close(fd);
            return Status::failed(reason);
        }
        written += n;
    }
    // Some file systems report a failed write only on close, so success is not claimed before it
    // returns 0.
    if (::close(fd) != 0)
        return Status::failed(tr("Datei %1: %2").arg(file, systemError()));
    return Status::done();
}

void X11ScreenCapture::start(const QString &targetFile)
{
    if (m_selection)
        return;
    auto screens = grabScreens();
    if (!screens.isDone()) {
        const QString reason = screens.reason();
        // Emitted from the event loop, so that start() has returned before the caller hears of the
        // failure. With this as context, the call is dropped if the object dies first.
        QTimer::singleShot(0, this, [this, reason] { emit failed(reason); });
        return;
    }
    m_selection = new ScreenSelection(std::move(screens.value()), &X11ScreenCapture::windowAt);
    connect(m_selection, &ScreenSelection::shown, this, &X11ScreenCapture::selectionShown);
    connect(m_selection, &ScreenSelection::selected, this, [this, targetFile](const QImage &picture) {
        // Clearing the selection first lets a receiver of captured or failed start the next
        // capture directly from its slot.
        finish();
        const Status written = writePicture(picture, targetFile);
        if (written.isFailed())
            emit failed(written.reason());
        else
            emit captured();
    });
    connect(m_selection, &ScreenSelection::cancelled, this, [this] {
        finish();
        emit cancelled();
    });
    connect(m_selection, &ScreenSelection::failed, this, [this](const QString &reason) {
        finish();
        emit failed(reason);
    });
    m_selection->show();
}

// The selection is deleted once the event that ended it has been delivered.
void X11ScreenCapture::finish()
{
    if (m_selection)
        m_selection->deleteLater();
    // Reset at once rather than when the deferred deletion happens; otherwise start() would ignore
    // calls until then.
    m_selection = nullptr;
}
