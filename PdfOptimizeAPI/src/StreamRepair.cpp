// Finding streams that do not decode to their end and storing what readers get from them.
#include "StreamRepair.h"
#include "StreamBasics.h"

#include "ImageFacts.h"
#include "codecs/FlatePredicted.h"
#include "codecs/FlateStreams.h"
#include "codecs/JpegSupport.h"
#include "common/WorkerPool.h"
#include "content/ContentTokens.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace pdfopt {
namespace {

// Stored Flate data read at a time to check whether it decodes.
constexpr size_t kCheckBatchBytes = size_t(32) << 20;

bool generalPurpose(const std::string& filter) {
  return filter == "/FlateDecode" || filter == "/Fl" || filter == "/LZWDecode" || filter == "/LZW" ||
         filter == "/ASCII85Decode" || filter == "/A85" || filter == "/ASCIIHexDecode" || filter == "/AHx";
}

// The one decode-parameter dictionary of a single-filter stream, or null.
QPDFObjectHandle singleParms(QPDFObjectHandle dict) {
  auto parms = dict.getKey("/DecodeParms");
  if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
  return parms.isDictionary() ? parms : QPDFObjectHandle::newNull();
}

int intParm(QPDFObjectHandle parms, const char* key, int fallback) {
  if (!parms.isDictionary()) return fallback;
  auto value = parms.getKey(key);
  return value.isInteger() ? value.getIntValueAsInt() : fallback;
}

// Bytes per row the predictor of parms works on (PNG rows carry a tag byte); 0 without one.
size_t predictorRowBytes(QPDFObjectHandle parms) {
  int predictor = intParm(parms, "/Predictor", 1);
  if (predictor < 2) return 0;
  long long colors = std::clamp(intParm(parms, "/Colors", 1), 1, 64);
  long long bits = std::clamp(intParm(parms, "/BitsPerComponent", 8), 1, 16);
  long long columns = std::clamp(intParm(parms, "/Columns", 1), 1, 1 << 24);
  size_t row = static_cast<size_t>((columns * colors * bits + 7) / 8);
  return predictor >= 10 ? row + 1 : row;
}

// Cuts decoded content back to the end of its last complete operation before the end or the
// first token that cannot be read. What follows is an operation the damage cut off: a reader
// drops it at the end of the page, but an unfinished string, array or dictionary would make it
// read on into the page's next stream.
void cutToCompleteOperations(std::string& content) {
  size_t lastComplete = 0;
  int depth = 0;
  forEachContentToken(content, [&](const QPDFTokenizer::Token& token, size_t end) {
    const auto type = token.getType();
    // In damaged data the first token that cannot be read is where the damage shows: what follows
    // it is not content the writer made. Inline image data that does not end in EI reads as bad.
    if (type == QPDFTokenizer::tt_bad) return false;
    if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) ++depth;
    if (type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close)
      depth = std::max(0, depth - 1);
    // A word outside arrays and dictionaries ends an operation; an inline image ends with its EI.
    if (type == QPDFTokenizer::tt_word && depth == 0 && token.getValue() != "BI" && token.getValue() != "ID")
      lastComplete = end;
    return true;
  });
  content.resize(lastComplete);
}

// A stream that does not decode to its end becomes its readable part, stored as Flate. Returns
// whether the stream was rewritten.
bool repairGeneralStream(QPDFObjectHandle stream, const std::vector<std::string>& filters, bool content) {
  auto dict = stream.getDict();
  std::string decoded;
  QPDFObjectHandle parms = QPDFObjectHandle::newNull();
  if (filters.size() == 1 && (filters[0] == "/FlateDecode" || filters[0] == "/Fl")) {
    if (inflateData(rawData(stream), decoded, kMaxDecodedBytes) != InflateStatus::Damaged) return false;
    parms = singleParms(dict);
    // Predictor data is kept as such, in whole rows: a reader would not use a partial one.
    if (size_t row = predictorRowBytes(parms)) decoded.resize(decoded.size() / row * row);
  } else {
    // qpdf decodes the chain (parameters included) and says whether it got to the end.
    Pl_String sink("repair", nullptr, decoded);
    if (stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_generalized, true, false)) return false;
  }
  if (content) cutToCompleteOperations(decoded);
  stream.replaceStreamData(deflateData(decoded, 9, 9), QPDFObjectHandle::newName("/FlateDecode"),
                           parms.isDictionary() ? parms.shallowCopy() : QPDFObjectHandle::newNull());
  return true;
}

