#include "core/ParallelDeflate.h"

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <thread>

namespace ParallelDeflate {

namespace {

struct Compressed {
    QByteArray bytes;
    uLong adler = 1;
    bool ok = false;
};

// Turns a complete raw deflate stream into a part of a longer one: clears the
// final bit of its last block and ends it with an empty stored block on a
// byte boundary. zlib's inflate stops at every block boundary (Z_BLOCK) and
// tells how many bits of the last byte it took are unused; the next block's
// header starts at the first of them.
bool endWithoutFinalBlock(QByteArray &piece)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(piece.data());
    stream.avail_in = uInt(piece.size());
    const auto discard = std::make_unique<Bytef[]>(size_t(1) << 16);
    qsizetype headerByte = 0;  // where the last block's header begins
    int headerMask = 1;
    int unusedBits = -1;  // of the byte where the last block ends
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = discard.get();
        stream.avail_out = uInt(1) << 16;
        result = inflate(&stream, Z_BLOCK);
        if (result != Z_OK || !(stream.data_type & 128))
            continue;
        // At a block boundary: after the last block (64) the bits left in
        // the byte are padding; otherwise the next block's header begins.
        const int unused = stream.data_type & 7;
        if (stream.data_type & 64) {
            unusedBits = unused;
        } else {
            const qsizetype next = reinterpret_cast<const char *>(stream.next_in) - piece.constData();
            headerByte = unused ? next - 1 : next;
            headerMask = unused ? 0x100 >> unused : 1;
        }
    }
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole || unusedBits < 0 || piece.isEmpty())
        return false;

    char *bytes = piece.data();
    bytes[headerByte] = char(uint8_t(bytes[headerByte]) & ~headerMask);
    bytes[piece.size() - 1] = char(uint8_t(bytes[piece.size() - 1]) & (0xff >> unusedBits));
    // The stored block's three header bits (all zero) go into the unused bits,
    // spilling into a zero byte when fewer than three are left; then its
    // length 0 and the length's complement.
    if (unusedBits < 3)
        piece.append('\0');
    piece.append("\x00\x00\xff\xff", 4);
    return true;
}

Compressed compressPiece(const uint8_t *input, const Piece &piece, bool last)
{
    Compressed result;
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(piece.level);
    if (!compressor)
        return result;
    const size_t bound = libdeflate_deflate_compress_bound(compressor, piece.bytes);
    result.bytes = QByteArray(qsizetype(bound), Qt::Uninitialized);
    const size_t written = libdeflate_deflate_compress(compressor, input, piece.bytes, result.bytes.data(), bound);
    libdeflate_free_compressor(compressor);
    if (written == 0)
        return result;
    result.bytes.truncate(qsizetype(written));
    result.adler = libdeflate_adler32(1, input, piece.bytes);
    result.ok = last || endWithoutFinalBlock(result.bytes);
    return result;
}

} // namespace

std::optional<Stream> compress(const uint8_t *input, const std::vector<Piece> &pieces)
{
    if (pieces.empty())
        return std::nullopt;
    std::vector<Compressed> compressed(pieces.size());
    std::vector<std::thread> helpers;
    size_t offset = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const uint8_t *start = input + offset;
        offset += pieces[i].bytes;
        if (i + 1 == pieces.size())
            compressed[i] = compressPiece(start, pieces[i], true);
        else
            helpers.emplace_back([&compressed, &pieces, start, i] { compressed[i] = compressPiece(start, pieces[i], false); });
    }
    for (std::thread &helper : helpers)
        helper.join();

    Stream stream;
    for (size_t i = 0; i < compressed.size(); ++i) {
        if (!compressed[i].ok)
            return std::nullopt;
        stream.adler32 = i == 0 ? uint32_t(compressed[i].adler)
                                : uint32_t(adler32_combine(stream.adler32, compressed[i].adler, z_off_t(pieces[i].bytes)));
        stream.pieces.push_back(std::move(compressed[i].bytes));
    }
    return stream;
}

void append(QByteArray &out, Stream &&stream)
{
    qsizetype total = 0;
    for (const QByteArray &piece : stream.pieces)
        total += piece.size();
    out.reserve(out.size() + 2 + total + 4);
    out.append("\x78\xda", 2);  // deflate, 32 KiB window, strong compression
    for (QByteArray &piece : stream.pieces) {
        out.append(piece);
        piece = QByteArray();
    }
    uchar check[4];
    qToBigEndian<quint32>(stream.adler32, check);
    out.append(reinterpret_cast<const char *>(check), 4);
}

} // namespace ParallelDeflate
