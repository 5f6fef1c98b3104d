// The decoded bytes of content streams, as the passes over content read them.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <string>
#include <vector>

namespace pdfopt {

// Decoded bytes of a content stream, or of a page's array of them with a newline after each (as
// readers join them). False when any part cannot be decoded completely; a null /Contents is
// empty content.
bool readContentBytes(QPDFObjectHandle contents, std::string& out);

// Decoded data of one stream; false when qpdf cannot decode it.
bool streamData(QPDFObjectHandle stream, std::string& data);

// One piece of content to read: its streams in order, with a newline after each when
// newlineAfterEach (the joining the pass itself does). exactOnly pieces are read by the pass's
// own reading alone.
struct ContentPiece {
  std::vector<QPDFObjectHandle> streams;
  bool newlineAfterEach = false;
  bool exactOnly = false;
};

// A page's /Contents (a stream, an array of them or null) as readContentBytes joins it.
ContentPiece contentPieceOf(QPDFObjectHandle contents);

// Reads many pieces of content at once and hands each one's decoded bytes to work(i, bytes,
// complete). The stored bytes are taken from qpdf on the calling thread; unfiltered and plain
// Flate data is decoded and worked on by up to `threads` threads. Every other piece, and every
// one whose Flate data does not decode to its end, is read by exactRead(i, bytes) on the calling
// thread (which returns whether it read all), so the bytes are always those exactRead gives.
// work must not touch qpdf objects; it runs for every piece, once.
void readContentsInParallel(const std::vector<ContentPiece>& pieces, int threads,
                            const std::function<bool(size_t, std::string&)>& exactRead,
                            const std::function<void(size_t, const std::string&, bool)>& work);

}  // namespace pdfopt
