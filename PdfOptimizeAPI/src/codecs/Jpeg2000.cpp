// JPEG 2000 decoding: an openjpeg memory stream and the conversion of its components.
#include "codecs/Jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pdfopt {

namespace {

constexpr uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};

// The callbacks keep position at or below data.size(), so the subtractions of the two cannot wrap.
struct MemoryStream {
  ByteView data;
  size_t position = 0;
};

// A short read is normal and the end is reported as -1, openjpeg's sign for it: with 100 bytes and
// position 90, a request for 64 returns 10 and the next one -1.
OPJ_SIZE_T readStream(void* buffer, OPJ_SIZE_T size, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (s->position >= s->data.size()) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(size, s->data.size() - s->position);
  std::memcpy(buffer, s->data.data() + s->position, n);
  s->position += n;
  return n;
}

// Moves are cut off at both ends of the data and the distance really covered is returned: from
// position 5, a count of -8 goes to 0 and returns -5.
OPJ_OFF_T skipStream(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (count < 0) {
    const size_t back = std::min<size_t>(static_cast<size_t>(-count), s->position);
    s->position -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  const size_t forward = std::min<size_t>(static_cast<size_t>(count), s->data.size() - s->position);
  s->position += forward;
  return static_cast<OPJ_OFF_T>(forward);
}

OPJ_BOOL seekStream(OPJ_OFF_T offset, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  // An offset equal to the size is allowed; the next read then reports the end.
  if (offset < 0 || static_cast<uint64_t>(offset) > s->data.size()) return OPJ_FALSE;
  s->position = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

void keepError(const char* message, void* user) {
  auto* text = static_cast<std::string*>(user);
  // The first error is kept, and its trailing newline is cut because the text ends up inside a
  // one-line failure message.
  if (text->empty() && message) {
    *text = message;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  }
}
void ignoreMessage(const char*, void*) {}

// With these deleters the early returns of decodeImage release what openjpeg has created so far.
struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// A component's sample scaled to 8 bits.
inline uint8_t to8(int32_t v, const opj_image_comp_t& c) {
  // Moves signed samples up by half the range, so 8-bit -128..127 becomes 0..255. The shifts need
  // a precision of 1 to 31, which decodeJpeg2000 checks before any sample is converted.
  if (c.sgnd) v += 1 << (c.prec - 1);
  const int32_t maxValue = static_cast<int32_t>((1u << c.prec) - 1);
  // Lossy decoding can overshoot the nominal range; unclamped, such a value would wrap in the cast
  // to a byte.
  v = std::clamp(v, 0, maxValue);
  if (c.prec == 8) return static_cast<uint8_t>(v);
  // Higher precisions keep their top 8 bits: 12-bit 4095 >> 4 gives 255.
  if (c.prec > 8) return static_cast<uint8_t>(v >> (c.prec - 8));
  // Lower precisions are stretched so that the maximum becomes 255, and adding half the divisor
  // rounds: 5-bit 16 gives (4080 + 15) / 31 = 132.
  return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
}

inline uint8_t clampByte(double v) {
  // The cast truncates, so 0.5 is added first to round; 254.7 becomes 255.2, is clamped to 255.0
  // and gives 255.
  return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

bool plausibleIcc(const uint8_t* data, uint32_t size) {
  // An ICC profile has a 128-byte header with "acsp" at offset 36, followed by a 4-byte tag count,
  // hence at least 132 bytes.
  return data && size >= 132 && std::memcmp(data + 36, "acsp", 4) == 0;
}

using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// The format of the data: a JP2 file or a bare codestream.
bool formatOf(ByteView data, OPJ_CODEC_FORMAT& format) {
  if (data.size() >= sizeof kJp2Signature &&
      std::memcmp(data.data(), kJp2Signature, sizeof kJp2Signature) == 0)
    format = OPJ_CODEC_JP2;
  else if (data.size() >= sizeof kCodestreamStart &&
           std::memcmp(data.data(), kCodestreamStart, sizeof kCodestreamStart) == 0)
    format = OPJ_CODEC_J2K;
  else
    return false;
  return true;
}

// The image openjpeg decodes from the data, its samples as 32-bit integers per component.
Result<ImagePtr> decodeImage(ByteView data, const Jpeg2000DecodeOptions& options) {
  using Out = Result<ImagePtr>;
  OPJ_CODEC_FORMAT format;
  if (!formatOf(data, format)) return Out::failure("not JPEG 2000 data");
  // A negative count would turn into a huge one in the unsigned cp_reduce.
  if (options.reduceLevels < 0 || options.reduceLevels > 32) return Out::failure("invalid reduction");

  // Declared before the codec, which holds a pointer to it, and so destroyed after it.
  std::string error;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
  if (!codec) return Out::failure("openjpeg decoder unavailable");
  opj_set_error_handler(codec.get(), keepError, &error);
  opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
  opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  parameters.cp_reduce = static_cast<OPJ_UINT32>(options.reduceLevels);
  if (!opj_setup_decoder(codec.get(), &parameters)) return Out::failure("openjpeg setup failed: " + error);

  // The stream only points at this object and gets no function to free it, so it must live as long
  // as the stream does.
  MemoryStream memory{data, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!stream) return Out::failure("openjpeg stream unavailable");
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), data.size());
  opj_stream_set_read_function(stream.get(), readStream);
  opj_stream_set_skip_function(stream.get(), skipStream);
  opj_stream_set_seek_function(stream.get(), seekStream);

  opj_image_t* rawImage = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &rawImage)) {
    // No ImagePtr owns the image yet, so a header that fails halfway needs this explicit destroy.
    if (rawImage) opj_image_destroy(rawImage);
    return Out::failure("JPEG 2000 header unreadable: " + error);
  }
  ImagePtr image(rawImage);
  // The corners are unsigned, so they are compared before subtracting. The size check comes before
  // opj_decode to turn down an oversized image by its header alone; three components count as 12
  // bytes per pixel.
  const uint64_t gridWidth = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
  const uint64_t gridHeight = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
  // openjpeg holds every sample as a 32-bit integer while decoding.
  if (image->numcomps == 0 || !decodedSizeAllowed(gridWidth, gridHeight, uint64_t{image->numcomps} * 4))
    return Out::failure("JPEG 2000 image too large");
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
    return Out::failure("JPEG 2000 decoding failed" + (error.empty() ? std::string() : ": " + error));
  return Out::success(std::move(image));
}

