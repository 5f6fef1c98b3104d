// JPEG decoding through libjpeg, reading the markers PDF images depend on.
#include "codecs/JpegDecoder.h"

#include "codecs/JpegSupport.h"

#include <cstring>
#include <memory>

namespace pdfopt {

namespace {

// Turns JPEG bytes into header facts or a pixel raster by driving libjpeg over memory. Both entry
// points check the start marker, arm setjmp, create the decompressor and read the header, after
// which checkHeader and infoFromHeader can use cinfo. decodeJpeg goes on to choose colour spaces
// and scale, starts decompression and pulls the rows. The error manager is shared with libjpeg's
// callbacks: fatal errors jump back to the setjmp, while warnings are counted and judged at the
// end.
constexpr unsigned kIccMarker = JPEG_APP0 + 2;
constexpr char kIccSignature[] = "ICC_PROFILE";  // followed by a NUL, sequence number and count
constexpr size_t kIccHeader = 14;

// Lives on the heap because it changes after setjmp: changed local variables are indeterminate
// after a longjmp, heap memory is not. cinfo holds pointers to errors and source, so the three
// must live equally long.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  jpeg::ErrorManager errors;
  jpeg::MemorySource source;
  bool created = false;
};

// Joins the ICC_PROFILE chunks in their sequence order; empty when absent or inconsistent.
Bytes iccFromMarkers(jpeg_decompress_struct& cinfo) {
  int count = 0;
  for (auto* m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != kIccMarker || m->data_length < kIccHeader) continue;
    // sizeof counts the terminating NUL, so 12 bytes are compared; byte 12 is then the sequence
    // number, byte 13 the chunk count, and the profile data starts at 14.
    if (std::memcmp(m->data, kIccSignature, sizeof kIccSignature) != 0) continue;
    if (count == 0)
      count = m->data[13];
    else if (count != m->data[13])
      return {};
  }
  if (count == 0) return {};
  Bytes profile;
  // Sequence numbers start at 1 and chunks may be stored out of order, hence one search of the
  // list per number. With count 3 and only chunks 1 and 3 present, the search for 2 fails and no
  // profile is returned; of duplicates the first is used.
  for (int seq = 1; seq <= count; ++seq) {
    bool found = false;
    for (auto* m = cinfo.marker_list; m; m = m->next) {
      if (m->marker != kIccMarker || m->data_length < kIccHeader) continue;
      if (std::memcmp(m->data, kIccSignature, sizeof kIccSignature) != 0 || m->data[12] != seq) continue;
      profile.insert(profile.end(), m->data + kIccHeader, m->data + m->data_length);
      found = true;
      break;
    }
    if (!found) return {};
  }
  return profile;
}

JpegInfo infoFromHeader(jpeg_decompress_struct& cinfo) {
  JpegInfo info;
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  info.components = cinfo.num_components;
  info.model = cinfo.num_components == 1   ? PixelModel::Gray
               : cinfo.num_components == 3 ? PixelModel::Rgb
                                           : PixelModel::Cmyk;
  info.progressive = cinfo.progressive_mode;
  info.adobeMarker = cinfo.saw_Adobe_marker;
  info.adobeTransform = cinfo.saw_Adobe_marker ? cinfo.Adobe_transform : -1;
  info.adobeInverted = cinfo.saw_Adobe_marker && cinfo.num_components == 4;
  info.iccProfile = iccFromMarkers(cinfo);
  return info;
}

// Starts decompression up to the header; shared by both entry points. Returns an error text, or
// an empty one when the header is usable.
std::string checkHeader(const jpeg_decompress_struct& cinfo) {
  if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4)
    return "unsupported number of JPEG components";
  if (cinfo.data_precision != 8) return "unsupported JPEG sample precision";
  if (!decodedSizeAllowed(cinfo.image_width, cinfo.image_height, static_cast<uint64_t>(cinfo.num_components)))
    return "JPEG image too large";
  return {};
}

}  // namespace

