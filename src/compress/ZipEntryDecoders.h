#pragma once
// Decoders of the compression methods a zip entry may use, behind one streaming interface.
//
// Stored and Deflate entries (what this engine and Info-ZIP write) run on zlib, bzip2 on libbz2,
// LZMA and XZ on liblzma, Zstandard on libzstd (when built with it), Deflate64 on our own
// decoder. A decoder pulls the entry's compressed bytes from a source and pushes the decoded
// data to a sink; its memory is bounded (a fixed buffer and the method's window; an LZMA or XZ
// window beyond kMaxDecoderMemory is refused) whatever the entry claims to hold.
//
// The caller checks the decoded size and CRC; a decoder only says whether the compressed data
// formed one complete stream that the sink took whole.
//
// Threading: a decoder object serves one entry on one thread.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zipengine {

// Sets data and length to the next piece of compressed input; length 0 = no more input, false =
// read error.
using EntrySource = std::function<bool(const unsigned char*& data, std::size_t& length)>;
// Takes a piece of decoded data; false stops the decoding.
using EntrySink = std::function<bool(const unsigned char* data, std::size_t length)>;

// Largest window (dictionary) an LZMA or XZ entry may ask for: 1 GiB, above what 7-Zip and xz
// choose at their strongest levels.
constexpr std::uint64_t kMaxDecoderMemory = std::uint64_t{1} << 30;

class TEntryDecoder {
public:
    virtual ~TEntryDecoder() = default;
    // True when the input held one complete stream of the method and the sink took all of it.
    virtual bool Decode(const EntrySource& source, const EntrySink& sink) = 0;
};

// Zip method numbers this engine reads.
enum : std::uint16_t {
    kMethodStored = 0,
    kMethodDeflate = 8,
    kMethodDeflate64 = 9,
    kMethodBzip2 = 12,
    kMethodLzma = 14,
    kMethodZstd = 93,
    kMethodXz = 95,
};

bool CanDecodeMethod(std::uint16_t method);

// The decoder of `method`, or nullptr when CanDecodeMethod(method) is false. `size` is the
// entry's decoded size from the central directory; `buffer` is the caller's scratch space for
// decoded data (not empty), reused from entry to entry.
std::unique_ptr<TEntryDecoder> MakeEntryDecoder(std::uint16_t method, std::uint64_t size,
                                                std::vector<unsigned char>& buffer);

// The method's number with its usual name where one is known ("98 (PPMd)"), for messages.
QString MethodText(std::uint16_t method);

} // namespace zipengine
