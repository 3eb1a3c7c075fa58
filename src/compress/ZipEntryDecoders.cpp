/*
 * Decodes the data of one ZIP entry according to its compression method, pulling compressed pieces
 * from an EntrySource and handing decompressed bytes to an EntrySink. MakeEntryDecoder picks a
 * TEntryDecoder subclass; except for stored and Deflate64 entries, each one wraps a compression
 * library in RunLoop, which feeds whatever input is buffered into one library call and passes the
 * output at once to the sink. Those decoders write into a caller-owned buffer held by reference,
 * so that buffer must outlive the decoder. A source call returns false on a read error and an
 * empty piece at the end of the entry. CanDecodeMethod accepts exactly the methods the factory
 * builds, and MethodText labels a method for messages.
 */
#include "compress/ZipEntryDecoders.h"

#include "compress/Deflate64.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#ifdef DOZIZID_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <climits>

namespace zipengine {

namespace {

// The piece of input not yet handed to a library.
struct Input {
    // Held by reference: an Input must not outlive the EntrySource it reads from.
    const EntrySource& source;
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    // Set once the source hands back an empty piece; after that Fill never calls the source again.
    bool ended = false;

    // Pulls the next piece when the current one is used up; false on a read error.
    bool Fill() {
        // The source is asked for more only when the current piece is used up, so no piece is
        // dropped half-read.
        if (length > 0 || ended)
            return true;
        if (!source(data, length))
            return false;
        if (length == 0)
            ended = true;
        return true;
    }
    void Consume(std::size_t n) {
        data += n;
        length -= n;
    }
    // Fills `out` with exactly n bytes; false when the input ends first.
    bool Take(unsigned char* out, std::size_t n) {
        while (n > 0) {
            // Fill succeeding with nothing buffered means the source has ended, so the entry is
            // shorter than n.
            if (!Fill() || length == 0)
                return false;
            const std::size_t part = std::min(n, length);
            std::copy(data, data + part, out);
            Consume(part);
            out += part;
            n -= part;
        }
        return true;
    }
};

// The zlib and bzip2 stream fields take unsigned counts; a larger piece is offered in parts of at
// most UINT_MAX, and the loop returns for the rest.
unsigned Clamp(std::size_t n) {
    return static_cast<unsigned>(std::min<std::size_t>(n, UINT_MAX));
}

// The libraries below run the same loop: feed what input there is, take what output there is,
// stop at the end of the stream. Input that ran out while the stream wants more, with nothing
// produced, is a truncated entry.
struct Step {
    // Byte counts measured against what one step was offered; error and finished come from the
    // library's return code.
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool error = false;
    bool finished = false;
};

// Each turn refills the input only when the previous piece is used up, offers the whole of `out`
// and passes what was produced to the sink right away, so `out` is reused every turn; `out` must
// not be empty. It fails on a read error, a library error or a sink that refuses bytes.
template <typename StepFunction>
bool RunLoop(const EntrySource& source, const EntrySink& sink, std::vector<unsigned char>& out,
             StepFunction step) {
    Input in{source};
    for (;;) {
        if (!in.Fill())
            return false;
        const Step s = step(in.data, in.length, in.ended, out.data(), out.size());
        in.Consume(s.consumed);
        if (s.error || (s.produced > 0 && !sink(out.data(), s.produced)))
            return false;
        if (s.finished)
            return true;
        // The source has ended, no input is left and the library neither took nor gave a byte: the
        // stream stops before its end, which counts as a truncated entry rather than an endless
        // loop.
        if (in.ended && in.length == 0 && s.produced == 0 && s.consumed == 0)
            return false;
    }
}

class TStoredDecoder final : public TEntryDecoder {
public:
    // Pieces go to the sink unchanged and an empty piece ends the entry; nothing here checks their
    // total against the entry's size.
    bool Decode(const EntrySource& source, const EntrySink& sink) override {
        for (;;) {
            const unsigned char* data = nullptr;
            std::size_t length = 0;
            if (!source(data, length))
                return false;
            if (length == 0)
                return true;
            if (!sink(data, length))
                return false;
        }
    }
};

class TDeflateDecoder final : public TEntryDecoder {
public:
    explicit TDeflateDecoder(std::vector<unsigned char>& buffer) : fOut(buffer) {}
    bool Decode(const EntrySource& source, const EntrySink& sink) override {
        z_stream stream{};
        // Negative window bits select raw Deflate with no zlib header or checksum, as ZIP stores
        // it, with the full 32 KiB window.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        const bool ok = RunLoop(source, sink, fOut,
                                [&](const unsigned char* in, std::size_t inLength, bool, unsigned char* out,
                                    std::size_t outLength) {
                                    stream.next_in = const_cast<Bytef*>(in);
                                    stream.avail_in = Clamp(inLength);
                                    stream.next_out = out;
                                    stream.avail_out = Clamp(outLength);
                                    // The counts actually offered after clamping, so consumed and
                                    // produced are differences against them.
                                    const uInt fedIn = stream.avail_in;
                                    const uInt fedOut = stream.avail_out;
                                    const int rc = inflate(&stream, Z_NO_FLUSH);
                                    Step s;
                                    s.consumed = fedIn - stream.avail_in;
                                    s.produced = fedOut - stream.avail_out;
                                    s.finished = rc == Z_STREAM_END;
                                    // Any other code fails the entry, including Z_NEED_DICT and
                                    // Z_DATA_ERROR on corrupt data.
                                    s.error = rc != Z_OK && rc != Z_STREAM_END;
                                    return s;
                                });
        // Runs on success and on failure, so zlib's state is freed on every path after a
        // successful init.
        inflateEnd(&stream);
        return ok;
    }

private:
    std::vector<unsigned char>& fOut;
};

class TDeflate64EntryDecoder final : public TEntryDecoder {
public:
    bool Decode(const EntrySource& source, const EntrySink& sink) override {
        TDeflate64Decoder decoder;
        // Any result other than Ok fails the entry.
        return decoder.Decode(source, sink) == TDeflate64Decoder::Result::Ok;
    }
};

class TBzip2Decoder final : public TEntryDecoder {
public:
    explicit TBzip2Decoder(std::vector<unsigned char>& buffer) : fOut(buffer) {}
    bool Decode(const EntrySource& source, const EntrySink& sink) override {
        bz_stream stream{};
        // Verbosity 0 and small 0, the library's quiet, normal-memory mode.
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            return false;
        const bool ok = RunLoop(source, sink, fOut,
                                [&](const unsigned char* in, std::size_t inLength, bool, unsigned char* out,
                                    std::size_t outLength) {
                                    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
                                    stream.avail_in = Clamp(inLength);
                                    stream.next_out = reinterpret_cast<char*>(out);
                                    stream.avail_out = Clamp(outLength);
                                    const unsigned fedIn = stream.avail_in;
                                    const unsigned fedOut = stream.avail_out;
                                    const int rc = BZ2_bzDecompress(&stream);
                                    Step s;
                                    s.consumed = fedIn - stream.avail_in;
                                    s.produced = fedOut - stream.avail_out;
                                    // Decoding stops at the first BZ_STREAM_END; bytes after it in
                                    // the entry are neither consumed nor checked.
                                    s.finished = rc == BZ_STREAM_END;
                                    s.error = rc != BZ_OK && rc != BZ_STREAM_END;
                                    return s;
                                });
        BZ2_bzDecompressEnd(&stream);
        return ok;
    }

private:
    std::vector<unsigned char>& fOut;
};

// One liblzma stream through the shared loop.
bool RunLzma(lzma_stream& stream, Input& header, const EntrySink& sink, std::vector<unsigned char>& buffer) {
    // Bytes already taken from the source for the header are followed by the rest of it.
    const EntrySource rest = [&header](const unsigned char*& data, std::size_t& length) {
        // Hands over whatever of `header` is left, which at first holds the bytes after the 9-byte
        // LZMA header, then the source's next pieces.
        if (!header.Fill())
            return false;
        data = header.data;
        length = header.length;
        // Marking the whole piece as used makes the next call go back to the source.
        header.Consume(header.length);
        return true;
    };
    const bool ok = RunLoop(rest, sink, buffer,
                            [&](const unsigned char* in, std::size_t inLength, bool ended, unsigned char* out,
                                std::size_t outLength) {
                                stream.next_in = in;
                                stream.avail_in = inLength;
                                stream.next_out = out;
                                stream.avail_out = outLength;
                                // LZMA_FINISH once the source has ended lets liblzma report a
                                // stream that stops short as an error instead of waiting for more.
                                const lzma_ret rc = lzma_code(&stream, ended ? LZMA_FINISH : LZMA_RUN);
                                Step s;
                                s.consumed = inLength - stream.avail_in;
                                s.produced = outLength - stream.avail_out;
                                s.finished = rc == LZMA_STREAM_END;
                                s.error = rc != LZMA_OK && rc != LZMA_STREAM_END;
                                return s;
                            });
    // RunLzma frees the stream on every path, which both callers rely on.
    lzma_end(&stream);
    return ok;
}

// Zip's LZMA: version (2 bytes), size of the properties (2 bytes), the five properties of an
// LZMA1 stream (lc/lp/pb and the dictionary size), then the raw stream, with or without an end
// marker after the entry's size.
class TLzmaDecoder final : public TEntryDecoder {
public:
    TLzmaDecoder(std::uint64_t size, std::vector<unsigned char>& buffer) : fSize(size), fOut(buffer) {}
    bool Decode(const EntrySource& source, const EntrySink& sink) override {
        Input in{source};
        unsigned char header[9];
        // header[2..3] is the properties size, which must be 5; header[4] packs (pb*5+lp)*9+lc, so
        // 225 or more is invalid. Example: 93 gives lc 3, lp 0, pb 2.
        if (!in.Take(header, 9) || header[2] != 5 || header[3] != 0 || header[4] >= 9 * 5 * 5)
            return false;
        lzma_options_lzma options{};
        options.lc = header[4] % 9;
        options.lp = (header[4] / 9) % 5;
        options.pb = header[4] / 45;
        // Dictionary size, little-endian in header[5..8].
        std::uint64_t dictionary = std::uint64_t{header[5]} | std::uint64_t{header[6]} << 8 |
                                   std::uint64_t{header[7]} << 16 | std::uint64_t{header[8]} << 24;
        // No back reference reaches beyond the entry's own data: a window larger than the entry
        // would only cost memory.
        dictionary = std::clamp<std::uint64_t>(std::min(dictionary, fSize), LZMA_DICT_SIZE_MIN, UINT32_MAX);
        // After clamping, a 1000-byte entry declaring an 8 MiB dictionary asks for
        // LZMA_DICT_SIZE_MIN; only a large entry that also declares a large dictionary can exceed
        // kMaxDecoderMemory and be refused.
        if (dictionary > kMaxDecoderMemory)
            return false;
        options.dict_size = static_cast<std::uint32_t>(dictionary);
        // With the end marker allowed and the entry's size given, the stream may end either with a
        // marker or after exactly that many bytes.
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options.ext_size_low = static_cast<std::uint32_t>(fSize);
        options.ext_size_high = static_cast<std::uint32_t>(fSize >> 32);
        // liblzma's filter chains end with an LZMA_VLI_UNKNOWN entry.
        const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK) {
            // Called after a failed init as well, so nothing the init allocated is left behind.
            lzma_end(&stream);
            return false;
        }
        return RunLzma(stream, in, sink, fOut);
    }

private:
    std::uint64_t fSize;
    std::vector<unsigned char>& fOut;
};

