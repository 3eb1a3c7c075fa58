/*
 * Decodes a Deflate64 stream, the Deflate variant with a 64 KiB window, matches up to 65538 bytes
 * and distance codes 30 and 31. Input is pulled in chunks from a Source callback and output is
 * passed to a Sink. Decode reads block headers and dispatches to State's stored, fixed or dynamic
 * block readers, which all write into one ring window. That window goes to the sink whenever it
 * fills and once more at the end. Every failure is recorded once, the first one winning, and makes
 * each step return false.
 */
#include "compress/Deflate64.h"

#include <algorithm>
#include <cstring>

namespace zipengine {

namespace {

// A power of two, so positions wrap with & (kWindow - 1). It equals the farthest distance: 49153
// from code 31 plus at most 16383 from its 14 extra bits.
constexpr std::size_t kWindow = std::size_t{1} << 16;
constexpr int kMaxBits = 15;
constexpr int kFastBits = 10; // codes up to this length are decoded by one table look-up
constexpr int kMaxLitLen = 288;
constexpr int kMaxDist = 32;
constexpr int kMaxCodeLengthCodes = 19;

// Length codes 257..285; the last one differs from Deflate: 3 plus 16 extra bits.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
// Example: symbol 266 is index 9, base 13 plus 1 extra bit, giving 13 or 14; symbol 285 gives 3
// plus 16 extra bits, up to 65538.
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0..31; codes 30 and 31 reach into the second half of the 64 KiB window.
constexpr std::uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                         49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                         2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order of the 3-bit code-length lengths in a dynamic header; entries that are not sent stay 0.
constexpr std::uint8_t kCodeLengthOrder[kMaxCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: a direct table for short codes, counts and sorted symbols for the
// rest (decoded bit by bit, as the codes are canonical).
struct Huffman {
    std::uint16_t count[kMaxBits + 1];
    std::uint16_t symbol[kMaxLitLen];
    std::uint16_t fast[1u << kFastBits]; // (symbol << 4) | length; 0 = longer code or none

    // False for an over-subscribed code, and for an incomplete one unless `allowIncomplete`
    // (a code of one symbol, or none, leaves the rest of the code space unused).
    bool Build(const std::uint8_t* lengths, int n, bool allowIncomplete) {
        std::fill(std::begin(count), std::end(count), 0);
        for (int i = 0; i < n; ++i)
            ++count[lengths[i]];
        count[0] = 0;
        // left counts the codes still free at this length. Example: lengths 1,2,2 give 2-1=1, then
        // 2-2=0, a complete code; lengths 1,1,1 give 2-3=-1, over-subscribed.
        int left = 1;
        int used = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - count[len];
            if (left < 0)
                return false;
            used += count[len];
        }
        // Free code space is accepted only when at most one symbol is used, and only when the
        // caller allows it.
        if (left > 0 && !(allowIncomplete && used <= 1))
            return false;
        std::uint16_t offset[kMaxBits + 2];
        offset[1] = 0;
        for (int len = 1; len <= kMaxBits; ++len)
            offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
        for (int sym = 0; sym < n; ++sym) {
            if (lengths[sym] != 0)
                symbol[offset[lengths[sym]]++] = static_cast<std::uint16_t>(sym);
        }
        std::fill(std::begin(fast), std::end(fast), 0);
        // Walks the canonical codes in order. Shifting after each length, even an empty one, gives
        // the first code of the next length.
        unsigned code = 0;
        int index = 0;
        for (int len = 1; len <= kFastBits; ++len) {
            for (int i = 0; i < count[len]; ++i, ++index, ++code) {
                // Codes arrive most significant bit first, but the buffer is read from its low
                // end. So the code is reversed and stored at every index with those low bits, e.g.
                // 128 slots for a 3-bit code.
                unsigned reversed = 0;
                for (int b = 0; b < len; ++b)
                    reversed |= ((code >> b) & 1u) << (len - 1 - b);
                const auto entry = static_cast<std::uint16_t>((symbol[index] << 4) | len);
                for (unsigned r = reversed; r < (1u << kFastBits); r += 1u << len)
                    fast[r] = entry;
            }
            code <<= 1;
        }
        return true;
    }
};

} // namespace

// All decoder state behind d; its methods return false after a failure, whose cause stays in
// result.
struct TDeflate64Decoder::State {
    const Source* source = nullptr;
    const Sink* sink = nullptr;
    Result result = Result::Ok;

