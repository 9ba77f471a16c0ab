#include "platform/portal/PortalScreenshot.h"

#include "core/ImageLoader.h"
#include "core/PngWriter.h"
#include "core/SafeFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QTimer>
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

Outcome<QImage> decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > ImageLoader::maxPixels)
        return Outcome<QImage>::failed(tr("Das Bild des Desktop-Portals ist nicht lesbar oder zu groß"));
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

ScreenCapture::Access PortalScreenshot::access() const
{
    // Nothing to ask for beforehand: where the portal exists, the desktop asks
    // the user itself when a screenshot is requested.
    return PortalRequest::isOffered(m_bus, QString::fromLatin1(screenshotInterface)) ? Access::granted
                                                                                      : Access::unsupported;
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
    if (outcome.isDone()) {
        end(takePicture(outcome.value(), !interactive));
    } else if (outcome.isCancelled()) {
        end(Status::cancelled());
    } else if (!interactive && m_request.wasRefused()) {
        // Some portals take no screenshot without showing their dialog.
        ask(true);
    } else {
        end(Status::failed(outcome.reason()));
    }
}

Status PortalScreenshot::takePicture(const QVariantMap &results, bool wholeScreen)
{
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return Status::failed(tr("Das Desktop-Portal hat kein Bild geliefert"));
    const QString portalFile = uri.toLocalFile();
    const Outcome<QByteArray> bytes = SafeFile::read(portalFile, maxFileBytes);
    // Gone before anything else can fail: the portal wrote it for Pelkan only.
    if (QFile::exists(portalFile) && !QFile::remove(portalFile))
        qWarning("Die Datei des Desktop-Portals %s lässt sich nicht löschen", qPrintable(portalFile));
    if (bytes.isCancelled())
        return Status::failed(tr("Die Datei des Desktop-Portals fehlt"));
    if (bytes.isFailed())
        return Status::failed(bytes.reason());
    const Outcome<QImage> picture = decode(bytes.value());
    if (!picture.isDone())
        return Status::failed(picture.reason());

    emit pictureReceived(picture.value(), wholeScreen);
    const double scale = pictureScale(wholeScreen ? picture.value().width() : 0, desktopWidth(), highestScreenScale());
    const std::optional<QByteArray> png = PngWriter::encodeImage(picture.value(), 72.0 * scale);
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
