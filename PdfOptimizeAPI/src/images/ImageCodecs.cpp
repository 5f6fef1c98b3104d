// JPEG (libjpeg-turbo), Flate (zlib), PNG prediction, CCITT G4 (libtiff) and resampling on
// plain buffers, for the image pipeline's worker threads.
#include "images/ImageCodecs.h"

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace pdfopt {

namespace {

// ---- JPEG -------------------------------------------------------------------------------

struct JpegErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}
void jpegSilentMessage(j_common_ptr) {}

// Only plain C state lives in the frames that call setjmp; the C++ objects belong to callers.
bool decodeJpegInto(const std::string& data, int minWidth, int minHeight, PixelImage& out) {
  jpeg_decompress_struct info;
  JpegErrorTrap trap;
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = jpegErrorExit;
  trap.manager.output_message = jpegSilentMessage;
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  switch (info.num_components) {
    case 1:
      info.out_color_space = JCS_GRAYSCALE;
      break;
    case 3:
      info.out_color_space = JCS_RGB;
      break;
    case 4:
      info.out_color_space = JCS_CMYK;
      break;
    default:
      jpeg_destroy_decompress(&info);
      return false;
  }
  info.dct_method = JDCT_ISLOW;
  if (minWidth > 0 && minHeight > 0) {
    for (unsigned denom : {8u, 4u, 2u}) {
      if ((info.image_width + denom - 1) / denom >= static_cast<unsigned>(minWidth) &&
          (info.image_height + denom - 1) / denom >= static_cast<unsigned>(minHeight)) {
        info.scale_num = 1;
        info.scale_denom = denom;
        break;
      }
    }
  }
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  out.model =
      out.components == 1 ? PixelModel::Gray : (out.components == 3 ? PixelModel::Rgb : PixelModel::Cmyk);
  out.samples.resize(out.rowBytes() * out.height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.samples.data() + out.rowBytes() * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool encodeJpegInto(const PixelImage& image, int quality, unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info;
  JpegErrorTrap trap;
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = jpegErrorExit;
  trap.manager.output_message = jpegSilentMessage;
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = image.components;
  info.in_color_space = image.components == 1 ? JCS_GRAYSCALE : (image.components == 3 ? JCS_RGB : JCS_CMYK);
  jpeg_set_defaults(&info);
  // CMYK is stored as it comes (no YCCK transform), so an inverted convention survives as is.
  if (image.components == 4) jpeg_set_colorspace(&info, JCS_CMYK);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  info.optimize_coding = TRUE;
  info.dct_method = JDCT_ISLOW;
  if (image.components == 3 && quality >= 90) {
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(image.samples.data() + image.rowBytes() * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// IJG's luminance table (JPEG Annex K), in zigzag order as DQT stores it.
constexpr int kStdLuminanceZigzag[64] = {
    16, 11,  12, 14, 12, 10, 16,  14,  13,  14, 18, 17,  16,  19,  24,  40,  26, 24,  22,  22, 24, 49,
    35, 37,  29, 40, 58, 51, 61,  60,  57,  51, 56, 55,  64,  72,  92,  78,  64, 68,  87,  69, 55, 56,
    80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

// ---- libtiff in memory ------------------------------------------------------------------

struct MemoryFile {
  std::string data;
  toff_t position = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->position >= f->data.size()) return 0;
  size_t n = std::min<size_t>(static_cast<size_t>(size), f->data.size() - f->position);
  std::memcpy(buf, f->data.data() + f->position, n);
  f->position += n;
  return static_cast<tsize_t>(n);
}
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  size_t end = f->position + static_cast<size_t>(size);
  if (end > f->data.size()) f->data.resize(end);
  std::memcpy(f->data.data() + f->position, buf, static_cast<size_t>(size));
  f->position = end;
  return size;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? f->position : f->data.size());
  f->position = base + off;
  return f->position;
}
int memClose(thandle_t) {
  return 0;
}
toff_t memSize(thandle_t h) {
  return static_cast<MemoryFile*>(h)->data.size();
}
int memMap(thandle_t, tdata_t*, toff_t*) {
  return 0;
}
void memUnmap(thandle_t, tdata_t, toff_t) {}
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

TIFF* openMemoryTiff(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("image", mode, &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                memUnmap, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

// ---- resampling -------------------------------------------------------------------------

struct Contribution {
  int first = 0;
  std::vector<uint32_t> weights;  // fixed point, summing to 1 << 16
};

std::vector<Contribution> areaContributions(int in, int out) {
  std::vector<Contribution> result(out);
  const double scale = double(in) / out;
  for (int o = 0; o < out; ++o) {
    double start = o * scale, end = (o + 1) * scale;
    int first = static_cast<int>(std::floor(start));
    int last = std::min(in - 1, static_cast<int>(std::ceil(end)) - 1);
    Contribution& c = result[o];
    c.first = first;
    std::vector<double> w;
    for (int i = first; i <= last; ++i) w.push_back(std::min(end, i + 1.0) - std::max(start, double(i)));
    double sum = 0;
    for (double v : w) sum += v;
    uint32_t given = 0;
    for (size_t k = 0; k < w.size(); ++k) {
      uint32_t fixed = static_cast<uint32_t>(std::lround(w[k] / sum * 65536.0));
      c.weights.push_back(fixed);
      given += fixed;
    }
    // Rounding leftovers go to the largest weight so every output sums to exactly one.
    auto largest = std::max_element(c.weights.begin(), c.weights.end());
    *largest = *largest + 65536u - given;
  }
  return result;
}

}  // namespace

std::optional<PixelImage> decodeJpeg(const std::string& data, int minWidth, int minHeight) {
  PixelImage out;
  if (!decodeJpegInto(data, minWidth, minHeight, out) || !out.valid()) return std::nullopt;
  return out;
}

int estimateJpegQuality(const std::string& data) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const size_t n = data.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return -1;
  size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return -1;
    uint8_t marker = p[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    size_t length = (size_t(p[at + 2]) << 8) | p[at + 3];
    if (length < 2 || at + 2 + length > n) return -1;
    if (marker == 0xDB) {
      size_t q = at + 4, end = at + 2 + length;
      while (q < end) {
        int precision = p[q] >> 4, id = p[q] & 15;
        size_t entry = precision ? 2 : 1;
        if (q + 1 + 64 * entry > end) return -1;
        if (id == 0) {
          // Entries clamped at 1 or 255 (baseline) no longer follow the scale; leave them out
          // unless nothing else is left.
          double sum = 0, stdSum = 0, allSum = 0, allStd = 0;
          for (int i = 0; i < 64; ++i) {
            const uint8_t* e = p + q + 1 + i * entry;
            int value = precision ? (e[0] << 8 | e[1]) : e[0];
            allSum += value;
            allStd += kStdLuminanceZigzag[i];
            if (value > 1 && value < 255) {
              sum += value;
              stdSum += kStdLuminanceZigzag[i];
            }
          }
          if (stdSum == 0) {
            sum = allSum;
            stdSum = allStd;
          }
          double scale = sum * 100.0 / stdSum;
          double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
          return std::clamp(static_cast<int>(std::lround(quality)), 1, 100);
        }
        q += 1 + 64 * entry;
      }
    }
    if (marker == 0xDA) return -1;  // scan data before any luminance table
    at += 2 + length;
  }
  return -1;
}

std::optional<std::string> encodeJpeg(const PixelImage& image, int quality) {
  if (!image.valid() || (image.components != 1 && image.components != 3 && image.components != 4) ||
      image.model == PixelModel::Indexed || image.model == PixelModel::Lab)
    return std::nullopt;
  if (image.width > 65500 || image.height > 65500) return std::nullopt;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool ok = encodeJpegInto(image, quality, &buffer, &size);
  std::optional<std::string> out;
  if (ok && buffer) out = std::string(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string deflateBytes(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string pngPredict(const std::string& packed, int columns, int colors, int bpc, int rows) {
  const size_t rowBytes = (static_cast<size_t>(columns) * colors * bpc + 7) / 8;
  const size_t bpp = std::max<size_t>(1, (static_cast<size_t>(colors) * bpc + 7) / 8);
  std::string out;
  out.reserve((rowBytes + 1) * rows);
  std::vector<uint8_t> zero(rowBytes, 0), candidate[5];
  for (auto& c : candidate) c.resize(rowBytes);
  const auto* data = reinterpret_cast<const uint8_t*>(packed.data());
  for (int y = 0; y < rows; ++y) {
    const uint8_t* cur = data + rowBytes * y;
    const uint8_t* prev = y ? data + rowBytes * (y - 1) : zero.data();
    uint64_t best = UINT64_MAX;
    int bestFilter = 0;
    for (int f = 0; f < 5; ++f) {
      uint8_t* o = candidate[f].data();
      uint64_t cost = 0;
      for (size_t i = 0; i < rowBytes; ++i) {
        int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int predicted = 0;
        switch (f) {
          case 1:
            predicted = a;
            break;
          case 2:
            predicted = b;
            break;
          case 3:
            predicted = (a + b) / 2;
            break;
          case 4: {
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            break;
          }
          default:
            break;
        }
        uint8_t v = static_cast<uint8_t>(cur[i] - predicted);
        o[i] = v;
        cost += v < 128 ? v : 256 - v;
      }
      if (cost < best) {
        best = cost;
        bestFilter = f;
      }
    }
    out.push_back(static_cast<char>(bestFilter));
    out.append(reinterpret_cast<const char*>(candidate[bestFilter].data()), rowBytes);
  }
  return out;
}

std::optional<std::string> encodeG4(const std::string& packed, int width, int height) {
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  if (width <= 0 || height <= 0 || packed.size() < rowBytes * height) return std::nullopt;
  MemoryFile file;
  TIFF* tif = openMemoryTiff(file, "w");
  if (!tif) return std::nullopt;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::string rows = packed.substr(0, rowBytes * height);
  bool ok = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
  TIFFClose(tif);
  if (!ok) return std::nullopt;

  file.position = 0;
  tif = openMemoryTiff(file, "r");
  if (!tif) return std::nullopt;
  std::optional<std::string> out;
  tmsize_t rawSize = TIFFRawStripSize(tif, 0);
  if (rawSize > 0) {
    std::string raw(static_cast<size_t>(rawSize), '\0');
    tmsize_t got = TIFFReadRawStrip(tif, 0, raw.data(), rawSize);
    if (got > 0) {
      raw.resize(static_cast<size_t>(got));
      out = std::move(raw);
    }
  }
  TIFFClose(tif);
  return out;
}

PixelImage resampleArea(const PixelImage& image, int width, int height) {
  PixelImage out = image;
  out.width = width;
  out.height = height;
  const int comps = image.components;
  out.samples.assign(static_cast<size_t>(width) * height * comps, 0);
  const auto xs = areaContributions(image.width, width);
  const auto ys = areaContributions(image.height, height);
  const size_t inRow = image.rowBytes();
  std::vector<uint32_t> acc(inRow);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    const Contribution& cy = ys[y];
    for (size_t k = 0; k < cy.weights.size(); ++k) {
      const uint8_t* src = image.samples.data() + inRow * (cy.first + k);
      const uint32_t w = cy.weights[k];
      for (size_t i = 0; i < inRow; ++i) acc[i] += src[i] * w;
    }
    uint8_t* dst = out.samples.data() + out.rowBytes() * y;
    for (int x = 0; x < width; ++x) {
      const Contribution& cx = xs[x];
      for (int c = 0; c < comps; ++c) {
        uint64_t sum = 0;
        for (size_t k = 0; k < cx.weights.size(); ++k)
          sum += uint64_t(acc[(cx.first + k) * comps + c]) * cx.weights[k];
        dst[x * comps + c] = static_cast<uint8_t>(std::min<uint64_t>(255, (sum + (uint64_t(1) << 31)) >> 32));
      }
    }
  }
  return out;
}

PixelImage resampleNearest(const PixelImage& image, int width, int height) {
  PixelImage out = image;
  out.width = width;
  out.height = height;
  const int comps = image.components;
  out.samples.resize(static_cast<size_t>(width) * height * comps);
  std::vector<int> sx(width);
  for (int x = 0; x < width; ++x)
    sx[x] = std::min(image.width - 1, static_cast<int>((x + 0.5) * image.width / width));
  for (int y = 0; y < height; ++y) {
    int syy = std::min(image.height - 1, static_cast<int>((y + 0.5) * image.height / height));
    const uint8_t* src = image.samples.data() + image.rowBytes() * syy;
    uint8_t* dst = out.samples.data() + out.rowBytes() * y;
    for (int x = 0; x < width; ++x) std::memcpy(dst + x * comps, src + sx[x] * comps, comps);
  }
  return out;
}

std::optional<PixelImage> decodeJpx(const std::string&) {
  return std::nullopt;
}

std::optional<PixelImage> decodeJbig2(const std::string&, const std::string&, int, int) {
  return std::nullopt;
}

std::optional<PixelImage> decodeCcitt(const std::string&, const CcittParameters&, int, int) {
  return std::nullopt;
}

}  // namespace pdfopt
