#pragma once

// zlib's own inflate, to read back what Pelkan compressed independently of
// its encoder.

#include <QByteArray>

#include <zlib.h>

// The inflated bytes of one zlib stream (at most expected of them); empty when
// the stream is broken, ends early, or has bytes after its end.
inline QByteArray inflated(const QByteArray &stream, qsizetype expected)
{
    QByteArray out(expected + 1, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const bool whole = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
    out.truncate(qsizetype(z.total_out));
    inflateEnd(&z);
    return whole ? out : QByteArray();
}
