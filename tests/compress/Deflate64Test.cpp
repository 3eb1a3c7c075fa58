// The Deflate64 decoder: streams made by 7-Zip, the codes that differ from Deflate, hostile
// and truncated input, and random mutations of valid streams.
#include "compress/Deflate64.h"

#include "ZipFixture.h"

#include <zlib.h>

#include <QTemporaryDir>

#include <random>

using zipengine::TDeflate64Decoder;
using Result = TDeflate64Decoder::Result;

namespace {

// The outcome of one Decode call: the decoder's result and every byte the sink received, kept even
// on error so that two runs can be compared byte for byte.
struct Decoded {
    Result result = Result::Ok;
    QByteArray data;
};

// Decodes `stream`, handed over in pieces of `piece` bytes (0 = all at once).
Decoded Decode(const QByteArray& stream, std::size_t piece = 0) {
    // offset counts the bytes already handed to the decoder; the source lambda captures it by
    // reference and advances it on each call.
    std::size_t offset = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.constData());
    const auto size = static_cast<std::size_t>(stream.size());
    // Each call hands over the next piece from offset, or all that is left when piece is 0. Past
    // the end it keeps reporting success with a length of 0, which the truncated and no-input
    // cases expect the decoder to read as the end of input.
    const TDeflate64Decoder::Source source = [&](const unsigned char*& data, std::size_t& length) {
        length = piece == 0 ? size - offset : std::min(piece, size - offset);
        data = bytes + offset;
        offset += length;
        return true;
    };
    Decoded out;
    const TDeflate64Decoder::Sink sink = [&](const unsigned char* data, std::size_t length) {
        // Every chunk the decoder passes to its sink must fit in 64 KiB; the bound on taken in the
        // failing-sink test relies on the same limit.
        EXPECT_LE(length, std::size_t{1} << 16);
        out.data.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        return true;
    };
    // A fresh decoder per call, so no state carries over between the whole and the piecewise run
    // of the same stream.
    TDeflate64Decoder decoder;
    out.result = decoder.Decode(source, sink);
    return out;
}

// Writes Deflate bit streams: values least significant bit first, Huffman codes most
// significant bit first.
class BitWriter {
public:
    // Appends bits from the lowest up, each into the current byte at position fBits, opening a new
    // zero byte whenever the previous one is full; Put(5, 3) on a fresh writer gives the single
    // byte 0x05.
    void Put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (fBits == 0)
                fBytes.append('\0');
            if ((value >> i) & 1u)
                fBytes[fBytes.size() - 1] = static_cast<char>(fBytes.back() | (1 << fBits));
            fBits = (fBits + 1) % 8;
        }
    }
    // Huffman codes go out from their highest bit down, one bit at a time through Put.
    void PutCode(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            Put((code >> i) & 1u, 1);
    }
    // A symbol of the fixed literal/length code.
    void Fixed(int symbol) {
        // The four ranges of the fixed code: 0 to 143 as 8-bit codes from 0x30, 144 to 255 as
        // 9-bit codes from 0x190, 256 to 279 as 7-bit codes from 0, and 280 up as 8-bit codes from
        // 0xC0. For example 'a' (97) becomes 0x91 in 8 bits, and the end-of-block symbol 256
        // becomes seven zero bits.
        if (symbol < 144)
            PutCode(0x30 + symbol, 8);
        else if (symbol < 256)
            PutCode(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            PutCode(symbol - 256, 7);
        else
            PutCode(0xC0 + symbol - 280, 8);
    }
    // A whole stored block: final flag, block type 0, then LEN and its ones' complement NLEN as
    // little-endian 16-bit values, then the raw bytes; data must not exceed 65535 bytes, since LEN
    // has only 16 bits.
    void Stored(const QByteArray& data, bool final) {
        Put(final ? 1 : 0, 1);
        Put(0, 2);
        // Skips to the next byte boundary, where the lengths of a stored block must start: with
        // fBits at 0 the next Put opens a new byte and the rest of the header byte stays zero.
        fBits = 0;
        Put(static_cast<std::uint32_t>(data.size()), 16);
        Put(~static_cast<std::uint32_t>(data.size()) & 0xFFFFu, 16);
        fBytes += data;
    }
    QByteArray Bytes() const { return fBytes; }

private:
    QByteArray fBytes;
    int fBits = 0;
};

