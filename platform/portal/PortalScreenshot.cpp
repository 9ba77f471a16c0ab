#include "platform/portal/PortalScreenshot.h"

#include "core/ImageLoader.h"
#include "core/PngWriter.h"
#include "core/SafeFile.h"
#include "platform/SelectionOverlay.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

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

// The picture's size from its header alone; failed when it is unreadable or
// too large to decode.
Outcome<QSize> sizeOf(QImageReader &reader)
{
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > ImageLoader::maxPixels)
        return Outcome<QSize>::failed(tr("Das Bild des Desktop-Portals ist nicht lesbar oder zu groß"));
    return Outcome<QSize>::done(size);
}

Outcome<QSize> sizeOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return sizeOf(reader);
}

// Safe on any thread: it touches nothing but its own reader.
Outcome<QImage> decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const Outcome<QSize> size = sizeOf(reader);
    if (!size.isDone())
        return Outcome<QImage>::failed(size.reason());
    QImage picture = reader.read();
    if (picture.isNull())
        return Outcome<QImage>::failed(tr("Das Bild des Desktop-Portals ist nicht lesbar"));
    return Outcome<QImage>::done(std::move(picture));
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

} // namespace

PortalScreenshot::PortalScreenshot(const QDBusConnection &bus, QObject *parent)
    : ScreenCapture(parent), m_bus(bus), m_request(bus, what())
{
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
    const Outcome<QByteArray> png = takeFile(outcome.value());
    if (!png.isDone()) {
        end(Status::failed(png.reason()));
        return;
    }
    const bool wholeScreen = !interactive;
    if (wholeScreen && hasScreens()) {
        selectWhileDecoding(png.value());
        return;
    }
    // The portal's dialog has already chosen the region, or there is no
    // screen to choose on.
    Outcome<QImage> picture = decode(png.value());
    if (!picture.isDone()) {
        end(Status::failed(picture.reason()));
        return;
    }
    emit pictureReceived(picture.value(), wholeScreen);
    end(write(picture.value(), pictureScale(wholeScreen ? picture.value().width() : 0, desktopWidth(),
                                            highestScreenScale())));
}

Outcome<QByteArray> PortalScreenshot::takeFile(const QVariantMap &results)
{
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return Outcome<QByteArray>::failed(tr("Das Desktop-Portal hat kein Bild geliefert"));
    const QString portalFile = uri.toLocalFile();
    Outcome<QByteArray> bytes = SafeFile::read(portalFile, maxFileBytes);
    // Gone before anything else can fail: the portal wrote it for Pelkan only.
    if (QFile::exists(portalFile) && !QFile::remove(portalFile))
        qWarning("Die Datei des Desktop-Portals %s lässt sich nicht löschen", qPrintable(portalFile));
    if (bytes.isCancelled())
        return Outcome<QByteArray>::failed(tr("Die Datei des Desktop-Portals fehlt"));
    return bytes;
}

QList<FrozenScreen> PortalScreenshot::screensOf(const QImage &picture, double scale)
{
    QList<FrozenScreen> screens;
    const QList<QScreen *> all = QGuiApplication::screens();
    if (all.isEmpty())
        return screens;
    const QPoint origin = all.first()->virtualGeometry().topLeft();
    for (QScreen *screen : all) {
        const QRect logical = screen->geometry().translated(-origin);
        const QRect pixels(int(std::lround(logical.x() * scale)), int(std::lround(logical.y() * scale)),
                           int(std::lround(logical.width() * scale)), int(std::lround(logical.height() * scale)));
        if (pixels.isEmpty() || !picture.rect().contains(pixels))
            return {};
        QImage part = pixels == picture.rect() ? picture : picture.copy(pixels);
        part.setDevicePixelRatio(scale);
        screens.append({screen, std::move(part)});
    }
    return screens;
}

void PortalScreenshot::selectWhileDecoding(const QByteArray &png)
{
    const Outcome<QSize> size = sizeOf(png);
    if (!size.isDone()) {
        end(Status::failed(size.reason()));
        return;
    }
    const double scale = pictureScale(size.value().width(), desktopWidth(), highestScreenScale());
    m_delivered = false;
    m_decoding = QtConcurrent::run(decode, png);
    // The overlays are cut from a stand-in of the picture's size, never
    // painted: each overlay waits for the real picture before it paints.
    QImage standIn(size.value(), QImage::Format_RGB32);
    standIn.setDevicePixelRatio(scale);
    QList<FrozenScreen> screens = screensOf(standIn, scale);
    if (screens.isEmpty()) {
        // The picture and the screens Qt knows disagree: the whole picture on
        // one screen still lets the user choose from all of it.
        screens.append({QGuiApplication::primaryScreen(), std::move(standIn)});
    }
    // The compositor tells no client where other windows are.
    m_selection = new ScreenSelection(std::move(screens), nullptr, ScreenSelection::Placement::fullScreen);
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
    for (SelectionOverlay *overlay : m_selection->overlays())
        overlay->setPictureAwaiter([this, scale] { deliverPicture(scale); });
    m_decodingWatcher.disconnect(this);
    connect(&m_decodingWatcher, &QFutureWatcherBase::finished, this, [this, scale] { deliverPicture(scale); });
    m_decodingWatcher.setFuture(m_decoding);
    m_selection->show();
}

// Once per capture, when the decoding has finished or an overlay needs the
// picture first (it then waits for it).
void PortalScreenshot::deliverPicture(double scale)
{
    if (m_delivered || !m_selection)
        return;
    m_delivered = true;
    const QList<SelectionOverlay *> overlays = m_selection->overlays();
    Outcome<QImage> picture = m_decoding.result();
    QList<FrozenScreen> screens;
    if (picture.isDone()) {
        QImage whole = std::move(picture.value());
        whole.setDevicePixelRatio(scale);
        emit pictureReceived(whole, true);
        screens = screensOf(whole, scale);
        if (screens.isEmpty())
            screens.append({QGuiApplication::primaryScreen(), std::move(whole)});
    }
    if (screens.size() != overlays.size()) {
        // Nothing of the stand-in is ever shown: black until the overlays go.
        for (SelectionOverlay *overlay : overlays)
            overlay->setPicture(QImage());
        endSelection();
        end(Status::failed(picture.isDone() ? tr("Die Bildschirme haben sich während der Aufnahme geändert")
                                            : picture.reason()));
        return;
    }
    for (qsizetype i = 0; i < overlays.size(); ++i)
        overlays[i]->setPicture(std::move(screens[i].picture));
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
