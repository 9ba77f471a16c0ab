#include "platform/portal/PortalScreenshot.h"

#include "core/ImageLoader.h"
#include "core/PngDecoder.h"
#include "core/PngWriter.h"
#include "core/SafeFile.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QOpenGLContext>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr auto screenshotInterface = "org.freedesktop.portal.Screenshot";

QString tr(const char *text)
{
    return QCoreApplication::translate("PortalScreenshot", text);
}

QString what()
{
    return tr("Bildschirmfoto");
}

// The size the picture's header states; empty where it is unreadable or
// larger than any picture Pelkan opens.
QSize statedSize(QImageReader &reader)
{
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > ImageLoader::maxPixels)
        return QSize();
    return size;
}

Outcome<QImage> decode(const QByteArray &bytes)
{
    // The screenshots portals write are read on the fast road; anything else
    // a desktop may send, by Qt.
    if (PngDecoder::reads(bytes)) {
        Outcome<QImage> picture = PngDecoder::decode(bytes, ImageLoader::maxPixels);
        if (picture.isFailed())
            return Outcome<QImage>::failed(tr("Das Bild des Desktop-Portals ist nicht lesbar. %1").arg(picture.reason()));
        return picture;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (statedSize(reader).isEmpty())
        return Outcome<QImage>::failed(tr("Das Bild des Desktop-Portals ist nicht lesbar oder zu groß"));
    QImage picture = reader.read();
    if (picture.isNull())
        return Outcome<QImage>::failed(tr("Das Bild des Desktop-Portals ist nicht lesbar"));
    return Outcome<QImage>::done(std::move(picture));
}

// The picture's size from its header alone.
QSize pictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return statedSize(reader);
}

double highestScreenScale()
{
    double scale = 1;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (const QScreen *screen : QGuiApplication::screens())
            scale = std::max(scale, screen->devicePixelRatio());
    }
    return scale;
}

// Pelkan's own overlay is a widget and needs screens to show on; without
// them (a program without widgets) the whole picture is the result.
bool hasScreens()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && !QGuiApplication::screens().isEmpty();
}

int desktopWidth()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return 0;
    return QGuiApplication::primaryScreen()->virtualGeometry().width();
}

// Qt's Wayland client loads its graphics integration (EGL) when it shows its
// first window: some 80 ms of work the first overlay would wait for, and
// would take from the portal's screenshot on a machine with few cores.
// Asking whether threaded OpenGL is supported loads it ahead of the first
// capture.
void loadGraphicsIntegration()
{
    if (hasScreens())
        QOpenGLContext::supportsThreadedOpenGL();
}

} // namespace

PortalScreenshot::PortalScreenshot(const QDBusConnection &bus, QObject *parent)
    : ScreenCapture(parent), m_bus(bus), m_request(bus, what()), m_shelf(keepOverlaysFor)
{
    connect(&m_decoding, &QFutureWatcher<Outcome<QImage>>::finished, this, &PortalScreenshot::decoded);
    QTimer::singleShot(0, this, &loadGraphicsIntegration);
}

PortalScreenshot::~PortalScreenshot()
{
    delete m_selection;
}

ScreenCapture::Access PortalScreenshot::access() const
{
    // Nothing to ask for beforehand: where the portal exists, the desktop asks
    // the user itself when a screenshot is requested; where it does not, the
    // user can install it.
    return PortalRequest::isOffered(m_bus, QString::fromLatin1(screenshotInterface)) ? Access::granted
                                                                                      : Access::missing;
}

QString PortalScreenshot::accessTitle() const
{
    return tr("Für Bildschirmfotos fehlt das Desktop-Portal");
}

QString PortalScreenshot::accessHint() const
{
    return tr("Pelkan nimmt Bildschirmfotos unter Wayland über das Desktop-Portal auf. Dafür müssen "
              "xdg-desktop-portal und ein Portal für diesen Desktop installiert sein, zum Beispiel "
              "xdg-desktop-portal-gnome, xdg-desktop-portal-kde oder xdg-desktop-portal-wlr. "
              "Nach der Installation bitte neu anmelden.");
}

