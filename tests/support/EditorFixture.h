#pragma once

// A real editor on the offscreen platform, opened from a PNG file written for
// the test, with a record of every call of its finish callback.

#include "core/ImageLoader.h"
#include "editor/EditorController.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

// What the editor handed to its owner, call by call.
struct FinishRecord {
    QList<Outcome<QByteArray>> calls;
    QList<bool> windowVisibleAtCall;
    QPointer<QWidget> window;
};

// A picture of pointSize points at pixelsPerPoint, saved as PNG with that
// resolution stated, so that the loader reads back the same point size.
inline QString writePicture(const QTemporaryDir &dir, QSize pointSize, int pixelsPerPoint = 1,
                            const QString &name = QStringLiteral("picture.png"))
{
    QImage image(pointSize * pixelsPerPoint, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), image.size() / 2), QColor(30, 90, 160));
    painter.end();
    const int dotsPerMeter = qRound(72.0 * pixelsPerPoint / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    const QString path = dir.filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

class EditorFixture
{
public:
    // Opens an editor on a picture of pointSize points; null on any failure.
    bool open(QSize pointSize = QSize(400, 300), int pixelsPerPoint = 1)
    {
        if (!m_settings.renew())
            return false;
        const QString path = writePicture(m_dir, pointSize, pixelsPerPoint);
        editor = EditorController::open(path, recorder());
        return opened();
    }

    // Opens an editor on a picture already in memory, taken as it is.
    bool open(LoadedImage loaded)
    {
        if (!m_settings.renew())
            return false;
        editor = EditorController::open(std::move(loaded), recorder());
        return opened();
    }

    // Opens, shows and activates the window with the focus on the canvas.
    bool openShown(QSize pointSize = QSize(400, 300), int pixelsPerPoint = 1)
    {
        if (!open(pointSize, pixelsPerPoint))
            return false;
        editor->window()->show();
        editor->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(editor->window()))
            return false;
        return true;
    }

    const QList<Outcome<QByteArray>> &calls() const { return m_record->calls; }
    const QList<bool> &windowVisibleAtCall() const { return m_record->windowVisibleAtCall; }

    template<typename T> T *find(const QString &name) const
    {
        return editor->window()->findChild<T *>(name);
    }

    std::unique_ptr<EditorController> editor;

private:
    EditorController::FinishCallback recorder() const
    {
        return [record = m_record](Outcome<QByteArray> outcome) {
            record->calls.append(std::move(outcome));
            record->windowVisibleAtCall.append(record->window && record->window->isVisible());
        };
    }
    bool opened()
    {
        if (!editor)
            return false;
        m_record->window = editor->window();
        return true;
    }

    FreshSettings m_settings;
    QTemporaryDir m_dir;
    std::shared_ptr<FinishRecord> m_record = std::make_shared<FinishRecord>();
};
