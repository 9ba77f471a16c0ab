#pragma once

// Small helpers shared by the test programs.

#include "core/SettingsStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

// Gives every test function settings of its own: renew() points the store at a
// new, empty file in a private folder, so no test sees another's settings or
// the user's.
class FreshSettings
{
public:
    bool renew()
    {
        if (!m_dir.isValid())
            return false;
        SettingsStore::useSharedFile(m_dir.filePath(QStringLiteral("settings-%1.json").arg(++m_count)));
        return true;
    }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// Colours equal up to antialiasing and rounding.
inline bool colorsNear(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Empty when both pictures have the same pixels, else where they differ first.
inline QString pixelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 and %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
    return QString();
}

// The bytes of a file of the image in the given format; a test that cannot
// make its picture stops at once.
inline QByteArray encodedImage(const QImage &image, const QByteArray &format = "png")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot encode test picture: %s", qPrintable(writer.errorString()));
    return bytes;
}