// Deterministic filler: i * 7 alone would repeat every 256 bytes, and the i / 251 term shifts it;
// bytes 0 to 2 are 0, 7 and 14.
QByteArray Pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Data whose repeats lie 48 KiB apart, so that an encoder needs the distance codes that only
// Deflate64 has, and long runs.
QByteArray FarRepeats() {
    // A fixed seed keeps the data, and so the archive and its stream, the same on every run.
    std::mt19937 random(7);
    std::vector<QByteArray> chunks;
    for (int c = 0; c < 9; ++c) {
        QByteArray chunk;
        for (int i = 0; i < 16 * 1024; ++i)
            chunk.append(static_cast<char>(random() & 0xFF));
        chunks.push_back(chunk);
    }
    QByteArray data;
    // Each chunk appears twice, on its own and again after the next chunk. Chunk 0 returns 37768
    // bytes later; every later chunk returns 49152 bytes later, plus the run written in between
    // for chunks 3 and 6 (5300 and 5600 bytes). All these distances lie beyond 32 KiB but within
    // 64 KiB.
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        data += chunks[c];
        if (c > 0)
            data += chunks[c - 1];
        if (c % 3 == 0)
            data += QByteArray(5000 + static_cast<int>(c) * 100, static_cast<char>('a' + c));
    }
    return data;
}

// The raw Deflate64 stream of `data`, as 7-Zip writes it into a zip entry.
QByteArray SevenZipDeflate64(const QByteArray& data) {
    // The temporary folder and everything in it vanish when dir goes out of scope, after the
    // stream has been read back.
    QTemporaryDir dir;
    QFile input(dir.filePath(QStringLiteral("data.bin")));
    // An empty result on a failed write; every caller asserts that the stream is not empty before
    // using it.
    if (!input.open(QIODevice::WriteOnly) || input.write(data) != data.size())
        return {};
    input.close();
    const ToolRun made = RunTool(
        QStringLiteral("7z"), {"a", "-tzip", "-mm=Deflate64", "-mx=9", "made.zip", "data.bin"}, dir.path());
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
    // Finds the first entry's local header, skips its 30 fixed bytes plus the name and extra-field
    // lengths stored at offsets 26 to 29, and prints exactly the compressed bytes; the assert
    // checks that 7z really used method 9.
    static const char* script = R"(
import struct, sys, zipfile
info = zipfile.ZipFile(sys.argv[1]).infolist()[0]
assert info.compress_type == 9
with open(sys.argv[1], 'rb') as f:
    f.seek(info.header_offset)
    header = f.read(30)
    f.seek(info.header_offset + 30 + sum(struct.unpack('<HH', header[26:30])))
    sys.stdout.buffer.write(f.read(info.compress_size))
)";
    QProcess python;
    python.start(kPython, {"-c", script, dir.filePath(QStringLiteral("made.zip"))});
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

// What zlib makes of the same stream, to show that it is no plain Deflate.
bool ZlibInflates(const QByteArray& stream, const QByteArray& expected) {
    z_stream z{};
    // Negative window bits select raw Deflate with no zlib header or checksum, matching the bare
    // stream taken from the zip entry.
    inflateInit2(&z, -MAX_WBITS);
    // One byte more room than expected, so output beyond the expected data shows up as a size
    // mismatch instead of being cut off.
    QByteArray out(expected.size() + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.truncate(static_cast<qsizetype>(z.total_out));
    inflateEnd(&z);
    return rc == Z_STREAM_END && out == expected;
}

class Deflate64Test : public ::testing::Test {
protected:
    // The 7z and Python runs happen once for the whole suite; every test shares the data and its
    // stream through these static pointers.
    static void SetUpTestSuite() {
        data = new QByteArray(FarRepeats());
        stream = new QByteArray(SevenZipDeflate64(*data));
    }
    static void TearDownTestSuite() {
        delete data;
        delete stream;
    }
    static QByteArray* data;
    static QByteArray* stream;
};

QByteArray* Deflate64Test::data = nullptr;
QByteArray* Deflate64Test::stream = nullptr;

TEST_F(Deflate64Test, DecodesWhatSevenZipWritesInAnyPieces) {
    ASSERT_FALSE(stream->isEmpty());
    // If zlib could inflate the stream to the right data, the fixture would never reach the codes
    // that only Deflate64 has.
    EXPECT_FALSE(ZlibInflates(*stream, *data)) << "the fixture does not use what Deflate64 adds";
    // Whole, byte by byte, in 7-byte and in 4096-byte pieces, so refills land at every kind of bit
    // position inside codes and extra bits.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        const Decoded out = Decode(*stream, piece);
        EXPECT_EQ(out.result, Result::Ok);
        EXPECT_TRUE(out.data == *data) << "decoded " << out.data.size() << " of " << data->size() << " bytes";
    }
}

