// Extraction: stored data where a file format can hold it as it is, decoded pixels otherwise.
#include "ImageExtraction.h"

#include "FileOutput.h"
#include "ImageFacts.h"
#include "ImageList.h"
#include "Job.h"
#include "RasterFiles.h"
#include "codecs/Jbig2.h"

#include <qpdf/QPDF.hh>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace pdfopt {
namespace {

// Takes the drawn images in order of use and picks each one's output by its last filter. JPEG,
// JPEG 2000 and CCITT data keep their encoding: storedData undoes the filters before the last, and
// tiffOf adds a container built from the decode parameters. Other images go through toRaster,
// which unpacks samples, applies the Decode ranges and converts colours with baseSpace and emit,
// ready for PNG encoding. A failed file write ends the run, while an image that cannot be decoded
// is skipped.
std::string bytesOf(const std::shared_ptr<Buffer>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The stream's data with every filter but the last one undone: JPEG, JPEG 2000 or CCITT data
// as a file of that kind holds it.
std::string storedData(QPDF& pdf, QPDFObjectHandle image) {
  auto dict = image.getDict();
  auto filter = dict.getKey("/Filter");
  // With a single filter the raw bytes are already the encoded image, so there is nothing to undo.
  if (!filter.isArray() || filter.getArrayNItems() <= 1) return bytesOf(image.getRawStreamData());
  int n = filter.getArrayNItems();
  auto prefix = QPDFObjectHandle::newArray();
  auto parms = QPDFObjectHandle::newArray();
  auto allParms = dict.getKey("/DecodeParms");
  // For [/ASCII85Decode /DCTDecode] the temporary stream gets only /ASCII85Decode, so decoding it
  // yields the JPEG bytes. A null stands in for missing parameters to keep both arrays in step.
  for (int i = 0; i < n - 1; ++i) {
    prefix.appendItem(filter.getArrayItem(i));
    parms.appendItem(allParms.isArray() && i < allParms.getArrayNItems() ? allParms.getArrayItem(i)
                                                                         : QPDFObjectHandle::newNull());
  }
  // newStream adds an object to the document itself, so both ways out below replace it with null;
  // otherwise the copied image data would stay in pdf.
  auto temp = pdf.newStream(bytesOf(image.getRawStreamData()));
  temp.getDict().replaceKey("/Filter", prefix);
  temp.getDict().replaceKey("/DecodeParms", parms);
  std::string data;
  try {
    data = bytesOf(temp.getStreamData(qpdf_dl_specialized));
  } catch (...) {
    pdf.replaceObject(temp.getObjGen(), QPDFObjectHandle::newNull());
    throw;
  }
  pdf.replaceObject(temp.getObjGen(), QPDFObjectHandle::newNull());
  return data;
}

// Filters and parameters are parallel arrays, so the last entry belongs to the image codec. The
// result is a dictionary even when there are no parameters, which lets callers look up keys
// without a check.
QPDFObjectHandle lastParms(QPDFObjectHandle dict) {
  auto parms = dict.getKey("/DecodeParms");
  if (parms.isArray() && parms.getArrayNItems() > 0) parms = parms.getArrayItem(parms.getArrayNItems() - 1);
  return parms.isDictionary() ? parms : QPDFObjectHandle::newDictionary();
}

// Compares the first pair only: [1 0] is inverted; [0 1], a missing array or one without numbers
// is not.
bool decodeInverted(QPDFObjectHandle dict) {
  auto decode = dict.getKey("/Decode");
  double d0 = 0, d1 = 1;
  return decode.isArray() && decode.getArrayNItems() >= 2 && decode.getArrayItem(0).getValueAsNumber(d0) &&
         decode.getArrayItem(1).getValueAsNumber(d1) && d0 > d1;
}

std::string tiffOf(QPDF& pdf, QPDFObjectHandle image, int height) {
  auto dict = image.getDict();
  auto parms = lastParms(dict);
  TiffFaxLayout p;
  long long v = 0;
  // Only the sign of K selects the CCITT scheme (negative Group 4, zero one-dimensional Group 3,
  // positive mixed), so a K of 4 can be stored as 1.
  if (parms.getKey("/K").getValueAsInt(v)) p.k = static_cast<int>(std::clamp(v, -1LL, 1LL));
  if (parms.getKey("/Columns").getValueAsInt(v) && v > 0) p.columns = static_cast<int>(v);
  if (parms.getKey("/Rows").getValueAsInt(v) && v > 0) p.rows = static_cast<int>(v);
  // Without a usable /Rows the image's own height is used.
  if (p.rows <= 0) p.rows = height;
  auto align = parms.getKey("/EncodedByteAlign");
  p.encodedByteAlign = align.isBool() && align.getBoolValue();
  auto black = parms.getKey("/BlackIs1");
  bool blackIs1 = black.isBool() && black.getBoolValue();
  // The two settings cancel out: BlackIs1 true together with Decode [1 0] gives false, and either
  // one alone gives true.
  p.inverted = blackIs1 != decodeInverted(dict);
  return wrapCcittInTiff(storedData(pdf, image), p);
}

// ---- Decoding to 8-bit gray or RGB -----------------------------------------------------------

enum class Model { Gray, Rgb, Cmyk, Lab, Separation };

// For an indexed space, model and components describe the base space of the palette entries; the
// pixels themselves hold one index each.
struct Space {
  Model model = Model::Gray;
  int components = 1;
  bool indexed = false;
  int hival = 0;
  std::vector<uint8_t> palette;  // (hival + 1) * base components bytes
  double whiteX = 0.9642, whiteZ = 0.8249;
  double range[4] = {-100, 100, -100, 100};  // Lab a* and b*
};

// Returns nullopt for a space that cannot be converted, such as DeviceN or Pattern, which makes
// toRaster give up on the image. depth is 1 while the base of an Indexed space is being read.
std::optional<Space> baseSpace(QPDFObjectHandle cs, int depth = 0) {
  int n = 0;
  std::string family = colorSpaceFamily(cs, &n);
  Space s;
  if (family == "DeviceGray" || family == "CalGray" || family == "G") return s;
  if (family == "DeviceRGB" || family == "CalRGB" || family == "RGB") {
    s.model = Model::Rgb;
    s.components = 3;
    return s;
  }
  if (family == "DeviceCMYK" || family == "CMYK") {
    s.model = Model::Cmyk;
    s.components = 4;
    return s;
  }
  if (family == "ICCBased") {
    // The ICC profile is not applied: its component count alone chooses gray, RGB or CMYK.
    if (n == 1) return s;
    if (n == 3 || n == 4) {
      s.model = n == 3 ? Model::Rgb : Model::Cmyk;
      s.components = n;
      return s;
    }
    return std::nullopt;
  }
  if (family == "Lab") {
    s.model = Model::Lab;
    s.components = 3;
    auto dict = cs.getArrayNItems() > 1 ? cs.getArrayItem(1) : QPDFObjectHandle::newNull();
    if (dict.isDictionary()) {
      auto white = dict.getKey("/WhitePoint");
      if (white.isArray() && white.getArrayNItems() == 3) {
        white.getArrayItem(0).getValueAsNumber(s.whiteX);
        white.getArrayItem(2).getValueAsNumber(s.whiteZ);
      }
      auto range = dict.getKey("/Range");
      if (range.isArray() && range.getArrayNItems() == 4)
        for (int i = 0; i < 4; ++i) range.getArrayItem(i).getValueAsNumber(s.range[i]);
    }
    return s;
  }
  if (family == "Separation") {
    s.model = Model::Separation;
    return s;
  }
  // The depth test refuses an Indexed space as the base of another, so the recursion goes one
  // level at most, even when an array refers to itself.
  if ((family == "Indexed" || family == "I") && depth == 0 && cs.getArrayNItems() >= 4) {
    auto base = baseSpace(cs.getArrayItem(1), 1);
    long long hival = 0;
    if (!base || base->indexed || !cs.getArrayItem(2).getValueAsInt(hival) || hival < 0 || hival > 255)
      return std::nullopt;
    Space indexed = *base;
    indexed.indexed = true;
    indexed.hival = static_cast<int>(hival);
    auto lookup = cs.getArrayItem(3);
    std::string table = lookup.isString()   ? lookup.getStringValue()
                        : lookup.isStream() ? bytesOf(lookup.getStreamData(qpdf_dl_all))
                                            : std::string();
    // A hival of 255 over an RGB base needs 256 * 3 = 768 bytes. A shorter table is filled with
    // zeros and a longer one cut, so each index from 0 to hival has a whole entry to read.
    size_t needed = static_cast<size_t>(hival + 1) * base->components;
    table.resize(std::max(table.size(), needed), '\0');
    indexed.palette.assign(table.begin(), table.begin() + static_cast<long>(needed));
    return indexed;
  }
  return std::nullopt;
}

uint8_t clamp8(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// One colour (components as 0..1, Lab in its own ranges) to 8-bit gray or RGB.
void emit(const Space& s, const double* c, std::vector<uint8_t>& out) {
  switch (s.model) {
    case Model::Gray:
      out.push_back(clamp8(c[0] * 255));
      return;
    case Model::Separation:
      // A tint of 1 is full ink and so becomes black, and 0 becomes white. The ink's own colour is
      // not used: a tint of 0.25 gives 0.75 * 255, rounded to 191.
      out.push_back(clamp8((1 - c[0]) * 255));
      return;
    case Model::Rgb:
      for (int i = 0; i < 3; ++i) out.push_back(clamp8(c[i] * 255));
      return;
    case Model::Cmyk:
      // Each ink dims what the black ink lets through: C 0.5 with K 0.2 gives a red of 0.5 * 0.8 *
      // 255 = 102.
      for (int i = 0; i < 3; ++i) out.push_back(clamp8((1 - c[i]) * (1 - c[3]) * 255));
      return;
    case Model::Lab: {
      // Lab to XYZ: L* 100 with a* and b* at 0 makes all three values 1, which is the white point
      // itself.
      double fy = (c[0] + 16) / 116, fx = fy + c[1] / 500, fz = fy - c[2] / 200;
      auto inv = [](double t) {
        return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29);
      };
      double x = s.whiteX * inv(fx), y = inv(fy), z = s.whiteZ * inv(fz);
      // XYZ relative to D50 white to linear sRGB; the loop below adds the sRGB gamma curve.
      double rgb[3] = {3.1338561 * x - 1.6168667 * y - 0.4906146 * z,
                       -0.9787684 * x + 1.9161415 * y + 0.0334540 * z,
                       0.0719453 * x - 0.2289914 * y + 1.4052427 * z};
      for (double v : rgb) {
        // Colours outside sRGB are cut to its range before the curve is applied.
        v = std::clamp(v, 0.0, 1.0);
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        out.push_back(clamp8(v * 255));
      }
      return;
    }
  }
}

// JBIG2 data decoded to the filter's 1-bit rows (0 = black), with its globals when it has any.
std::string decodedJbig2(QPDF& pdf, QPDFObjectHandle image) {
  // The globals hold segments that several images can share, and the page data may refer to them,
  // so both go to the decoder. A decoding error is thrown, and extractImages then skips this
  // image.
  std::string data = storedData(pdf, image);
  std::string globals;
  auto globalsStream = lastParms(image.getDict()).getKey("/JBIG2Globals");
  if (globalsStream.isStream()) globals = bytesOf(globalsStream.getStreamData(qpdf_dl_generalized));
  auto view = [](const std::string& s) {
    return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  auto result = decodeJbig2(view(data), view(globals));
  if (!result.ok()) throw std::runtime_error(result.error);
  return std::string(result.value.bits.begin(), result.value.bits.end());
}

// Pixels as 8-bit gray or RGB; decoded is the image's data with every filter undone (null: the
// stream is decoded here).
bool toRaster(QPDFObjectHandle image, const ImageFacts& facts, int width, int height,
              const std::string* decoded, std::vector<uint8_t>& out, int& channels) {
  auto dict = image.getDict();
  int bpc = facts.bitsPerComponent;
  std::optional<Space> space;
  // A mask has no colour space and is one bit deep, so neither entry is taken from the dictionary.
  if (facts.imageMask) {
    space = Space{};
    bpc = 1;
  } else {
    space = baseSpace(dict.getKey("/ColorSpace"));
  }
  if (!space || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)) return false;
  // n counts the samples stored per pixel, baseN further down the components after the palette
  // lookup: 1 and 3 for an Indexed space over RGB.
  const int n = space->indexed ? 1 : space->components;
  const double maxValue = std::pow(2.0, bpc) - 1;

  // Decode ranges per component; masks paint where the sample is 0 by default.
  std::vector<double> decode;
  for (int i = 0; i < n; ++i) {
    if (space->indexed) {
      // This range maps an index to itself: with 4 bits, sample 5 gives 0 + 5 * 15 / 15 = 5.
      decode.insert(decode.end(), {0, maxValue});
    } else if (space->model == Model::Lab) {
      if (i == 0)
        decode.insert(decode.end(), {0, 100});
      else
        decode.insert(decode.end(), {space->range[2 * (i - 1)], space->range[2 * (i - 1) + 1]});
    } else {
      decode.insert(decode.end(), {0, 1});
    }
  }
  auto given = dict.getKey("/Decode");
  // An array of the wrong length is ignored and the defaults stay.
  if (given.isArray() && given.getArrayNItems() == 2 * n)
    for (int i = 0; i < 2 * n; ++i) given.getArrayItem(i).getValueAsNumber(decode[i]);

  std::string data = decoded ? *decoded : bytesOf(image.getStreamData(qpdf_dl_all));
  // Rows start on a byte boundary: 10 pixels of one bit take (10 + 7) / 8 = 2 bytes. The sample
  // loop does not check bounds, so the data must be filled up to the full height first.
  const size_t rowBytes = (static_cast<size_t>(width) * n * bpc + 7) / 8;
  if (data.size() < rowBytes * height) data.resize(rowBytes * height, '\0');  // short data: blank rest

  const int baseN = space->components;
  channels = (space->model == Model::Gray || space->model == Model::Separation) ? 1 : 3;
  out.clear();
  out.reserve(static_cast<size_t>(width) * height * channels);
  // Sized for the larger count, because an indexed pixel reads one value and then spreads its
  // palette entry over baseN values in the same place.
  std::vector<double> c(std::max(n, baseN));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(data.data()) + rowBytes * y;
    size_t bit = 0;
    for (int x = 0; x < width; ++x) {
      for (int i = 0; i < n; ++i) {
        unsigned v;
        if (bpc == 8) {
          v = row[bit / 8];
        } else if (bpc == 16) {
          v = (row[bit / 8] << 8) | row[bit / 8 + 1];
        } else {
          // Samples are packed from the high bit down. With 2 bits at bit 4 the shift is 8 - 2 - 4
          // = 2, which picks the third pair. Depths 1, 2 and 4 divide 8, so no sample crosses a
          // byte.
          v = (row[bit / 8] >> (8 - bpc - bit % 8)) & ((1u << bpc) - 1);
        }
        bit += bpc;
        // Maps 0..maxValue onto the Decode range; with [1 0] sample 0 gives 1 and the highest
        // sample gives 0.
        c[i] = decode[2 * i] + v * (decode[2 * i + 1] - decode[2 * i]) / maxValue;
      }
      if (facts.imageMask) {
        // A stencil paints (black) where the decoded sample is 0.
        out.push_back(c[0] < 0.5 ? 0 : 255);
      } else if (space->indexed) {
        // A Decode array in the file can map a sample outside the palette, so the index is limited
        // before it is used as an offset.
        int index = std::clamp(static_cast<int>(std::lround(c[0])), 0, space->hival);
        const uint8_t* entry = space->palette.data() + static_cast<size_t>(index) * baseN;
        for (int i = 0; i < baseN; ++i) {
          // Palette bytes span each component's whole range. For Lab they are stretched again:
          // byte 128 with a range of -100 to 100 gives about 0.39.
          c[i] = entry[i] / 255.0;
          if (space->model == Model::Lab)
            c[i] = i == 0 ? c[i] * 100
                          : space->range[2 * (i - 1)] +
                                c[i] * (space->range[2 * (i - 1) + 1] - space->range[2 * (i - 1)]);
        }
        emit(*space, c.data(), out);
      } else {
        emit(*space, c.data(), out);
      }
    }
  }
  return true;
}

// ---- Files -----------------------------------------------------------------------------------

// Creates dir/name.ext, or "name 2.ext", "name 3.ext" ... when taken, and writes data. False when
// no free name could be made; a write that fails (a full disk) throws, and the file goes again.
bool writeNew(const std::string& dir, const std::string& name, const std::string& ext,
              const std::string& data) {
  for (int attempt = 1; attempt < 10000; ++attempt) {
    std::string file = name + (attempt > 1 ? " " + std::to_string(attempt) : "") + "." + ext;
    std::string path = dir.empty() || dir == "." ? file : dir + "/" + file;
    // O_EXCL makes the test for an existing file and its creation one step, so a file that another
    // process creates in between is not overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw JobError("The image file \"" + path + "\" could not be created: " + std::strerror(errno));
    }
    try {
      // writeAndClose closes fd even when it throws, so the handler only has to remove the
      // incomplete file.
      writeAndClose(fd, data, "The image file \"" + path + "\"");
    } catch (...) {
      ::unlink(path.c_str());
      throw;
    }
    return true;
  }
  return false;
}

}  // namespace