// Streams read as content: page contents, form XObjects, tiling patterns, Type 3 glyphs.
std::set<QPDFObjGen> contentStreams(QPDF& pdf, std::vector<QPDFObjectHandle>& objects) {
  std::set<QPDFObjGen> found;
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    auto contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isStream()) found.insert(contents.getObjGen());
    if (contents.isArray())
      for (auto& part : contents.getArrayAsVector())
        if (part.isStream()) found.insert(part.getObjGen());
  }
  for (auto& object : objects) {
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (!dict.isDictionary()) continue;
    if (object.isStream() &&
        (dict.getKey("/Subtype").isNameAndEquals("/Form") || dict.getKey("/PatternType").isInteger()))
      found.insert(object.getObjGen());
    if (dict.getKey("/Subtype").isNameAndEquals("/Type3") && dict.getKey("/CharProcs").isDictionary())
      for (auto& [name, glyph] : dict.getKey("/CharProcs").getDictAsMap())
        if (glyph.isStream()) found.insert(glyph.getObjGen());
  }
  return found;
}

// ---- JPEG ------------------------------------------------------------------------------------

// libjpeg input from memory that suspends at the end of the data, as readers' sources do: the
// decoder then delivers no further rows instead of inventing an end.
struct SuspendingSource {
  jpeg_source_mgr pub{};
  bool exhausted = false;
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  reinterpret_cast<SuspendingSource*>(cinfo->src)->exhausted = true;
  return FALSE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = cinfo->src;
  size_t skip = std::min(static_cast<size_t>(count), src->bytes_in_buffer);
  src->next_input_byte += skip;
  src->bytes_in_buffer -= skip;
  if (skip < static_cast<size_t>(count)) reinterpret_cast<SuspendingSource*>(cinfo->src)->exhausted = true;
}

void termSource(j_decompress_ptr) {}

struct JpegDecode {
  bool complete = false;  // every row decoded and the data ended properly
  std::string samples;    // the rows decoded, as the DCT filter delivers them
  int width = 0;          // of the rows in samples
  int components = 0;
};

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  jpeg::ErrorManager errors;
  SuspendingSource source;
  std::vector<JSAMPLE> row;
};

enum class JpegExtent {
  Header,   // the headers and what starting the decoder checks (for a single scan, no data)
  Check,    // every row, at an eighth of the size, keeping none: finds the same failures fast
  Samples,  // every row at full size, kept
};

// The libjpeg calls, apart so that nothing the caller keeps lives across the longjmp.
bool runDecompressor(Decompressor& d, const std::string& data, int colorTransform, JpegExtent extent,
                     JpegDecode& out) {
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.source.pub.init_source = initSource;
  d.source.pub.fill_input_buffer = fillInputBuffer;
  d.source.pub.skip_input_data = skipInputData;
  d.source.pub.resync_to_restart = jpeg_resync_to_restart;
  d.source.pub.term_source = termSource;
  d.source.pub.next_input_byte = reinterpret_cast<const JOCTET*>(data.data());
  d.source.pub.bytes_in_buffer = data.size();
  d.cinfo.src = &d.source.pub;
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (!d.cinfo.saw_Adobe_marker && colorTransform >= 0) {
    if (d.cinfo.num_components == 3) d.cinfo.jpeg_color_space = colorTransform ? JCS_YCbCr : JCS_RGB;
    if (d.cinfo.num_components == 4) d.cinfo.jpeg_color_space = colorTransform ? JCS_YCCK : JCS_CMYK;
  }
  d.cinfo.scale_num = 1;
  d.cinfo.scale_denom = extent == JpegExtent::Samples ? 1 : 8;
  if (!jpeg_start_decompress(&d.cinfo)) return false;
  if (extent == JpegExtent::Header) return !d.source.exhausted;
  out.width = static_cast<int>(d.cinfo.output_width);
  out.components = d.cinfo.output_components;
  size_t rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.components);
  if (!decodedSizeAllowed(d.cinfo.output_width, d.cinfo.output_height, static_cast<uint64_t>(out.components)))
    return false;
  d.row.resize(rowBytes);
  bool keep = extent == JpegExtent::Samples;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW rows[1] = {d.row.data()};
    if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) return false;
    if (keep) out.samples.append(reinterpret_cast<const char*>(d.row.data()), rowBytes);
  }
  if (!jpeg_finish_decompress(&d.cinfo)) return false;
  return !d.source.exhausted;
}

// Decodes data as a reader does, as far as extent says.
JpegDecode decodeJpegAsReader(const std::string& data, int colorTransform, JpegExtent extent) {
  JpegDecode out;
  Decompressor d;
  d.cinfo.err = jpeg::installErrorManager(d.errors);
  out.complete = runDecompressor(d, data, colorTransform, extent, out);
  jpeg_destroy_decompress(&d.cinfo);
  return out;
}