TEST_F(Deflate64Test, HandMadeStreams) {
    struct Case {
        const char* name;
        QByteArray stream;
        Result result;
        QByteArray data;
    };
    std::vector<Case> cases;
    {
        BitWriter w;
        w.Stored("hello", true);
        cases.push_back({"stored block", w.Bytes(), Result::Ok, "hello"});
    }
    {
        // Length code 285 is 3 plus 16 extra bits (Deflate's 258 would be wrong).
        BitWriter w;
        // Final bit 1 and block type 1, the fixed Huffman code; the other fixed-code cases start
        // the same way.
        w.Put(1, 1);
        w.Put(1, 2);
        w.Fixed('a');
        w.Fixed(285);
        w.Put(1000, 16);
        w.PutCode(0, 5); // distance 1
        w.Fixed(256);
        // One literal 'a' plus a copy of 3 + 1000 = 1003 bytes at distance 1 gives 1004 times 'a'.
        cases.push_back({"length code 285", w.Bytes(), Result::Ok, QByteArray(1004, 'a')});
    }
    {
        // Distance codes 30 and 31, up to the full 64 KiB window.
        const QByteArray head = Pattern(65535) + Pattern(200).mid(100);
        BitWriter w;
        // A stored block holds at most 65535 bytes, so the 65635 bytes of history take two blocks;
        // after them the window is full enough for a distance of 65536.
        w.Stored(head.left(65535), false);
        w.Stored(head.mid(65535), false);
        w.Put(1, 1);
        w.Put(1, 2);
        w.Fixed(258); // length 4
        w.PutCode(31, 5);
        w.Put(16383, 14); // 49153 + 16383 = 65536
        w.Fixed(257);     // length 3
        w.PutCode(30, 5);
        w.Put(5, 14); // 32769 + 5
        w.Fixed(256);
        QByteArray expected = head;
        // Builds the expected output one byte at a time from distance bytes back, the way a
        // decoder copies.
        for (const auto& [length, distance] : {std::pair{4, 65536}, std::pair{3, 32774}}) {
            for (int i = 0; i < length; ++i)
                expected.append(expected.at(expected.size() - distance));
        }
        cases.push_back({"distance codes 30 and 31", w.Bytes(), Result::Ok, expected});
    }
    {
        BitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        w.Fixed('a');
        w.Fixed(257);
        w.PutCode(1, 5); // distance 2, but only 1 byte exists
        w.Fixed(256);
        cases.push_back({"distance before the start", w.Bytes(), Result::DataError, {}});
    }
    {
        BitWriter w;
        w.Put(1, 1);
        // Block type 3 is reserved and must be refused.
        w.Put(3, 2);
        cases.push_back({"block type 3", w.Bytes(), Result::DataError, {}});
    }
    {
        // The block's bytes: the 3 header bits padded into byte 0, LEN 3 in bytes 1 and 2, NLEN
        // 0xFFFC in bytes 3 and 4; zeroing byte 3 turns NLEN into 0xFF00.
        QByteArray bytes = [] {
            BitWriter w;
            w.Stored("abc", true);
            return w.Bytes();
        }();
        bytes[3] = 0; // the complement no longer matches the length
        cases.push_back({"stored length and complement differ", bytes, Result::DataError, {}});
    }
    {
        BitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        // Symbols 286 and 287 have fixed codes but no meaning, so decoding one is a data error.
        w.Fixed(286);
        cases.push_back({"fixed code 286", w.Bytes(), Result::DataError, {}});
    }
    {
        BitWriter w;
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(29, 5); // 286 literal/length codes
        w.Put(31, 5); // 32 distance codes
        // HCLEN 15 means all 19 code-length codes follow, each with a 3-bit length.
        w.Put(15, 4);
        for (int i = 0; i < 19; ++i)
            w.Put(1, 3); // 19 codes of length 1: over-subscribed
        cases.push_back({"over-subscribed code lengths", w.Bytes(), Result::DataError, {}});
    }
    {
        BitWriter w;
        // A non-final stored block that ends cleanly still leaves the stream unfinished.
        w.Stored("abc", false);
        cases.push_back({"input ends before the final block", w.Bytes(), Result::Truncated, {}});
    }
    {
        BitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        w.Fixed('a');
        // Header and literal take 11 bits; the five zero bits left in the last byte are fewer than
        // the seven of the end-of-block code.
        cases.push_back({"input ends inside a block", w.Bytes(), Result::Truncated, {}});
    }
    // An empty stream counts as truncated, not as an empty success.
    cases.push_back({"no input", QByteArray(), Result::Truncated, {}});

    for (const Case& c : cases) {
        // Every case runs whole and byte by byte; the result must not depend on how the input is
        // split.
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + (piece ? ", byte by byte" : ""));
            const Decoded out = Decode(c.stream, piece);
            EXPECT_EQ(out.result, c.result);
            if (c.result == Result::Ok) {
                EXPECT_TRUE(out.data == c.data) << out.data.size() << " bytes";
            }
        }
    }
}

