// JPEG encoding through libjpeg with the settings that make small PDF images.
#include "codecs/JpegEncoder.h"

#include "codecs/JpegSupport.h"

#include <algorithm>
#include <memory>

namespace pdfopt {

namespace {

// Everything libjpeg touches lives here, allocated before setjmp, so nothing the error path
// reads has been changed in a register since.
struct Encoder {
  jpeg_compress_struct cinfo{};
  jpeg::ErrorManager errors;
  jpeg::VectorDestination destination;
  Bytes out;
  Bytes invertedRow;
  bool created = false;
};

}  // namespace

Result<JpegStream> encodeJpeg(const PixelImage& image, int requestedQuality, JpegScan scan,
                              JpegChroma chroma) {
  using Out = Result<JpegStream>;
  // Guarantees that samples holds exactly height rows of rowBytes(), which the row pointers below
  // rely on; the component check then ties the row length to what libjpeg reads per pixel.
  if (!image.valid()) return Out::failure("invalid image");
  J_COLOR_SPACE space = JCS_UNKNOWN;
  switch (image.model) {
    case PixelModel::Gray:
      space = JCS_GRAYSCALE;
      break;
    case PixelModel::Rgb:
      space = JCS_RGB;
      break;
    case PixelModel::Cmyk:
      space = JCS_CMYK;
      break;
    default:
      return Out::failure("JPEG encoding supports gray, RGB and CMYK images");
  }
  if (image.components != componentsOf(image.model))
    return Out::failure("component count does not match the model");
  if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
    return Out::failure("image too large for JPEG");
  // Not changed after setjmp, so longjmp cannot leave it stale.
  const int quality = std::clamp(requestedQuality, 1, 100);

  auto encoder = std::make_unique<Encoder>();
  jpeg_compress_struct& cinfo = encoder->cinfo;
  cinfo.err = jpeg::installErrorManager(encoder->errors);
  if (setjmp(encoder->errors.jump)) {
    if (encoder->created) jpeg_destroy_compress(&encoder->cinfo);
    return Out::failure(std::string("JPEG encoding failed: ") + encoder->errors.message);
  }
  jpeg_create_compress(&cinfo);
  // Tells the setjmp branch that there is something to destroy; an error inside
  // jpeg_create_compress leaves it false.
  encoder->created = true;
  jpeg::useVectorDestination(&cinfo, encoder->destination, encoder->out);

  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = image.components;
  cinfo.in_color_space = space;
  // Derives its settings from in_color_space, so that field must be set first, and it overwrites
  // earlier choices, so quality, sampling and scan order follow it.
  jpeg_set_defaults(&cinfo);
  if (space == JCS_CMYK) jpeg_set_colorspace(&cinfo, JCS_CMYK);  // plain CMYK, Adobe marker
  // TRUE caps table entries at 255 for baseline decoders: at quality 1 the factor is 5000 %, so a
  // base entry of 16 would become 800 and is stored as 255.
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  // The defaults subsample chroma for YCbCr, so the factors go back to 1 first. Doubling those of
  // component 0 below then leaves chroma at half resolution each way: quality 89 does this, 90
  // does not.
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (space == JCS_RGB && quality < 90 && chroma == JpegChroma::ByQuality) {
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
  }
  if (scan == JpegScan::Progressive) jpeg_simple_progression(&cinfo);

  jpeg_start_compress(&cinfo, TRUE);
  const bool invert = space == JCS_CMYK;
  if (invert) encoder->invertedRow.resize(image.rowBytes());
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* row = image.samples.data() + static_cast<size_t>(cinfo.next_scanline) * image.rowBytes();
    if (invert) {
      // The caller's image is const, so each row is inverted into a reused buffer: 0 becomes 255,
      // 200 becomes 55.
      std::transform(row, row + image.rowBytes(), encoder->invertedRow.begin(),
                     [](uint8_t v) { return static_cast<uint8_t>(255 - v); });
      row = encoder->invertedRow.data();
    }
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Flushes the remaining data and calls termDestination, which trims out to its real length;
  // moving out before this would hand over unused buffer bytes.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);

  JpegStream stream;
  stream.data = std::move(encoder->out);
  stream.needsInvertedDecode = invert;
  return Out::success(std::move(stream));
}

}  // namespace pdfopt
