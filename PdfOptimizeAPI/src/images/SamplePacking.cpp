// Unpacking and packing of PDF image samples.
#include "images/SamplePacking.h"

#include <algorithm>
#include <cmath>

namespace pdfopt {

size_t packedRowBytes(int width, int components, int bitsPerComponent) {
  return (static_cast<size_t>(width) * components * bitsPerComponent + 7) / 8;
}

int indexBits(int hival) {
  if (hival <= 1) return 1;
  if (hival <= 3) return 2;
  if (hival <= 15) return 4;
  return 8;
}

bool unpackSamples(const ImageDescription& d, const uint8_t* data, size_t size, PixelImage& out) {
  const int comps = d.components();
  const int bpc = d.bitsPerComponent;
  if (comps < 1 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)) return false;
  const size_t inRow = packedRowBytes(d.width, comps, bpc);
  if (size < inRow * static_cast<size_t>(d.height)) return false;

  out = PixelImage{};
  out.width = d.width;
  out.height = d.height;
  out.components = comps;
  if (d.imageMask) {
    out.model = PixelModel::Gray;
  } else {
    out.model = d.colorSpace.model();
    if (d.isIndexed()) {
      out.palette = d.colorSpace.palette;
      out.paletteBase = d.colorSpace.baseModel();
    }
    out.iccProfile = d.colorSpace.iccProfile;
  }
  const size_t samplesPerRow = static_cast<size_t>(d.width) * comps;
  out.samples.resize(samplesPerRow * d.height);

  // Indexed: map each possible sample through /Decode once.
  const bool indexed = d.isIndexed();
  const int maxSample = bpc == 16 ? 65535 : (1 << bpc) - 1;
  uint8_t table[256];
  if (bpc <= 8) {
    for (int s = 0; s <= maxSample; ++s) {
      if (indexed) {
        double v = s;
        if (d.decode.size() >= 2) v = d.decode[0] + s * (d.decode[1] - d.decode[0]) / maxSample;
        int idx = static_cast<int>(std::lround(v));
        table[s] = static_cast<uint8_t>(std::clamp(idx, 0, std::max(0, d.colorSpace.hival)));
      } else {
        table[s] = static_cast<uint8_t>((s * 255 + maxSample / 2) / maxSample);
      }
    }
  }

  for (int y = 0; y < d.height; ++y) {
    const uint8_t* in = data + inRow * y;
    uint8_t* o = out.samples.data() + samplesPerRow * y;
    switch (bpc) {
      case 8:
        if (indexed) {
          for (size_t i = 0; i < samplesPerRow; ++i) o[i] = table[in[i]];
        } else {
          std::copy(in, in + samplesPerRow, o);
        }
        break;
      case 16:
        for (size_t i = 0; i < samplesPerRow; ++i) o[i] = in[2 * i];
        break;
      default: {
        const int perByte = 8 / bpc;
        const int mask = (1 << bpc) - 1;
        for (size_t i = 0; i < samplesPerRow; ++i) {
          int shift = 8 - bpc * (1 + static_cast<int>(i % perByte));
          o[i] = table[(in[i / perByte] >> shift) & mask];
        }
        break;
      }
    }
  }
  return true;
}

std::string packSamples(const PixelImage& image, int bpc) {
  const size_t samplesPerRow = image.rowBytes();
  const size_t outRow = packedRowBytes(image.width, image.components, bpc);
  std::string out(outRow * image.height, '\0');
  const bool indexed = image.model == PixelModel::Indexed;
  const int maxSample = (1 << bpc) - 1;
  uint8_t table[256];
  for (int v = 0; v < 256; ++v)
    table[v] = indexed ? static_cast<uint8_t>(std::min(v, maxSample))
                       : static_cast<uint8_t>((v * maxSample + 127) / 255);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* in = image.samples.data() + samplesPerRow * y;
    auto* o = reinterpret_cast<uint8_t*>(out.data()) + outRow * y;
    if (bpc == 8) {
      std::copy(in, in + samplesPerRow, o);
      continue;
    }
    const int perByte = 8 / bpc;
    for (size_t i = 0; i < samplesPerRow; ++i) {
      int shift = 8 - bpc * (1 + static_cast<int>(i % perByte));
      o[i / perByte] |= static_cast<uint8_t>(table[in[i]] << shift);
    }
  }
  return out;
}

}  // namespace pdfopt
