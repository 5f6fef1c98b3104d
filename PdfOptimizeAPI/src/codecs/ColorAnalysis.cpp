// Neutrality tests, colour counting with an early stop, and palette indexing.
#include "codecs/ColorAnalysis.h"

#include <algorithm>
#include <vector>

namespace pdfopt::color {

namespace {

// Measures whether an image fits a smaller colour model, and builds and applies the palette for
// it. A pixel's samples are packed into one 32-bit value, first sample highest, so RGB 1, 2, 3
// becomes 0x010203 and at most four samples fit. countColors collects the distinct values in a
// ValueSet and unpacks them into a palette; indexColors packs that palette again the same way and
// looks every pixel up in it. isAllGray and isBlackAndWhite need no packing: they test samples or
// palette entries and stop at the first one that fails.
inline uint32_t pack(const uint8_t* px, int components) {
  uint32_t v = 0;
  for (int c = 0; c < components; ++c) v = (v << 8) | px[c];
  return v;
}

bool neutral(const uint8_t* px, PixelModel model, int tolerance) {
  switch (model) {
    case PixelModel::Gray:
      return true;
    case PixelModel::Rgb: {
      // The spread between the lowest and highest channel decides: 100, 103, 105 has a spread of
      // 5, so it passes at tolerance 5 and fails at 4.
      const auto [lo, hi] = std::minmax({px[0], px[1], px[2]});
      return hi - lo <= tolerance;
    }
    case PixelModel::Cmyk:
      return px[0] <= tolerance && px[1] <= tolerance && px[2] <= tolerance;
    default:
      return false;
  }
}

// An open-addressing set of packed pixel values; capacity is a power of two above twice the
// number of values it may hold.
class ValueSet {
 public:
  explicit ValueSet(size_t maxValues) {
    // For maxValues 257 the target is 516, so doubling from 16 ends at 1024 slots. Being less than
    // half full keeps probe runs short and guarantees the empty slot that ends the loop in insert.
    size_t capacity = 16;
    while (capacity < maxValues * 2 + 2) capacity *= 2;
    m_slots.assign(capacity, kEmpty);
  }
  // Adds v; returns whether it was new.
  bool insert(uint32_t v) {
    const size_t mask = m_slots.size() - 1;
    // Linear probing with wrap-around; the mask replaces a modulo only because the slot count is a
    // power of two.
    for (size_t i = hash(v) & mask;; i = (i + 1) & mask) {
      if (m_slots[i] == v) return false;
      if (m_slots[i] == kEmpty) {
        m_slots[i] = v;
        return true;
      }
    }
  }
  std::vector<uint32_t> values() const {
    std::vector<uint32_t> out;
    for (uint64_t s : m_slots)
      if (s != kEmpty) out.push_back(static_cast<uint32_t>(s));
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;  // no 32-bit value collides with it
  // The 32-bit product wraps and the shift leaves 25 bits, more than the 18 that the largest table
  // countColors asks for (262144 slots at limit 65536) needs.
  static size_t hash(uint32_t v) { return static_cast<size_t>((v * 0x9E3779B1u) >> 7); }
  std::vector<uint64_t> m_slots;
};

}  // namespace

bool isAllGray(const PixelImage& image, int tolerance) {
  if (!image.valid()) return false;
  if (image.model == PixelModel::Indexed) {
    const int n = componentsOf(image.paletteBase);
    if (image.paletteBase == PixelModel::Indexed || image.palette.size() % static_cast<size_t>(n) != 0)
      return false;
    // Every palette entry is tested, so a coloured entry that no pixel uses still makes the answer
    // false.
    for (size_t i = 0; i < image.palette.size(); i += static_cast<size_t>(n))
      if (!neutral(image.palette.data() + i, image.paletteBase, tolerance)) return false;
    return true;
  }
  if (image.components != componentsOf(image.model)) return false;
  if (image.model == PixelModel::Gray) return true;
  if (image.model == PixelModel::Lab) return false;
  const size_t step = static_cast<size_t>(image.components);
  for (size_t i = 0; i < image.samples.size(); i += step)
    if (!neutral(image.samples.data() + i, image.model, tolerance)) return false;
  return true;
}

ColorCount countColors(const PixelImage& image, int limit) {
  ColorCount count;
  if (!image.valid() || limit < 1 || limit > 65536 || image.components < 1 || image.components > 4) {
    count.exceeded = true;
    return count;
  }
  // One value beyond the limit is inserted before the count stops, so the set needs room for limit
  // + 1.
  ValueSet seen(static_cast<size_t>(limit) + 1);
  const size_t step = static_cast<size_t>(image.components);
  uint32_t last = 0;
  bool haveLast = false;
  for (size_t i = 0; i < image.samples.size(); i += step) {
    const uint32_t v = pack(image.samples.data() + i, image.components);
    if (haveLast && v == last) continue;  // runs of one colour are common
    last = v;
    haveLast = true;
    if (seen.insert(v) && ++count.colors > limit) {
      count.exceeded = true;
      return count;
    }
  }
  // Undoes pack by writing the highest used byte first: 0x010203 gives back 1, 2, 3.
  for (uint32_t v : seen.values())
    for (int c = image.components - 1; c >= 0; --c)
      count.palette.push_back(static_cast<uint8_t>(v >> (8 * c)));
  return count;
}

Result<PixelImage> indexColors(const PixelImage& image, const Bytes& palette) {
  using Out = Result<PixelImage>;
  if (!image.valid() || image.model == PixelModel::Indexed || image.components != componentsOf(image.model))
    return Out::failure("invalid image");
  const size_t n = static_cast<size_t>(image.components);
  if (palette.empty() || palette.size() % n != 0 || palette.size() / n > 256)
    return Out::failure("invalid palette");
  std::vector<uint32_t> entries;
  for (size_t i = 0; i < palette.size(); i += n)
    entries.push_back(pack(palette.data() + i, image.components));
  // The lookup searches a sorted copy, so the caller's palette may be in any order; indexOfSorted
  // leads from a sorted position back to the original entry.
  std::vector<uint32_t> sorted = entries;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint8_t> indexOfSorted(sorted.size());
  // Duplicate entries share the first of their sorted positions, and the last one written there
  // wins: with entries 5, 5, 9 the colour 5 gets index 1.
  for (size_t i = 0; i < entries.size(); ++i)
    indexOfSorted[static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), entries[i]) -
                                      sorted.begin())] = static_cast<uint8_t>(i);

  PixelImage out;
  out.width = image.width;
  out.height = image.height;
  out.model = PixelModel::Indexed;
  out.components = 1;
  out.palette = palette;
  out.paletteBase = image.model;
  out.iccProfile = image.iccProfile;
  out.samples.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  uint32_t last = 0;
  uint8_t lastIndex = 0;
  bool haveLast = false;
  for (size_t p = 0, i = 0; p < out.samples.size(); ++p, i += n) {
    const uint32_t v = pack(image.samples.data() + i, image.components);
    // The previous pixel's index is reused, so a run of one colour costs a single search.
    if (!haveLast || v != last) {
      const auto it = std::lower_bound(sorted.begin(), sorted.end(), v);
      if (it == sorted.end() || *it != v) return Out::failure("pixel colour missing from the palette");
      last = v;
      lastIndex = indexOfSorted[static_cast<size_t>(it - sorted.begin())];
      haveLast = true;
    }
    out.samples[p] = lastIndex;
  }
  return Out::success(std::move(out));
}

bool isBlackAndWhite(const PixelImage& gray, int tolerance) {
  if (!gray.valid() || gray.model != PixelModel::Gray || gray.components != 1) return false;
  // Tolerance 10 accepts 0..10 and 245..255; from 127 upwards the two ranges meet and every sample
  // passes.
  const int low = tolerance, high = 255 - tolerance;
  return std::all_of(gray.samples.begin(), gray.samples.end(),
                     [&](uint8_t v) { return v <= low || v >= high; });
}

}  // namespace pdfopt::color