Result<JpegInfo> readJpegInfo(ByteView data) {
  using Out = Result<JpegInfo>;
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return Out::failure("not JPEG data");
  auto decoder = std::make_unique<Decoder>();
  decoder->cinfo.err = jpeg::installErrorManager(decoder->errors);
  if (setjmp(decoder->errors.jump)) {
    if (decoder->created) jpeg_destroy_decompress(&decoder->cinfo);
    return Out::failure(std::string("JPEG header unreadable: ") + decoder->errors.message);
  }
  jpeg_create_decompress(&decoder->cinfo);
  decoder->created = true;
  jpeg::useMemorySource(&decoder->cinfo, decoder->source, data);
  // Must precede jpeg_read_header, as libjpeg drops APP2 data unless told to save it; 0xFFFF is
  // above the longest marker payload, so no chunk is cut short.
  jpeg_save_markers(&decoder->cinfo, kIccMarker, 0xFFFF);
  if (jpeg_read_header(&decoder->cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&decoder->cinfo);
    return Out::failure("JPEG header unreadable");
  }
  std::string problem = checkHeader(decoder->cinfo);
  // Copied out before the destroy, which frees the marker list the profile is read from. With a
  // bad header the info is simply dropped.
  JpegInfo info = infoFromHeader(decoder->cinfo);
  jpeg_destroy_decompress(&decoder->cinfo);
  if (!problem.empty()) return Out::failure(problem);
  return Out::success(std::move(info));
}

Result<JpegImage> decodeJpeg(ByteView data, const JpegDecodeOptions& options) {
  using Out = Result<JpegImage>;
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return Out::failure("not JPEG data");
  const int eighths = options.scaleEighths;
  if (eighths < 1 || eighths > 8) return Out::failure("unsupported scale");

  auto decoder = std::make_unique<Decoder>();
  auto result = std::make_unique<JpegImage>();
  jpeg_decompress_struct& cinfo = decoder->cinfo;
  cinfo.err = jpeg::installErrorManager(decoder->errors);
  if (setjmp(decoder->errors.jump)) {
    if (decoder->created) jpeg_destroy_decompress(&decoder->cinfo);
    return Out::failure(std::string("JPEG decoding failed: ") + decoder->errors.message);
  }
  jpeg_create_decompress(&cinfo);
  decoder->created = true;
  jpeg::useMemorySource(&cinfo, decoder->source, data);
  jpeg_save_markers(&cinfo, kIccMarker, 0xFFFF);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return Out::failure("JPEG header unreadable");
  }
  if (std::string problem = checkHeader(cinfo); !problem.empty()) {
    jpeg_destroy_decompress(&cinfo);
    return Out::failure(problem);
  }
  result->info = infoFromHeader(cinfo);

  // libjpeg guesses the stored colour space while reading the header, so the override belongs
  // between that and jpeg_start_decompress. With three components, 0 passes the samples on as RGB
  // and 1 converts them from YCbCr; -1 keeps the guess.
  if (!cinfo.saw_Adobe_marker && options.colorTransform >= 0) {
    if (cinfo.num_components == 3) cinfo.jpeg_color_space = options.colorTransform ? JCS_YCbCr : JCS_RGB;
    if (cinfo.num_components == 4) cinfo.jpeg_color_space = options.colorTransform ? JCS_YCCK : JCS_CMYK;
  }
  cinfo.out_color_space = cinfo.num_components == 1   ? JCS_GRAYSCALE
                          : cinfo.num_components == 3 ? JCS_RGB
                                                      : JCS_CMYK;
  cinfo.scale_num = static_cast<unsigned>(eighths);
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);

  PixelImage& image = result->image;
  // The output size is read after jpeg_start_decompress and reflects the scale, while info keeps
  // the full size: at 3 eighths a width of 1001 gives 376 here and 1001 there.
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.model = result->info.model;
  image.components = cinfo.output_components;
  image.iccProfile = result->info.iccProfile;
  image.samples.resize(image.rowBytes() * static_cast<size_t>(image.height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {image.samples.data() + static_cast<size_t>(cinfo.output_scanline) * image.rowBytes()};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);

  // Checked after jpeg_finish_decompress so that warnings from the header to the end marker count.
  // errors belongs to decoder, not to cinfo, and outlives the destroy.
  if (decoder->errors.warnings > 0 && !options.acceptDamaged)
    return Out::failure(std::string("damaged JPEG data: ") + decoder->errors.firstWarning);
  return Out::success(std::move(*result));
}

}  // namespace pdfopt
