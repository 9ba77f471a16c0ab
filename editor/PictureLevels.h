#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

// What the picture is scaled from for one frame: the picture itself or a
// copy of it halved one or more times, and the part of that image which
// stands for the whole picture.
struct PictureLevel {
    QImage image;
    QRectF source;

    // Whether the image is the whole picture, opaque, at exactly this many
    // pixels: to be copied rather than scaled.
    bool isWholeAt(QSize pixels) const
    {
        return image.format() == QImage::Format_RGB32 && image.size() == pixels && source == QRectF(image.rect());
    }
};

// The picture and copies of it halved in each direction, each made when a
// frame first needs it. A picture shown at half its size or less is scaled
// from the smallest copy still at least as large as what is shown: Qt's smooth
// scaling looks at the four nearest pixels of each pixel drawn, so from the
// whole picture it would read nearly every row for each frame and drop
// detail unevenly, where the copy averages every pixel once.
class PictureLevels
{
public:
    explicit PictureLevels(QImage picture);

    const QImage &picture() const { return m_levels.first(); }
    // The level to draw from where one picture pixel covers this many device
    // pixels. Halves only 32-bit pictures (as the editor opens them), and
    // never below one pixel.
    PictureLevel level(double devicePixelsPerPixel);
    // The whole picture scaled down to exactly this many pixels by averaging
    // (clear parts over white), made once and kept while that size is asked
    // for: where all of a view shows the picture smaller than it is, every
    // frame draws it whole at one size, and then copies it instead. A larger
    // size, or one there is no memory for, gives the level for that scale.
    PictureLevel fitted(QSize pixels);
    // Gives back the halved and fitted copies; a later frame makes them again.
    void release();
    // How often the picture is halved for that scale, the first copy being
    // made from the picture and each further one from the one before.
    static int halvingsFor(double devicePixelsPerPixel);

    // The picture averaged over blocks of 2 × 2 pixels, a last odd row or
    // column with itself; RGB32 or premultiplied ARGB32 alone.
    static QImage halved(const QImage &image);

private:
    QList<QImage> m_levels;  // [0] the picture, [k] halved k times
    QImage m_fitted;
};