// Whether the data is one sequential Huffman-coded scan that runs cleanly to its end marker: its
// header segments fit the data and, after them, the coded data holds nothing but stuffed bytes
// and restart markers. Anything else (more scans, tables between them, other markers, no end)
// needs decoding to tell whether the decoder accepts it.
bool singleScanEndsCleanly(const std::string& data) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  size_t n = data.size();
  if (n < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  size_t i = 2;
  bool sequential = false;
  for (;;) {
    if (i >= n || byte(i) != 0xFF) return false;
    while (i < n && byte(i) == 0xFF) ++i;
    if (i + 2 >= n) return false;
    uint8_t marker = byte(i++);
    if (marker < 0xC0 || marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) return false;
    size_t length = (size_t(byte(i)) << 8) | byte(i + 1);
    if (length < 2 || length > n - i) return false;
    if (marker == 0xC0 || marker == 0xC1) sequential = true;
    // Progressive, lossless and arithmetic-coded frames are left to the decoder.
    if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
    i += length;
    if (marker == 0xDA) break;
  }
  if (!sequential) return false;
  for (;;) {
    const void* found = std::memchr(data.data() + i, 0xFF, n - i);
    if (!found) return false;
    i = static_cast<size_t>(static_cast<const char*>(found) - data.data()) + 1;
    while (i < n && byte(i) == 0xFF) ++i;
    if (i >= n) return false;
    uint8_t marker = byte(i++);
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    return marker == 0xD9;
  }
}

// Whether the JPEG decoder reads data to its end without giving up. Decoding is what tells, but
// for the common single sequential scan its structure and headers tell as well, far faster.
bool decodesCompletely(const std::string& data, int colorTransform) {
  if (singleScanEndsCleanly(data) && decodeJpegAsReader(data, colorTransform, JpegExtent::Header).complete)
    return true;
  return decodeJpegAsReader(data, colorTransform, JpegExtent::Check).complete;
}

bool repairJpegImage(QPDFObjectHandle image) {
  auto dict = image.getDict();
  if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) return false;
  auto bpc = dict.getKey("/BitsPerComponent");
  if (bpc.isInteger() && bpc.getIntValue() != 8) return false;
  auto width = dict.getKey("/Width"), height = dict.getKey("/Height");
  if (!width.isInteger() || !height.isInteger()) return false;
  int components = 0;
  colorSpaceFamily(dict.getKey("/ColorSpace"), &components);
  std::string data = rawData(image);
  int colorTransform = intParm(singleParms(dict), "/ColorTransform", -1);
  if (decodesCompletely(data, colorTransform)) return false;

  JpegDecode decoded = decodeJpegAsReader(data, colorTransform, JpegExtent::Samples);
  if (components == 0) components = decoded.components;
  if (components <= 0 || components > 32 || width.getIntValue() <= 0 || height.getIntValue() <= 0 ||
      !decodedSizeAllowed(static_cast<uint64_t>(width.getIntValue()),
                          static_cast<uint64_t>(height.getIntValue()), static_cast<uint64_t>(components)))
    return false;
  int w = width.getIntValueAsInt(), h = height.getIntValueAsInt();
  // Readers take the decoded bytes in order as the rows the dictionary describes and fill what is
  // missing with 255.
  std::string& samples = decoded.samples;
  if (decoded.components != components) samples.clear();
  samples.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(components), '\xff');

  PredictorParams layout;
  layout.predictor = 15;
  layout.colors = components;
  layout.bitsPerComponent = 8;
  layout.columns = w;
  auto encoded = encodeFlatePredicted(
      ByteView(reinterpret_cast<const uint8_t*>(samples.data()), samples.size()), layout);
  if (!encoded.ok()) return false;
  auto parms = QPDFObjectHandle::newDictionary();
  parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(encoded.value.params.predictor));
  parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(encoded.value.params.colors));
  parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(encoded.value.params.bitsPerComponent));
  parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(encoded.value.params.columns));
  image.replaceStreamData(
      std::string(reinterpret_cast<const char*>(encoded.value.data.data()), encoded.value.data.size()),
      QPDFObjectHandle::newName("/FlateDecode"), parms);
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  return true;
}

bool isJpegImage(QPDFObjectHandle dict) {
  if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) return false;
  auto filters = filterNames(dict.getKey("/Filter"));
  return filters.size() == 1 && (filters[0] == "/DCTDecode" || filters[0] == "/DCT");
}

size_t fingerprint(const std::string& data) {
  return std::hash<std::string>{}(data) ^ (data.size() * 0x9e3779b97f4a7c15ull);
}

}  // namespace

