// Reading content bytes through qpdf's filters.
#include "content/ContentData.h"

#include "codecs/FlateStreams.h"
#include "common/WorkerPool.h"

#include <qpdf/Pl_String.hh>

#include <exception>
#include <limits>
#include <vector>

namespace pdfopt {

// Decodes content streams in two ways that must agree byte for byte: a serial route that lets qpdf
// apply the filters, and a parallel route that copies stored bytes out of qpdf first and inflates
// them on worker threads. contentPieceOf describes a /Contents value, storedPiece decides whether
// the parallel route can handle it, and decodeStored rebuilds the text. Pieces that do not
// qualify, or that fail on a worker, are flagged and read by the caller's own reader once the
// workers are done. All qpdf access stays on the calling thread.
bool readContentBytes(QPDFObjectHandle contents, std::string& out) {
  std::vector<QPDFObjectHandle> streams;
  const bool array = contents.isArray();
  if (array)
    streams = contents.getArrayAsVector();
  else if (contents.isStream())
    streams.push_back(contents);
  else
    return contents.isNull();
  for (auto& stream : streams) {
    if (!stream.isStream()) continue;  // readers skip such entries too
    // The sink appends to out, so the streams of an array join up in order; after a false return
    // out may still hold what was decoded before the failure.
    Pl_String sink("content", nullptr, out);
    bool attempted = false;
    if (!stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true)) return false;
    auto filter = stream.getDict().getKey("/Filter");
    bool filtered = filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
    // When qpdf cannot apply the filters at this decode level it pipes the data still encoded and
    // leaves attempted false. Without this check those bytes would pass as content.
    if (filtered && !attempted) return false;
    // Keeps tokens of neighbouring streams apart: parts "q" and "Q" give "q\nQ\n", not the single
    // word "qQ".
    if (array) out += '\n';
  }
  return true;
}

bool streamData(QPDFObjectHandle stream, std::string& data) {
  try {
    auto buffer = stream.getStreamData(qpdf_dl_specialized);
    // Replaces data, unlike readContentBytes, which appends.
    data.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    return true;
  } catch (std::exception&) {
    return false;
  }
}

namespace {

// A piece whose streams are all unfiltered or plain Flate, as stored.
struct StoredPiece {
  std::vector<std::string> data;
  std::vector<bool> flate;
  bool newlineAfterEach = false;
  bool usable = false;
};

// getKey gives null for an absent key, so a missing entry and an empty array both count as no
// filter or no parameters.
bool isNullOrEmpty(QPDFObjectHandle h) {
  return h.isNull() || (h.isArray() && h.getArrayNItems() == 0);
}

// The stored data of a piece when qpdf would only inflate it (no predictor, no other filter);
// usable stays false otherwise.
StoredPiece storedPiece(const ContentPiece& piece) {
  StoredPiece stored;
  stored.newlineAfterEach = piece.newlineAfterEach;
  if (piece.exactOnly) return stored;
  try {
    for (QPDFObjectHandle stream : piece.streams) {
      QPDFObjectHandle dict = stream.getDict();
      QPDFObjectHandle filter = dict.getKey("/Filter");
      // [/FlateDecode] means the same as the bare name. A longer array stays an array, matches
      // neither test below and leaves the piece to exactRead.
      if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
      const bool flate = filter.isNameAndEquals("/FlateDecode");
      if (!(flate || isNullOrEmpty(filter))) return stored;
      QPDFObjectHandle parms = dict.getKey("/DecodeParms");
      if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
      // Any entry in the parameters, even a harmless one, rules the piece out, since decodeStored
      // does nothing but inflate.
      if (!isNullOrEmpty(parms) && !(parms.isDictionary() && parms.getKeys().empty())) return stored;
      auto raw = stream.getRawStreamData();
      stored.data.emplace_back(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      stored.flate.push_back(flate);
    }
  } catch (std::exception&) {
    return stored;
  }
  // Set last, so an early return or an exception part way through the streams leaves the piece
  // unusable whatever data was already copied.
  stored.usable = true;
  return stored;
}

// The decoded bytes of a stored piece; false when some Flate data does not decode to its end.
bool decodeStored(StoredPiece& stored, std::string& out) {
  for (size_t i = 0; i < stored.data.size(); ++i) {
    if (stored.flate[i]) {
      std::string decoded;
      if (inflateData(stored.data[i], decoded, std::numeric_limits<size_t>::max() / 4) !=
          InflateStatus::Complete)
        return false;
      out += decoded;
    } else {
      out += stored.data[i];
    }
    // Swapping with an empty string gives the memory back at once, which clear() need not do. It
    // also means a piece can be decoded only once; a failed one has to be read again through
    // exactRead.
    std::string().swap(stored.data[i]);
    if (stored.newlineAfterEach) out += '\n';
  }
  return true;
}

}  // namespace

ContentPiece contentPieceOf(QPDFObjectHandle contents) {
  ContentPiece piece;
  if (contents.isArray()) {
    for (auto& stream : contents.getArrayAsVector())
      if (stream.isStream()) piece.streams.push_back(stream);
    piece.newlineAfterEach = true;
  } else if (contents.isStream()) {
    piece.streams.push_back(contents);
  } else {
    // Null gives a piece without streams that is not exactOnly, so it decodes to empty, complete
    // content, as in readContentBytes. Any other type goes to exactRead.
    piece.exactOnly = !contents.isNull();
  }
  return piece;
}

void readContentsInParallel(const std::vector<ContentPiece>& pieces, int threads,
                            const std::function<bool(size_t, std::string&)>& exactRead,
                            const std::function<void(size_t, const std::string&, bool)>& work) {
  std::vector<StoredPiece> stored;
  stored.reserve(pieces.size());
  for (const ContentPiece& piece : pieces) stored.push_back(storedPiece(piece));
  // Workers write their own elements at the same time, which is sound for char; vector<bool> packs
  // several flags into one byte and would make those writes race.
  std::vector<char> left(pieces.size(), 0);  // for the calling thread after the workers
  WorkerPool::runAll(pieces.size(), threads, [&](size_t i) {
    if (!stored[i].usable) {
      left[i] = 1;
      return;
    }
    try {
      std::string bytes;
      if (!decodeStored(stored[i], bytes)) {
        left[i] = 1;
        return;
      }
      // Runs on several threads at once and in no fixed order of i, so work has to guard whatever
      // state its calls share.
      work(i, bytes, true);
    } catch (std::exception&) {
      left[i] = 1;  // out of memory, say: the calling thread tries again
    }
  });
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!left[i]) continue;
    std::string bytes;
    bool complete = false;
    try {
      complete = exactRead(i, bytes);
    } catch (std::exception&) {
      // After an exception work gets empty bytes marked incomplete; when exactRead merely returns
      // false, it gets whatever was read so far.
      bytes.clear();
      complete = false;
    }
    work(i, bytes, complete);
  }
}

}  // namespace pdfopt