    const unsigned char* in = nullptr;
    const unsigned char* inEnd = nullptr;
    bool inputEnded = false;
    // Bits leave from the low end. Ensure adds whole bytes, so starting below n it stops at most
    // at n+7; keeping n <= 56 keeps that within 64 bits.
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;

    std::unique_ptr<unsigned char[]> window{new unsigned char[kWindow]};
    std::size_t pos = 0;     // next write position in the window; [0, pos) is not yet flushed
    // Checked against every match distance, so no match reaches before the first output byte.
    std::uint64_t total = 0; // bytes decoded so far

    Huffman lit;
    Huffman dist;
    Huffman codeLengths;

    void Fail(Result r) {
        if (result == Result::Ok)
            result = r;
    }

    // A failing source gives SourceError. An empty or null chunk ends the input without an error,
    // so a caller that still needs bits reports Truncated. The source is not called again after
    // either case.
    bool Refill() {
        if (inputEnded)
            return false;
        const unsigned char* data = nullptr;
        std::size_t length = 0;
        if (!(*source)(data, length)) {
            Fail(Result::SourceError);
            inputEnded = true;
            return false;
        }
        if (length == 0 || data == nullptr) {
            inputEnded = true;
            return false;
        }
        in = data;
        inEnd = data + length;
        return true;
    }

    // Fills the bit buffer to at least n bits (n <= 56) where the input allows.
    void Ensure(int n) {
        while (bitCount < n) {
            if (in == inEnd && !Refill())
                return;
            bitBuffer |= static_cast<std::uint64_t>(*in++) << bitCount;
            bitCount += 8;
        }
    }

    // For n = 0 it returns 0 without reading input, which the codes with zero extra bits need.
    bool Bits(int n, std::uint32_t& value) {
        Ensure(n);
        if (bitCount < n) {
            Fail(Result::Truncated);
            return false;
        }
        value = static_cast<std::uint32_t>(bitBuffer & ((std::uint64_t{1} << n) - 1));
        bitBuffer >>= n;
        bitCount -= n;
        return true;
    }

    void Drop(int n) {
        bitBuffer >>= n;
        bitCount -= n;
    }