int repairDamagedStreams(QPDF& pdf) {
  struct Candidate {
    QPDFObjectHandle object;
    std::vector<std::string> filters;
    bool isContent = false;
    std::string raw;  // plain Flate data, whose decoding is checked on workers
    bool checked = false;
    bool damaged = true;
  };
  int repaired = 0;
  auto objects = pdf.getAllObjects();
  std::set<QPDFObjGen> content = contentStreams(pdf, objects);
  std::vector<Candidate> batch;
  size_t pending = 0;
  // Plain Flate data is inflated on workers to see whether it is damaged; the few that are, and
  // every other chain, are repaired on this thread in the order of objects.
  auto finish = [&] {
    WorkerPool::runAll(batch.size(), WorkerPool::defaultThreadCount(), [&](size_t i) {
      Candidate& c = batch[i];
      if (!c.checked) return;
      try {
        std::string decoded;
        c.damaged = inflateData(c.raw, decoded, kMaxDecodedBytes) == InflateStatus::Damaged;
      } catch (std::exception&) {
        c.damaged = true;  // looked at again below
      }
      std::string().swap(c.raw);
    });
    for (Candidate& c : batch) {
      if (c.checked && !c.damaged) continue;
      try {
        repaired += repairGeneralStream(c.object, c.filters, c.isContent);
      } catch (std::exception&) {
        // A stream that cannot be read at all is written as it is.
      }
    }
    batch.clear();
    pending = 0;
  };
  for (auto& object : objects) {
    if (!object.isStream()) continue;
    auto dict = object.getDict();
    if (isStructuralStream(dict)) continue;
    auto filters = filterNames(dict.getKey("/Filter"));
    if (filters.empty() || !std::all_of(filters.begin(), filters.end(), generalPurpose)) continue;
    // Other Flate streams are left as they are: readers decode damaged Flate data in different
    // ways (some read on past the damage), so only the stream as stored gives each reader what
    // it gave before. Content is cut to what decodes, as every later pass must read it, and so
    // are the streams whose filters are decoded wherever the file's streams are checked.
    bool isContent = content.count(object.getObjGen()) > 0;
    bool plainFlate =
        dict.getKey("/Filter").isName() && (filters[0] == "/FlateDecode" || filters[0] == "/Fl");
    if (!isContent && plainFlate) continue;
    Candidate c{object, filters, isContent, {}, false, true};
    if (filters.size() == 1 && (filters[0] == "/FlateDecode" || filters[0] == "/Fl")) {
      try {
        c.raw = rawData(object);
        c.checked = true;
      } catch (std::exception&) {
        continue;  // cannot be read at all: written as it is
      }
    }
    pending += c.raw.size();
    batch.push_back(std::move(c));
    if (pending > kCheckBatchBytes) finish();
  }
  finish();
  return repaired;
}

JpegImageRecord recordJpegImages(QPDF& pdf) {
  JpegImageRecord record;
  for (auto& object : pdf.getAllObjects()) {
    if (!object.isStream() || !isJpegImage(object.getDict())) continue;
    try {
      record.fingerprints[object.getObjGen()] = fingerprint(rawData(object));
    } catch (std::exception&) {
    }
  }
  return record;
}

int repairDamagedJpegImages(QPDF& pdf, const JpegImageRecord& before) {
  struct Left {
    QPDFObjectHandle image;
    std::string data;
    int colorTransform = -1;
    bool complete = false;
  };
  // The images the image pipeline left as they were; whether each decodes is found on workers.
  std::vector<Left> left;
  for (auto& [og, print] : before.fingerprints) {
    QPDFObjectHandle image = pdf.getObject(og);
    if (!image.isStream() || !isJpegImage(image.getDict())) continue;
    try {
      // An image rewritten since holds data of our own making.
      std::string data = rawData(image);
      if (fingerprint(data) != print) continue;
      left.push_back({image, std::move(data), intParm(singleParms(image.getDict()), "/ColorTransform", -1)});
    } catch (std::exception&) {
    }
  }
  WorkerPool::runAll(left.size(), WorkerPool::defaultThreadCount(), [&](size_t i) {
    try {
      left[i].complete = decodesCompletely(left[i].data, left[i].colorTransform);
    } catch (std::exception&) {
      left[i].complete = false;  // looked at again below
    }
    std::string().swap(left[i].data);
  });
  int repaired = 0;
  for (Left& l : left) {
    if (l.complete) continue;
    try {
      repaired += repairJpegImage(l.image);
    } catch (std::exception&) {
    }
  }
  return repaired;
}

}  // namespace pdfopt