// Which components carry colour and which opacity; empty colour with `error` set when the
// components make no image we can use.
struct ComponentRoles {
  // Indices into image.comps, in component order.
  std::vector<uint32_t> colour, opacity;
  std::string error;
};

ComponentRoles componentRoles(const opj_image_t& image) {
  ComponentRoles roles;
  const uint32_t count = image.numcomps;
  bool alphaFlagged = false;
  for (uint32_t i = 0; i < count; ++i) alphaFlagged = alphaFlagged || image.comps[i].alpha;
  for (uint32_t i = 0; i < count; ++i) (image.comps[i].alpha ? roles.opacity : roles.colour).push_back(i);
  const OPJ_COLOR_SPACE space = image.color_space;
  if (!alphaFlagged) {
    // Without a flag, the count and colour space decide whether the last component is opacity.
    // Four components in an unspecified space all stay colour and end up as CMYK.
    const bool extraIsAlpha = (count == 2) ||
                              (count == 4 && (space == OPJ_CLRSPC_SRGB || space == OPJ_CLRSPC_SYCC)) ||
                              (count == 5 && space == OPJ_CLRSPC_CMYK);
    if (extraIsAlpha) {
      roles.opacity.push_back(roles.colour.back());
      roles.colour.pop_back();
    }
  }
  // This also catches data whose components are all flagged as opacity, so callers that see no
  // error can rely on colour[0].
  if (roles.colour.size() != 1 && roles.colour.size() != 3 && roles.colour.size() != 4)
    roles.error = "unsupported number of JPEG 2000 components";
  else if (space == OPJ_CLRSPC_EYCC)
    roles.error = "e-sYCC JPEG 2000 images are not supported";
  else if (space == OPJ_CLRSPC_CMYK && roles.colour.size() != 4)
    roles.error = "inconsistent JPEG 2000 colour space";
  return roles;
}