class TXzDecoder final : public TEntryDecoder {
public:
    explicit TXzDecoder(std::vector<unsigned char>& buffer) : fOut(buffer) {}
    bool Decode(const EntrySource& source, const EntrySink& sink) override {
        lzma_stream stream = LZMA_STREAM_INIT;
        // kMaxDecoderMemory caps liblzma's memory use; flags 0 decode a single .xz stream.
        if (lzma_stream_decoder(&stream, kMaxDecoderMemory, 0) != LZMA_OK) {
            lzma_end(&stream);
            return false;
        }
        Input in{source};
        return RunLzma(stream, in, sink, fOut);
    }

private:
    std::vector<unsigned char>& fOut;
};

#ifdef DOZIZID_HAVE_ZSTD
// One or more Zstandard frames; the window stays within the library's default limit (128 MiB).
class TZstdDecoder final : public TEntryDecoder {
public:
    explicit TZstdDecoder(std::vector<unsigned char>& buffer) : fOut(buffer) {}
    bool Decode(const EntrySource& source, const EntrySink& sink) override {
        ZSTD_DCtx* context = ZSTD_createDCtx();
        if (!context)
            return false;
        // A flag outside the step function, because completeness must survive calls that only ask
        // for the next frame.
        bool complete = false; // the last frame decoded is complete and flushed
        const bool ok = RunLoop(source, sink, fOut,
                                [&](const unsigned char* in, std::size_t inLength, bool ended,
                                    unsigned char* out, std::size_t outLength) {
                                    ZSTD_inBuffer input{in, inLength, 0};
                                    ZSTD_outBuffer output{out, outLength, 0};
                                    const std::size_t rc = ZSTD_decompressStream(context, &output, &input);
                                    Step s;
                                    s.consumed = input.pos;
                                    s.produced = output.pos;
                                    s.error = ZSTD_isError(rc) != 0;
                                    // A call without input after a complete frame asks for the next
                                    // one: that does not undo the verdict.
                                    if (!s.error && (rc == 0 || input.pos > 0 || output.pos > 0))
                                        complete = rc == 0;
                                    // Finished only when the last frame is complete, the source
                                    // has ended and every offered byte was taken; input ending
                                    // mid-frame leaves `complete` false, so RunLoop's stall check
                                    // reports truncation.
                                    s.finished = !s.error && complete && ended && input.pos == inLength;
                                    return s;
                                });
        ZSTD_freeDCtx(context);
        return ok;
    }

private:
    std::vector<unsigned char>& fOut;
};
#endif

} // namespace