int extractImages(QPDF& pdf, const ImageUseMap& uses, const std::string& baseName, const std::string& dir) {
  int written = 0;
  int page = 0, numberOnPage = 0;
  for (const ImageUse* use : usesInDrawingOrder(uses)) {
    if (use->isSoftMask) continue;
    auto image = pdf.getObjectByObjGen(use->image);
    if (!image.isStream() || use->pixelWidth <= 0 || use->pixelHeight <= 0) continue;
    // The uses come sorted by page and start from page 1, so the first image sets page, and the
    // count restarts once for each page.
    if (use->firstPage != page) {
      page = use->firstPage;
      numberOnPage = 0;
    }
    try {
      ImageFacts facts = imageFacts(image, *use, pdf);
      // Filters are listed in decoding order, so the last one is the image codec; any before it
      // merely wrap its data.
      std::string last = facts.filters.empty() ? "" : facts.filters.back();
      std::string ext, data;
      if (last == "DCTDecode" || last == "DCT") {
        ext = "jpg";
        data = storedData(pdf, image);
      } else if (last == "JPXDecode") {
        ext = "jp2";
        data = storedData(pdf, image);
      } else if (last == "CCITTFaxDecode" || last == "CCF") {
        ext = "tif";
        data = tiffOf(pdf, image, use->pixelHeight);
      } else {
        // Pixels too large for memory are not worth a file anyone can open.
        if (static_cast<double>(use->pixelWidth) * use->pixelHeight > 4.0e8) continue;
        std::vector<uint8_t> pixels;
        int channels = 0;
        std::string jbig2;
        if (last == "JBIG2Decode") jbig2 = decodedJbig2(pdf, image);
        // JBIG2 rows are handed over decoded; for other filters the null makes toRaster ask qpdf
        // for the data.
        if (!toRaster(image, facts, use->pixelWidth, use->pixelHeight,
                      last == "JBIG2Decode" ? &jbig2 : nullptr, pixels, channels))
          continue;
        ext = "png";
        data = encodePng(use->pixelWidth, use->pixelHeight, channels, pixels);
      }
      std::string name = baseName + "-" + std::to_string(page) + "-" + std::to_string(numberOnPage + 1);
      if (writeNew(dir, name, ext, data)) {
        // Advances only after a file is written, so skipped images leave no gap: if the second of
        // three images on page 4 fails, the files end in -4-1 and -4-2.
        ++numberOnPage;
        ++written;
      }
    } catch (JobError&) {
      throw;  // the file could not be written: the later ones would fail the same way
    } catch (std::exception&) {
      // An image whose data cannot be read is left out; the others are still written.
    }
  }
  return written;
}

}  // namespace pdfopt
