// libFuzzer entry: any input, split into pieces of varying size, must end in a result without
// touching memory outside the decoder's buffers.
#include "compress/Deflate64.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the piece size, so that refills fall on every bit position.
    const std::size_t piece = 1 + data[0] % 64;
    std::size_t offset = 1;
    const zipengine::TDeflate64Decoder::Source source = [&](const unsigned char*& next, std::size_t& length) {
        length = std::min(piece, size - offset);
        next = data + offset;
        offset += length;
        return true;
    };
    std::uint64_t total = 0;
    const zipengine::TDeflate64Decoder::Sink sink = [&](const unsigned char* bytes, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            total += bytes[i];
        return true;
    };
    zipengine::TDeflate64Decoder decoder;
    decoder.Decode(source, sink);
    return 0;
}