void PortalScreenshot::setTimeouts(std::chrono::milliseconds wholeScreen, std::chrono::milliseconds interactive)
{
    m_wholeScreenTimeout = wholeScreen;
    m_interactiveTimeout = interactive;
}

double PortalScreenshot::pictureScale(int pictureWidth, int desktopWidth, double screenScale)
{
    if (pictureWidth > 0 && desktopWidth > 0)
        return std::max(1.0, std::round(100.0 * pictureWidth / desktopWidth) / 100.0);
    return std::max(1.0, screenScale);
}

void PortalScreenshot::start(const QString &targetFile)
{
    if (m_busy) {
        QTimer::singleShot(0, this, [this] { emit failed(tr("Es wird schon ein Bildschirmfoto aufgenommen")); });
        return;
    }
    m_busy = true;
    m_target = targetFile;
    ask(false);
    // The portal takes a while: the overlays get ready meanwhile.
    if (hasScreens())
        QTimer::singleShot(0, this, [this] { m_shelf.prepare(); });
}

void PortalScreenshot::ask(bool interactive)
{
    // No parent window: the capture starts from the tray or a hot key, with
    // no window of Pelkan's on screen.
    m_request.send(QString::fromLatin1(screenshotInterface), QStringLiteral("Screenshot"), {QString()},
                   {{QStringLiteral("interactive"), interactive}, {QStringLiteral("modal"), true}},
                   interactive ? m_interactiveTimeout : m_wholeScreenTimeout,
                   [this, interactive](const Outcome<QVariantMap> &outcome) { onAnswer(outcome, interactive); });
}

void PortalScreenshot::onAnswer(const Outcome<QVariantMap> &outcome, bool interactive)
{
    if (outcome.isCancelled()) {
        end(Status::cancelled());
        return;
    }
    if (outcome.isFailed()) {
        if (!interactive && m_request.wasRefused())
            ask(true); // some portals take no screenshot without showing their dialog
        else
            end(Status::failed(outcome.reason()));
        return;
    }
    const Outcome<QByteArray> file = takeFile(outcome.value());
    if (!file.isDone()) {
        end(Status::failed(file.reason()));
        return;
    }
    const bool wholeScreen = !interactive;
    // The portal's dialog has already chosen the region.
    if (wholeScreen && hasScreens())
        selectWhileDecoding(file.value());
    else
        writeAsItCame(file.value(), wholeScreen);
}

Outcome<QByteArray> PortalScreenshot::takeFile(const QVariantMap &results)
{
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return Outcome<QByteArray>::failed(tr("Das Desktop-Portal hat kein Bild geliefert"));
    const QString portalFile = uri.toLocalFile();
    const Outcome<QByteArray> bytes = SafeFile::read(portalFile, maxFileBytes);
    // Gone before anything else can fail: the portal wrote it for Pelkan only.
    if (QFile::exists(portalFile) && !QFile::remove(portalFile))
        qWarning("Die Datei des Desktop-Portals %s lässt sich nicht löschen", qPrintable(portalFile));
    if (bytes.isCancelled())
        return Outcome<QByteArray>::failed(tr("Die Datei des Desktop-Portals fehlt"));
    return bytes;
}

void PortalScreenshot::writeAsItCame(const QByteArray &file, bool wholeScreen)
{
    const Outcome<QImage> picture = decode(file);
    if (!picture.isDone()) {
        end(Status::failed(picture.reason()));
        return;
    }
    emit pictureReceived(picture.value(), wholeScreen);
    const int width = wholeScreen ? picture.value().width() : 0;
    end(write(picture.value(), pictureScale(width, desktopWidth(), highestScreenScale())));
}