    // The next symbol of `h`, or -1 (result set).
    int Decode(const Huffman& h) {
        // Fewer than 15 bits may remain at the end of input. The missing bits read as 0, and both
        // paths check the code length against bitCount.
        Ensure(kMaxBits);
        const std::uint16_t entry = h.fast[bitBuffer & ((1u << kFastBits) - 1)];
        if (entry != 0) {
            const int len = entry & 15;
            if (len > bitCount) {
                Fail(Result::Truncated);
                return -1;
            }
            Drop(len);
            return entry >> 4;
        }
        // Canonical decode, bit by bit. Example with codes A=0, B=10, C=11 and input 1,1: at
        // length 1, code 1 is not below count 1, so index becomes 1 and first 2. At length 2 the
        // code is 3, and 3-2 = 1 < 2, giving symbol[1+1] = C.
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            if (len > bitCount) {
                Fail(Result::Truncated);
                return -1;
            }
            code |= static_cast<int>((bitBuffer >> (len - 1)) & 1u);
            const int count = h.count[len];
            if (code - first < count) {
                Drop(len);
                return h.symbol[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Fail(Result::DataError); // a bit pattern that no symbol uses
        return -1;
    }

    bool FlushWindow() {
        // Passes [0, pos) to the sink and restarts at 0. The bytes stay in the window, so later
        // matches still reach their history by wrapping.
        if (pos > 0 && !(*sink)(window.get(), pos)) {
            Fail(Result::SinkError);
            return false;
        }
        pos = 0;
        return true;
    }

    bool Put(unsigned char byte) {
        window[pos++] = byte;
        ++total;
        return pos < kWindow || FlushWindow();
    }

    // Copies `length` bytes from `distance` back; distance <= total was checked.
    bool CopyMatch(std::size_t distance, std::size_t length) {
        unsigned char* w = window.get();
        while (length > 0) {
            // Example: pos 10 and distance 20 give from 65526.
            const std::size_t from = (pos + kWindow - distance) & (kWindow - 1);
            // Neither run crosses the window end. Continuing the example with length 30, n =
            // min(30, 65526, 10) = 10, and the next pass starts from 0 with the other 20 bytes.
            const std::size_t n = std::min({length, kWindow - pos, kWindow - from});
            // Source and destination overlap when distance is below n. The forward copy repeats
            // the pattern, so distance 1 and length 5 write the last byte five times, which
            // memmove would not do.
            if (from < pos && pos - from < n) {
                // The match repeats bytes it is producing itself: forward, byte by byte.
                for (std::size_t i = 0; i < n; ++i)
                    w[pos + i] = w[from + i];
            } else {
                std::memmove(w + pos, w + from, n);
            }
            pos += n;
            total += n;
            length -= n;
            if (pos == kWindow && !FlushWindow())
                return false;
        }
        return true;
    }

    bool StoredBlock() {
        Drop(bitCount & 7);
        std::uint32_t length = 0;
        std::uint32_t complement = 0;
        if (!Bits(16, length) || !Bits(16, complement))
            return false;
        // The second field must be the one's complement of the length, e.g. length 5 with 0xFFFA.
        if ((length ^ 0xFFFFu) != complement) {
            Fail(Result::DataError);
            return false;
        }
        // Whole bytes still in the bit buffer come first.
        while (length > 0 && bitCount >= 8) {
            const auto byte = static_cast<unsigned char>(bitBuffer & 0xFF);
            Drop(8);
            --length;
            if (!Put(byte))
                return false;
        }
        while (length > 0) {
            if (in == inEnd && !Refill()) {
                Fail(Result::Truncated);
                return false;
            }
            const std::size_t n = std::min(
                {static_cast<std::size_t>(length), static_cast<std::size_t>(inEnd - in), kWindow - pos});
            std::memcpy(window.get() + pos, in, n);
            in += n;
            pos += n;
            total += n;
            length -= static_cast<std::uint32_t>(n);
            if (pos == kWindow && !FlushWindow())
                return false;
        }
        return true;
    }

    bool CodesBlock() {
        for (;;) {
            const int symbol = Decode(lit);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                if (!Put(static_cast<unsigned char>(symbol)))
                    return false;
                continue;
            }
            if (symbol == 256)
                return true;
            const int lengthCode = symbol - 257;
            if (lengthCode >= 29) { // 286 and 287 exist only in the fixed table's code space
                Fail(Result::DataError);
                return false;
            }
            std::uint32_t extra = 0;
            if (!Bits(kLengthExtra[lengthCode], extra))
                return false;
            const std::size_t length = kLengthBase[lengthCode] + extra;
            const int distCode = Decode(dist);
            // The distance table is built from at most 32 lengths, so distCode stays below 32;
            // extra is reused for the distance bits.
            if (distCode < 0 || !Bits(kDistExtra[distCode], extra))
                return false;
            const std::size_t distance = kDistBase[distCode] + extra;
            // Once 65536 bytes are out, every distance up to 65536 passes.
            if (distance > total) {
                Fail(Result::DataError);
                return false;
            }
            if (!CopyMatch(distance, length))
                return false;
        }
    }

    // The fixed lengths form complete codes: 144/256 + 112/512 + 24/128 + 8/256 = 1 for literals,
    // and 32 five-bit codes for distances. So both Builds succeed, and their results go unchecked.
    bool FixedBlock() {
        std::uint8_t lengths[kMaxLitLen];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + kMaxLitLen, 8);
        std::uint8_t distLengths[kMaxDist];
        std::fill(std::begin(distLengths), std::end(distLengths), 5);
        lit.Build(lengths, kMaxLitLen, false);
        dist.Build(distLengths, kMaxDist, false);
        return CodesBlock();
    }