// The components at 8 bits on the grid of the first colour component at full resolution, sYCC
// turned into RGB.
void fillSamples(const opj_image_t& image, const ComponentRoles& roles, Jpeg2000Image& out) {
  PixelImage& pixels = out.image;
  const uint32_t width = static_cast<uint32_t>(pixels.width), height = static_cast<uint32_t>(pixels.height);
  // Maps an output pixel to the component's own grid: with dx = 2, column 5 reads sample 2. The
  // clamp repeats the last sample where a component covers less than the output.
  auto sample = [&](uint32_t index, uint32_t x, uint32_t y) {
    const opj_image_comp_t& c = image.comps[index];
    const uint32_t cx = std::min(x / c.dx, c.w - 1), cy = std::min(y / c.dy, c.h - 1);
    return to8(c.data[static_cast<size_t>(cy) * c.w + cx], c);
  };
  const size_t n = roles.colour.size();
  const bool ycc = image.color_space == OPJ_CLRSPC_SYCC && n == 3;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels.samples.data() + static_cast<size_t>(y) * pixels.rowBytes();
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = row + static_cast<size_t>(x) * n;
      for (size_t c = 0; c < n; ++c) px[c] = sample(roles.colour[c], x, y);
      if (ycc) {
        // All three values are read before px is overwritten. With Y 100, Cb 128 and Cr 178, cb is
        // 0 and cr is 50, which gives R 170, G 64 and B 100.
        const double yy = px[0], cb = px[1] - 128.0, cr = px[2] - 128.0;
        px[0] = clampByte(yy + 1.402 * cr);
        px[1] = clampByte(yy - 0.344136 * cb - 0.714136 * cr);
        px[2] = clampByte(yy + 1.772 * cb);
      }
    }
  }
  // Only the first opacity component is used; further ones are ignored.
  if (!roles.opacity.empty()) {
    out.alpha.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        out.alpha[static_cast<size_t>(y) * width + x] = sample(roles.opacity[0], x, y);
  }
}

}  // namespace

Result<Jpeg2000Image> decodeJpeg2000(ByteView data, const Jpeg2000DecodeOptions& options) {
  using Out = Result<Jpeg2000Image>;
  // Owns the openjpeg image that the references below point into, so it has to stay alive until
  // the samples are copied.
  auto decoded = decodeImage(data, options);
  if (!decoded.ok()) return Out::failure(decoded.error);
  const opj_image_t& image = *decoded.value;
  const ComponentRoles roles = componentRoles(image);
  if (!roles.error.empty()) return Out::failure(roles.error);

  const opj_image_comp_t& first = image.comps[roles.colour[0]];
  // The first colour component sets the output size: 50 samples at a spacing of 2 make 100
  // columns.
  const uint32_t width = first.w * first.dx, height = first.h * first.dy;
  // Every component has to pass before fillSamples, which divides by dx and dy, subtracts 1 from w
  // and h and shifts by the precision.
  for (uint32_t i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec < 1 || c.prec > 31)
      return Out::failure("damaged JPEG 2000 component");
  }
  // A second check, now for the output: one byte per sample on the first colour component's grid,
  // where decodeImage counted four on the reference grid.
  if (!decodedSizeAllowed(width, height, roles.colour.size() + roles.opacity.size()))
    return Out::failure("JPEG 2000 image too large");

  Out result;
  Jpeg2000Image& out = result.value;
  PixelImage& pixels = out.image;
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  pixels.components = static_cast<int>(roles.colour.size());
  // componentRoles let through only one, three or four colour components, so the last case means
  // four.
  pixels.model = roles.colour.size() == 1   ? PixelModel::Gray
                 : roles.colour.size() == 3 ? PixelModel::Rgb
                                            : PixelModel::Cmyk;
  pixels.samples.resize(pixels.rowBytes() * height);
  out.bitsPerComponent = static_cast<int>(first.prec);
  out.colorSpecified = image.color_space != OPJ_CLRSPC_UNSPECIFIED && image.color_space != OPJ_CLRSPC_UNKNOWN;
  // An implausible profile is left out without failing the decode.
  if (plausibleIcc(image.icc_profile_buf, image.icc_profile_len))
    pixels.iccProfile.assign(image.icc_profile_buf, image.icc_profile_buf + image.icc_profile_len);
  // Runs last because it relies on the dimensions and the sample buffer set above.
  fillSamples(image, roles, out);
  return result;
}

}  // namespace pdfopt