QList<FrozenScreen> PortalScreenshot::screensOf(const QFuture<QImage> &picture, QSize pixels, double scale)
{
    QList<FrozenScreen> screens;
    const QList<QScreen *> all = QGuiApplication::screens();
    if (all.isEmpty())
        return screens;
    const QPoint origin = all.first()->virtualGeometry().topLeft();
    for (QScreen *screen : all) {
        const QRect logical = screen->geometry().translated(-origin);
        const QRect part(int(std::lround(logical.x() * scale)), int(std::lround(logical.y() * scale)),
                         int(std::lround(logical.width() * scale)), int(std::lround(logical.height() * scale)));
        if (part.isEmpty() || !QRect(QPoint(), pixels).contains(part))
            return {};
        screens.append({screen, picture, part, scale});
    }
    return screens;
}

// The compositor answers the overlay's window while the picture is decoded on
// another core; the overlay's first paint waits for whatever is left of it.
void PortalScreenshot::selectWhileDecoding(const QByteArray &file)
{
    const QSize pixels = pictureSize(file);
    if (pixels.isEmpty()) {
        end(Status::failed(tr("Das Bild des Desktop-Portals ist nicht lesbar oder zu groß")));
        return;
    }
    const double scale = pictureScale(pixels.width(), desktopWidth(), highestScreenScale());
    m_decoding.setFuture(QtConcurrent::run(decode, file));
    // Set on the one picture before any screen shares it: the screens' parts
    // then take it without a copy of the pixels.
    const QFuture<QImage> whole = m_decoding.future().then([scale](const Outcome<QImage> &picture) {
        QImage pixels = picture.isDone() ? picture.value() : QImage();
        pixels.setDevicePixelRatio(scale);
        return pixels;
    });
    QList<FrozenScreen> screens = screensOf(whole, pixels, scale);
    if (screens.isEmpty()) {
        // The picture and the screens Qt knows disagree: the whole picture on
        // one screen still lets the user choose from all of it.
        screens.append({QGuiApplication::primaryScreen(), whole, QRect(QPoint(), pixels), scale});
    }
    select(std::move(screens), scale);
}

void PortalScreenshot::decoded()
{
    if (!m_selection)
        return;
    const Outcome<QImage> picture = m_decoding.result();
    if (picture.isDone()) {
        emit pictureReceived(picture.value(), true);
        return;
    }
    endSelection();
    end(Status::failed(picture.reason()));
}

void PortalScreenshot::select(QList<FrozenScreen> screens, double scale)
{
    // The compositor tells no client where other windows are.
    m_selection = new ScreenSelection(std::move(screens), nullptr, ScreenSelection::Placement::fullScreen, &m_shelf);
    connect(m_selection, &ScreenSelection::shown, this, &PortalScreenshot::selectionShown);
    connect(m_selection, &ScreenSelection::selected, this, [this, scale](const QImage &picture) {
        endSelection();
        end(write(picture, scale));
    });
    connect(m_selection, &ScreenSelection::cancelled, this, [this] {
        endSelection();
        end(Status::cancelled());
    });
    connect(m_selection, &ScreenSelection::failed, this, [this](const QString &reason) {
        endSelection();
        end(Status::failed(reason));
    });
    m_selection->show();
}

// The selection goes once the event that ended it has been delivered.
void PortalScreenshot::endSelection()
{
    if (m_selection)
        m_selection->deleteLater();
    m_selection = nullptr;
}

Status PortalScreenshot::write(const QImage &picture, double scale) const
{
    const std::optional<QByteArray> png = PngWriter::encodeImage(picture, 72.0 * scale);
    if (!png)
        return Status::failed(tr("Für das Bildschirmfoto fehlt der Speicher"));
    return SafeFile::write(m_target, *png);
}

void PortalScreenshot::end(const Status &status)
{
    m_busy = false;
    if (status.isDone())
        emit captured();
    else if (status.isCancelled())
        emit cancelled();
    else
        emit failed(status.reason());
}