TEST_F(Deflate64Test, FailingSourceOrSinkStopsTheDecoder) {
    ASSERT_FALSE(stream->isEmpty());
    std::size_t calls = 0;
    // Hands over the first two 100-byte pieces of the stream and then fails, so the decoder meets
    // a source failure before the stream ends.
    const TDeflate64Decoder::Source failingSource = [&](const unsigned char*& data, std::size_t& length) {
        if (++calls > 2)
            return false;
        data = reinterpret_cast<const unsigned char*>(stream->constData()) + (calls - 1) * 100;
        length = 100;
        return true;
    };
    const TDeflate64Decoder::Sink sink = [](const unsigned char*, std::size_t) { return true; };
    EXPECT_EQ(TDeflate64Decoder().Decode(failingSource, sink), Result::SourceError);

    std::size_t offset = 0;
    // The whole stream in one piece, so that only the sink can stop decoding.
    const TDeflate64Decoder::Source source = [&](const unsigned char*& data, std::size_t& length) {
        data = reinterpret_cast<const unsigned char*>(stream->constData()) + offset;
        length = static_cast<std::size_t>(stream->size()) - offset;
        offset += length;
        return true;
    };
    std::size_t taken = 0;
    // Accepts output until 100000 bytes have arrived, then refuses; taken also counts the chunk
    // that was refused.
    const TDeflate64Decoder::Sink refusingSink = [&](const unsigned char*, std::size_t length) {
        taken += length;
        return taken < 100000;
    };
    EXPECT_EQ(TDeflate64Decoder().Decode(source, refusingSink), Result::SinkError);
    // No chunk may follow a refusal: the refused one adds at most 64 KiB to a total that was below
    // 100000.
    EXPECT_LT(taken, 100000u + 65536u);
}

// Mutated streams (flipped bits, changed bytes, cut or doubled pieces): each ends with the same
// result and the same data whether it comes whole or in random pieces, so no refill at any bit
// position changes what is decoded. Under the address and undefined-behaviour sanitizers this
// also shows any read or write out of bounds.
TEST_F(Deflate64Test, MutatedStreamsDecodeAlikeInAnyPieces) {
    // About 40 KiB keeps the runs fast: a random block, text, and the block again 36 KiB back.
    std::mt19937 blockRandom(11);
    QByteArray block;
    for (int i = 0; i < 4096; ++i)
        block.append(static_cast<char>(blockRandom() & 0xFF));
    QByteArray text;
    for (int line = 0; text.size() < 32 * 1024; ++line)
        text += "Zeile " + QByteArray::number(line * 7919 % 10007) + ";Betrag;" + QByteArray::number(line) +
                "\r\n";
    const QByteArray plain = block + text.left(32 * 1024) + block + QByteArray(300, 'x');
    const QByteArray original = SevenZipDeflate64(plain);
    ASSERT_FALSE(original.isEmpty());
    ASSERT_FALSE(ZlibInflates(original, plain)) << "the fixture does not use what Deflate64 adds";
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        for (int round = 0; round < 750; ++round) {
            QByteArray mutated = original;
            const int edits = 1 + static_cast<int>(random() % 4);
            // A truncation to 0 empties the stream, and the remaining edits are skipped because no
            // position could be drawn.
            for (int e = 0; e < edits && !mutated.isEmpty(); ++e) {
                const auto at = static_cast<qsizetype>(random() % static_cast<unsigned>(mutated.size()));
                switch (random() % 4) {
                case 0:
                    mutated[at] = static_cast<char>(mutated.at(at) ^ (1 << (random() % 8)));
                    break;
                case 1:
                    mutated[at] = static_cast<char>(random() & 0xFF);
                    break;
                case 2:
                    mutated.truncate(at);
                    break;
                default:
                    // Duplicates up to 63 bytes at the position; a draw of 0 inserts nothing.
                    mutated.insert(at, mutated.mid(at, static_cast<qsizetype>(random() % 64)));
                    break;
                }
            }
            const Decoded whole = Decode(mutated);
            // Piece sizes of 1 to 300 bytes come from the same generator, so each round of a seed
            // is repeatable.
            const Decoded pieces = Decode(mutated, 1 + random() % 300);
            // Only the two runs are compared with each other: a mutated stream may fail or decode
            // to anything, as long as splitting changes nothing. The first difference stops the
            // test, and its seed and round reproduce it.
            ASSERT_EQ(whole.result, pieces.result) << "seed " << seed << " round " << round;
            ASSERT_TRUE(whole.data == pieces.data) << "seed " << seed << " round " << round;
        }
    }
}

} // namespace
