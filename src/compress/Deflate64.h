#pragma once
// Decoder of Deflate64 ("enhanced deflate", zip method 9), as 7-Zip and Windows Explorer write it
// for large archives: Deflate with a 64 KiB window, length code 285 meaning 3 plus 16 extra bits
// (lengths up to 65538), and distance codes 30 and 31 (32769 and 49153, 14 extra bits each).
//
// The decoder streams: it pulls compressed pieces from a source and pushes decoded data to a
// sink in pieces of at most 64 KiB, holding only the window and its code tables (about 80 KiB)
// whatever the size of the stream. Hostile input ends with DataError or Truncated; it never
// makes the decoder read or write outside its buffers, and a back reference may only reach
// data already decoded.
//
// Threading: one object per stream; separate objects are independent.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zipengine {

class TDeflate64Decoder {
public:
    // Sets data and length to the next piece of compressed input. Length 0 means the input has
    // ended; false means it could not be read.
    using Source = std::function<bool(const unsigned char*& data, std::size_t& length)>;
    // Takes a piece of decoded data; false stops the decoding (write error, too much data).
    using Sink = std::function<bool(const unsigned char* data, std::size_t length)>;

    enum class Result {
        Ok,          // the final block ended; all its data went to the sink
        DataError,   // not a valid Deflate64 stream
        Truncated,   // the input ended before the final block did
        SourceError, // the source failed
        SinkError,   // the sink refused data
    };

    TDeflate64Decoder();
    ~TDeflate64Decoder();
    TDeflate64Decoder(const TDeflate64Decoder&) = delete;
    TDeflate64Decoder& operator=(const TDeflate64Decoder&) = delete;

    // Decodes one whole stream. Input after the final block is left unread. An object decodes
    // one stream; call again only on a fresh object.
    Result Decode(const Source& source, const Sink& sink);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace zipengine