// Must list the same methods MakeEntryDecoder builds, Zstandard only when built with it.
bool CanDecodeMethod(std::uint16_t method) {
    switch (method) {
    case kMethodStored:
    case kMethodDeflate:
    case kMethodDeflate64:
    case kMethodBzip2:
    case kMethodLzma:
    case kMethodXz:
        return true;
#ifdef DOZIZID_HAVE_ZSTD
    case kMethodZstd:
        return true;
#endif
    default:
        return false;
    }
}

// `size` is used only by the LZMA decoder; returns nullptr for any method CanDecodeMethod rejects.
std::unique_ptr<TEntryDecoder> MakeEntryDecoder(std::uint16_t method, std::uint64_t size,
                                                std::vector<unsigned char>& buffer) {
    switch (method) {
    case kMethodStored:
        return std::make_unique<TStoredDecoder>();
    case kMethodDeflate:
        return std::make_unique<TDeflateDecoder>(buffer);
    case kMethodDeflate64:
        return std::make_unique<TDeflate64EntryDecoder>();
    case kMethodBzip2:
        return std::make_unique<TBzip2Decoder>(buffer);
    case kMethodLzma:
        return std::make_unique<TLzmaDecoder>(size, buffer);
    case kMethodXz:
        return std::make_unique<TXzDecoder>(buffer);
#ifdef DOZIZID_HAVE_ZSTD
    case kMethodZstd:
        return std::make_unique<TZstdDecoder>(buffer);
#endif
    default:
        return nullptr;
    }
}

QString MethodText(std::uint16_t method) {
    const char* name = nullptr;
    switch (method) {
    case 1:
        name = "Shrink";
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        name = "Reduce";
        break;
    case 6:
        name = "Implode";
        break;
    case kMethodZstd:
        name = "Zstandard";
        break;
    case 98:
        name = "PPMd";
        break;
    case 99:
        name = "AES";
        break;
    default:
        break;
    }
    // Example: method 6 gives "6 (Implode)", an unnamed method 7 gives just "7"; Zstandard is
    // named even when it cannot be decoded.
    return name ? QStringLiteral("%1 (%2)").arg(method).arg(QLatin1String(name)) : QString::number(method);
}

} // namespace zipengine
