// Tests of JPEG 2000 decoding, on codestreams and JP2 files openjpeg encodes at test time.
#include "codecs/Jpeg2000.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstring>

namespace pdfopt {
namespace {

// Encodes small images with openjpeg and checks what decodeJpeg2000 makes of the result. encode
// turns integer planes into a raw codestream or a JP2 file, writing through three stream callbacks
// that share one Output as a growable file in memory. Because the encoding is lossless, the tests
// can compare decoded samples for equality rather than within a tolerance. Later tests vary the
// component layout, decode at reduced size, and damage the encoded bytes.
struct Output {
  Bytes data;
  size_t position = 0;
};

// The buffer grows only when a write ends past its current size, so a write after a seek back
// replaces bytes in place and keeps what follows. The JP2 writer needs this, because it goes back
// to fill in the codestream box length once the codestream is written.
OPJ_SIZE_T writeOutput(void* buffer, OPJ_SIZE_T size, void* user) {
  auto* out = static_cast<Output*>(user);
  if (out->position + size > out->data.size()) out->data.resize(out->position + size);
  std::memcpy(out->data.data() + out->position, buffer, size);
  out->position += size;
  return size;
}
// Only the position moves. If nothing is written later, the buffer does not grow, and a gap before
// a later write is filled by the resize in writeOutput.
OPJ_OFF_T skipOutput(OPJ_OFF_T count, void* user) {
  static_cast<Output*>(user)->position += static_cast<size_t>(count);
  return count;
}
// The offset counts from the start of the output, not from the current position.
OPJ_BOOL seekOutput(OPJ_OFF_T offset, void* user) {
  static_cast<Output*>(user)->position = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

// The defaults describe an opaque 8-bit unsigned component at full size. dx and dy are the
// distances between samples on the image grid, so 2 in both halves the component each way.
struct Component {
  int dx = 1, dy = 1, precision = 8;
  bool isSigned = false;
  bool alpha = false;
};

// Lossless (5/3 wavelet) encoding of `planes`, one value vector per component on its own grid.
Bytes encode(OPJ_CODEC_FORMAT format, int width, int height, const std::vector<Component>& components,
             const std::vector<std::vector<int32_t>>& planes, OPJ_COLOR_SPACE space) {
  std::vector<opj_image_cmptparm_t> parms(components.size());
  for (size_t i = 0; i < components.size(); ++i) {
    auto& p = parms[i];
    // Clearing the struct also puts the component's x0 and y0 at the origin.
    std::memset(&p, 0, sizeof p);
    p.dx = static_cast<OPJ_UINT32>(components[i].dx);
    p.dy = static_cast<OPJ_UINT32>(components[i].dy);
    // Component sizes round up so that a partly covered last column or row still gets a sample:
    // width 77 with dx 2 gives (77 + 1) / 2 = 39.
    p.w = static_cast<OPJ_UINT32>((width + components[i].dx - 1) / components[i].dx);
    p.h = static_cast<OPJ_UINT32>((height + components[i].dy - 1) / components[i].dy);
    p.prec = static_cast<OPJ_UINT32>(components[i].precision);
    p.sgnd = components[i].isSigned;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(parms.size()), parms.data(), space);
  // opj_image_create sizes the components but leaves the extent of the image grid to the caller.
  // The encoder works out its tiles from these edges.
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);
  for (size_t i = 0; i < components.size(); ++i) {
    image->comps[i].alpha = components[i].alpha;
    // The copy has no bound of its own, so a plane must hold no more than the w * h values
    // computed for its component above, and fewer would leave samples unset.
    std::copy(planes[i].begin(), planes[i].end(), image->comps[i].data);
  }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;  // lossless
  // Rate allocation makes the encoder use tcp_rates, where 0 for the single layer means that no
  // data is discarded.
  parameters.cp_disto_alloc = 1;
  // Four resolutions are three halvings, which puts the reduction by 2 in ReducedDecoding within
  // reach and the one by 20 beyond it.
  parameters.numresolution = 4;  // small test images
  // The component transform mixes the first three components sample by sample, so they must share
  // one size. sYCC is left out because its colours are already separated into luma and chroma and
  // its chroma may be subsampled.
  parameters.tcp_mct = components.size() >= 3 && space != OPJ_CLRSPC_SYCC ? 1 : 0;
  opj_codec_t* codec = opj_create_compress(format);
  // Set before opj_setup_encoder so that a rejected parameter is reported with openjpeg's own
  // message, not just as an empty result.
  opj_set_error_handler(
      codec, [](const char* m, void*) { ADD_FAILURE() << "openjpeg: " << m; }, nullptr);
  opj_setup_encoder(codec, &parameters, image);
  Output out;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  // No free function is given because out lives on the stack; it has to outlive the stream.
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, writeOutput);
  opj_stream_set_skip_function(stream, skipOutput);
  opj_stream_set_seek_function(stream, seekOutput);
  // The chain stops at the first step that fails. opj_end_compress has to run before the output is
  // used, since it completes the file and flushes the stream's buffer.
  const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  // Cleanup runs on failure as well as success, and failure is then reported to the caller as
  // empty bytes.
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok ? out.data : Bytes{};
}

// Planes of a photo-like image, one per component, at 8 bits.
std::vector<std::vector<int32_t>> planesOf(const PixelImage& image) {
  std::vector<std::vector<int32_t>> planes(static_cast<size_t>(image.components));
  // Samples are interleaved by pixel, so the index modulo the component count selects the plane:
  // in RGB, sample 4 is the green of the second pixel and goes to plane 1.
  for (size_t i = 0; i < image.samples.size(); ++i)
    planes[i % static_cast<size_t>(image.components)].push_back(image.samples[i]);
  return planes;
}

TEST(Jpeg2000, LosslessDataDecodesExactly) {
  struct Case {
    const char* name;
    OPJ_CODEC_FORMAT format;
    PixelModel model;
    OPJ_COLOR_SPACE space;
    // A raw codestream names no colour space, so the decoder has to infer the model from the
    // component count: one is gray, three RGB, four CMYK. The JP2 cases carry the colour space in
    // the file.
    bool colorSpecified;
  };
  const Case cases[] = {
      {"gray codestream", OPJ_CODEC_J2K, PixelModel::Gray, OPJ_CLRSPC_UNSPECIFIED, false},
      {"gray JP2", OPJ_CODEC_JP2, PixelModel::Gray, OPJ_CLRSPC_GRAY, true},
      {"RGB codestream", OPJ_CODEC_J2K, PixelModel::Rgb, OPJ_CLRSPC_UNSPECIFIED, false},
      {"RGB JP2", OPJ_CODEC_JP2, PixelModel::Rgb, OPJ_CLRSPC_SRGB, true},
      {"CMYK codestream", OPJ_CODEC_J2K, PixelModel::Cmyk, OPJ_CLRSPC_UNSPECIFIED, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelImage source = test::photoImage(77, 45, c.model);
    const std::vector<Component> components(static_cast<size_t>(source.components));
    const Bytes data = encode(c.format, 77, 45, components, planesOf(source), c.space);
    ASSERT_FALSE(data.empty());
    auto decoded = decodeJpeg2000(data);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.value.image.model, c.model);
    EXPECT_EQ(decoded.value.image.width, 77);
    EXPECT_EQ(decoded.value.image.height, 45);
    EXPECT_EQ(decoded.value.image.samples, source.samples);
    EXPECT_EQ(decoded.value.bitsPerComponent, 8);
    EXPECT_EQ(decoded.value.colorSpecified, c.colorSpecified);
    EXPECT_TRUE(decoded.value.alpha.empty());
  }
}

TEST(Jpeg2000, AlphaPrecisionSignAndSubsampling) {
  const int w = 40, h = 30;
  const PixelImage rgb = test::photoImage(w, h, PixelModel::Rgb);
  auto planes = planesOf(rgb);

  // RGBA in a JP2 file: the fourth component is opacity.
  std::vector<int32_t> opacity(static_cast<size_t>(w * h));
  for (size_t i = 0; i < opacity.size(); ++i) opacity[i] = static_cast<int32_t>(i % 256);
  auto withAlpha = planes;
  // The component list leaves alpha false, so this relies on the decoder taking a fourth component
  // beside sRGB colour as opacity.
  withAlpha.push_back(opacity);
  auto rgba =
      decodeJpeg2000(encode(OPJ_CODEC_JP2, w, h, std::vector<Component>(4), withAlpha, OPJ_CLRSPC_SRGB));
  ASSERT_TRUE(rgba.ok()) << rgba.error;
  EXPECT_EQ(rgba.value.image.model, PixelModel::Rgb);
  EXPECT_EQ(rgba.value.image.samples, rgb.samples);
  ASSERT_EQ(rgba.value.alpha.size(), opacity.size());
  // Index 300 lies past the first run of 256 values, so the expected opacity is 44.
  EXPECT_EQ(rgba.value.alpha[300], 300 % 256);

  // 12-bit unsigned and 8-bit signed gray both come out as 8-bit values.
  std::vector<int32_t> deep(static_cast<size_t>(w * h)), signedValues(static_cast<size_t>(w * h));
  for (size_t i = 0; i < deep.size(); ++i) {
    deep[i] = static_cast<int32_t>((i * 37) % 4096);
    signedValues[i] = static_cast<int32_t>(i % 256) - 128;
  }
  Component twelve;
  twelve.precision = 12;
  auto gray12 = decodeJpeg2000(encode(OPJ_CODEC_J2K, w, h, {twelve}, {deep}, OPJ_CLRSPC_GRAY));
  ASSERT_TRUE(gray12.ok()) << gray12.error;
  EXPECT_EQ(gray12.value.bitsPerComponent, 12);
  // Reducing 12 bits to 8 drops the low four: sample 5 is 185, and 185 >> 4 is 11.
  EXPECT_EQ(gray12.value.image.samples[5], (5 * 37 % 4096) >> 4);
  Component signed8;
  signed8.isSigned = true;
  auto graySigned = decodeJpeg2000(encode(OPJ_CODEC_J2K, w, h, {signed8}, {signedValues}, OPJ_CLRSPC_GRAY));
  ASSERT_TRUE(graySigned.ok()) << graySigned.error;
  // Sample 7 was encoded as 7 - 128 = -121, and the decoder shifts signed values up by 128 to
  // reach 7.
  EXPECT_EQ(graySigned.value.image.samples[7], 7);

  // sYCC with half-size chroma: neutral chroma gives gray RGB equal to the luma.
  Component half;
  half.dx = half.dy = 2;
  // The chroma planes hold 20 * 15 = 300 values of 128, the midpoint of the 8-bit range, which
  // stands for no colour.
  std::vector<int32_t> luma(static_cast<size_t>(w * h)), chroma(static_cast<size_t>((w / 2) * (h / 2)), 128);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<int32_t>(i % 200);
  auto ycc = decodeJpeg2000(
      encode(OPJ_CODEC_JP2, w, h, {Component{}, half, half}, {luma, chroma, chroma}, OPJ_CLRSPC_SYCC));
  ASSERT_TRUE(ycc.ok()) << ycc.error;
  EXPECT_EQ(ycc.value.image.model, PixelModel::Rgb);
  // The picked pixels have luma 0, 123 and 111, and each must appear unchanged in all three
  // channels.
  for (size_t i : {size_t{0}, size_t{123}, size_t{1111}})
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(ycc.value.image.samples[i * 3 + c], luma[i]);
}

TEST(Jpeg2000, ReducedDecoding) {
  const PixelImage gray = test::photoImage(64, 48, PixelModel::Gray);
  const Bytes data = encode(OPJ_CODEC_J2K, 64, 48, {Component{}}, planesOf(gray), OPJ_CLRSPC_GRAY);
  // A reduction of 2 halves each side twice, so 64 by 48 becomes 16 by 12.
  auto reduced = decodeJpeg2000(data, Jpeg2000DecodeOptions{2});
  ASSERT_TRUE(reduced.ok()) << reduced.error;
  EXPECT_EQ(reduced.value.image.width, 16);
  EXPECT_EQ(reduced.value.image.height, 12);
  EXPECT_FALSE(decodeJpeg2000(data, Jpeg2000DecodeOptions{20}).ok());
  EXPECT_FALSE(decodeJpeg2000(data, Jpeg2000DecodeOptions{-1}).ok());
}

TEST(Jpeg2000, MalformedInputFailsWithoutCrashing) {
  const PixelImage rgb = test::photoImage(64, 64, PixelModel::Rgb);
  for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
    const Bytes data = encode(format, 64, 64, std::vector<Component>(3), planesOf(rgb), OPJ_CLRSPC_SRGB);
    // The cuts fall in the leading headers, in the middle of the data and in the last three bytes.
    // Failure and success are both accepted, but a success must deliver a consistent image.
    for (size_t cut : {size_t{8}, size_t{40}, data.size() / 2, data.size() - 3}) {
      const Bytes truncated(data.begin(), data.begin() + static_cast<long>(cut));
      auto result = decodeJpeg2000(truncated);
      if (result.ok()) {
        EXPECT_TRUE(result.value.image.valid());  // openjpeg may fill in a damaged tail
      }
    }
    for (uint32_t seed = 0; seed < 30; ++seed) {
      Bytes noisy = data;
      const Bytes noise = test::randomBytes(24, seed);
      // The first 12 bytes stay intact, which in a JP2 file is the whole signature box, so the
      // input is still recognised. The modulo keeps the 24 noise bytes inside the data: the
      // largest start is size - 29, and the noise then ends 5 bytes before the end.
      std::copy(noise.begin(), noise.end(),
                noisy.begin() + 12 + static_cast<long>(seed * 13 % (data.size() - 40)));
      auto result = decodeJpeg2000(noisy);
      if (result.ok()) {
        EXPECT_TRUE(result.value.image.valid());
      }
    }
  }
  EXPECT_FALSE(decodeJpeg2000(Bytes{}).ok());
  EXPECT_FALSE(decodeJpeg2000(test::randomBytes(100, 1)).ok());
  Bytes fakeStart = test::randomBytes(100, 2);
  // These four bytes are the SOC and SIZ markers that open a codestream, so the input looks like
  // JPEG 2000 and has to be refused for the noise that follows.
  fakeStart[0] = 0xFF;
  fakeStart[1] = 0x4F;
  fakeStart[2] = 0xFF;
  fakeStart[3] = 0x51;
  EXPECT_FALSE(decodeJpeg2000(fakeStart).ok());
}

}  // namespace
}  // namespace pdfopt