    bool DynamicBlock() {
        std::uint32_t hlit = 0;
        std::uint32_t hdist = 0;
        std::uint32_t hclen = 0;
        if (!Bits(5, hlit) || !Bits(5, hdist) || !Bits(4, hclen))
            return false;
        const int nlen = static_cast<int>(hlit) + 257;
        const int ndist = static_cast<int>(hdist) + 1; // all 32 distance codes are valid here
        const int ncode = static_cast<int>(hclen) + 4;
        // Five bits allow 288 length codes, but at most 286 may be sent.
        if (nlen > 286) {
            Fail(Result::DataError);
            return false;
        }
        std::uint8_t lengths[kMaxLitLen + kMaxDist] = {};
        for (int i = 0; i < ncode; ++i) {
            std::uint32_t value = 0;
            if (!Bits(3, value))
                return false;
            lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(value);
        }
        if (!codeLengths.Build(lengths, kMaxCodeLengthCodes, false)) {
            Fail(Result::DataError);
            return false;
        }
        // Literal and distance lengths form one sequence, so a repeat may cross from one part into
        // the other.
        std::fill(std::begin(lengths), std::end(lengths), 0);
        int index = 0;
        while (index < nlen + ndist) {
            const int symbol = Decode(codeLengths);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            std::uint32_t repeat = 0;
            // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and 18 writes
            // 11 to 138 zeros; value stays 0 for those last two.
            if (symbol == 16) {
                if (index == 0) {
                    Fail(Result::DataError);
                    return false;
                }
                value = lengths[index - 1];
                if (!Bits(2, repeat))
                    return false;
                repeat += 3;
            } else if (symbol == 17) {
                if (!Bits(3, repeat))
                    return false;
                repeat += 3;
            } else {
                if (!Bits(7, repeat))
                    return false;
                repeat += 11;
            }
            if (index + static_cast<int>(repeat) > nlen + ndist) {
                Fail(Result::DataError);
                return false;
            }
            std::fill(lengths + index, lengths + index + repeat, value);
            index += static_cast<int>(repeat);
        }
        // Without an end-of-block code the block could never end.
        if (lengths[256] == 0 || !lit.Build(lengths, nlen, true) ||
            !dist.Build(lengths + nlen, ndist, true)) {
            Fail(Result::DataError);
            return false;
        }
        return CodesBlock();
    }
};

TDeflate64Decoder::TDeflate64Decoder() : d(std::make_unique<State>()) {}

TDeflate64Decoder::~TDeflate64Decoder() = default;

// Reads a final bit and a two-bit type per block until the final block ends or a step fails; type
// 3 is a data error. The window is flushed at the end only if no error occurred.
TDeflate64Decoder::Result TDeflate64Decoder::Decode(const Source& source, const Sink& sink) {
    d->source = &source;
    d->sink = &sink;
    bool last = false;
    while (!last && d->result == Result::Ok) {
        std::uint32_t final = 0;
        std::uint32_t type = 0;
        if (!d->Bits(1, final) || !d->Bits(2, type))
            break;
        last = final != 0;
        bool ok = false;
        switch (type) {
        case 0:
            ok = d->StoredBlock();
            break;
        case 1:
            ok = d->FixedBlock();
            break;
        case 2:
            ok = d->DynamicBlock();
            break;
        default:
            d->Fail(Result::DataError);
            break;
        }
        if (!ok)
            break;
    }
    if (d->result == Result::Ok)
        d->FlushWindow();
    d->source = nullptr;
    d->sink = nullptr;
    return d->result;
}

} // namespace zipengine
