// Unpacking and packing of PDF image samples.
#include "images/SamplePacking.h"

#include <algorithm>
#include <cmath>

namespace pdfopt {

// Translates between packed PDF sample rows and buffers with one byte per sample. RowUnpacker
// works out its row sizes and lookup table once from the description, and unpack() then only reads
// them; unpackSamples() runs it over a whole image whose other fields come from imageShell().
// packSamples() goes the other way with a table for the chosen depth. Rows start on a byte
// boundary, so the length is rounded up: 10 one-bit samples take (10 + 7) / 8 = 2 bytes.
size_t packedRowBytes(int width, int components, int bitsPerComponent) {
  return (static_cast<size_t>(width) * components * bitsPerComponent + 7) / 8;
}

// PDF has no depths between 4 and 8 bits, so hival 15 still fits in 4 bits while 16 needs 8.
int indexBits(int hival) {
  if (hival <= 1) return 1;
  if (hival <= 3) return 2;
  if (hival <= 15) return 4;
  return 8;
}

RowUnpacker::RowUnpacker(const ImageDescription& d) {
  const int comps = d.components();
  m_bpc = d.bitsPerComponent;
  // Leaves valid() false and the row sizes 0; callers check valid() before unpacking.
  if (comps < 1 || (m_bpc != 1 && m_bpc != 2 && m_bpc != 4 && m_bpc != 8 && m_bpc != 16)) return;
  m_indexed = d.isIndexed();
  m_inRow = pdfopt::packedRowBytes(d.width, comps, m_bpc);
  m_samplesPerRow = static_cast<size_t>(d.width) * comps;
  // Indexed: each possible sample mapped through /Decode once; others scaled to 0..255.
  if (m_bpc <= 8) {
    const int maxSample = (1 << m_bpc) - 1;
    for (int s = 0; s <= maxSample; ++s) {
      if (m_indexed) {
        double v = s;
        // /Decode maps 0..maxSample linearly onto its two values: with 4 bits and [15 0], sample 3
        // becomes 15 - 3 = 12.
        if (d.decode.size() >= 2) v = d.decode[0] + s * (d.decode[1] - d.decode[0]) / maxSample;
        int idx = static_cast<int>(std::lround(v));
        // Clamping keeps later palette lookups within hival even when /Decode or the sample points
        // beyond it.
        m_table[s] = static_cast<uint8_t>(std::clamp(idx, 0, std::max(0, d.colorSpace.hival)));
      } else {
        // 255 is a multiple of 1, 3 and 15, so scaling is exact and packSamples() can restore the
        // sample: 4-bit 7 becomes 119 and packs back to 7.
        m_table[s] = static_cast<uint8_t>((s * 255 + maxSample / 2) / maxSample);
      }
    }
  }
  m_valid = true;
}

void RowUnpacker::unpack(const uint8_t* in, uint8_t* o) const {
  switch (m_bpc) {
    case 8:
      if (m_indexed) {
        for (size_t i = 0; i < m_samplesPerRow; ++i) o[i] = m_table[in[i]];
      } else {
        std::copy(in, in + m_samplesPerRow, o);
      }
      break;
    case 16:
      // 16-bit samples are stored high byte first; the table covers depths up to 8 only.
      for (size_t i = 0; i < m_samplesPerRow; ++i) o[i] = in[2 * i];
      break;
    default: {
      const int perByte = 8 / m_bpc;
      const int mask = (1 << m_bpc) - 1;
      for (size_t i = 0; i < m_samplesPerRow; ++i) {
        // The first sample sits in the highest bits: at 2 bits the shifts run 6, 4, 2, 0.
        int shift = 8 - m_bpc * (1 + static_cast<int>(i % perByte));
        o[i] = m_table[(in[i / perByte] >> shift) & mask];
      }
      break;
    }
  }
}

PixelImage imageShell(const ImageDescription& d) {
  PixelImage out;
  out.width = d.width;
  out.height = d.height;
  out.components = d.components();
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
  return out;
}

bool unpackSamples(const ImageDescription& d, const uint8_t* data, size_t size, PixelImage& out) {
  RowUnpacker rows(d);
  // This one size check covers the reads of every row below, as unpack() does no bounds checks; on
  // failure out is left untouched.
  if (!rows.valid() || size < rows.packedRowBytes() * static_cast<size_t>(d.height)) return false;
  out = imageShell(d);
  out.samples.resize(rows.samplesPerRow() * d.height);
  for (int y = 0; y < d.height; ++y)
    rows.unpack(data + rows.packedRowBytes() * y, out.samples.data() + rows.samplesPerRow() * y);
  return true;
}

std::string packSamples(const PixelImage& image, int bpc) {
  const size_t samplesPerRow = image.rowBytes();
  if (bpc == 16) {
    // Each 8-bit sample spread over the 16-bit range (v * 257: high and low byte alike).
    std::string wide(samplesPerRow * 2 * image.height, '\0');
    for (size_t i = 0; i < image.samples.size(); ++i)
      wide[2 * i] = wide[2 * i + 1] = static_cast<char>(image.samples[i]);
    return wide;
  }
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8) return {};
  const size_t outRow = packedRowBytes(image.width, image.components, bpc);
  std::string out(outRow * image.height, '\0');
  const bool indexed = image.model == PixelModel::Indexed;
  const int maxSample = (1 << bpc) - 1;
  uint8_t table[256];
  // Indexes are capped, not scaled, since scaling would select other colours. Gray and colour
  // values round to the nearest level: at 1 bit, 127 gives 254 / 255 = 0 and 128 gives 1.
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
      // OR-ing works because the buffer starts zeroed, which also leaves the padding bits at the
      // row end 0.
      o[i / perByte] |= static_cast<uint8_t>(table[in[i]] << shift);
    }
  }
  return out;
}

}  // namespace pdfopt
