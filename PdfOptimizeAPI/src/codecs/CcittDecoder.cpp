// A CCITT T.4 / T.6 decoder that follows the PDF parameters (libtiff's own decoder insists on EOL
// codes for Group 3 and cannot align Group 4 rows to bytes, both of which PDF files use).
#include "codecs/CcittFax.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pdfopt {

namespace {

// ---- code tables (ITU-T T.4, tables 1-3) ---------------------------------------------------

struct Code {
  // Kept as text because leading zeros are part of a code: among the black codes "011" is a run of
  // 4 and "0011" a run of 5.
  const char* bits;
  // Values below 64 finish a run; multiples of 64 are make-up codes that readRun adds up until a
  // finishing code arrives.
  int run;
};

constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Make-up codes beyond 1728, shared by both colours.
constexpr Code kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// VRn places the next colour change n pixels right of b1, VLn places it n pixels left, and V0
// directly on it. Invalid is the default of table slots that no code fills.
enum class Mode : uint8_t { Invalid, Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3 };

// No code here is the beginning of another, so the slots addCode fills for different modes never
// overlap.
constexpr struct {
  const char* bits;
  Mode mode;
} kModeCodes[] = {
    {"0001", Mode::Pass}, {"001", Mode::Horizontal}, {"1", Mode::V0},
    {"011", Mode::VR1},   {"000011", Mode::VR2},     {"0000011", Mode::VR3},
    {"010", Mode::VL1},   {"000010", Mode::VL2},     {"0000010", Mode::VL3},
};

// Sets the lookup width: every code in the run tables must fit, or the shift in addCode would go
// negative.
constexpr int kRunBits = 13;  // longest run code
constexpr int kModeBits = 7;  // longest mode code

// A 16-bit run is enough, the largest single code being 2560; longer runs are summed in readRun.
struct RunEntry {
  uint8_t length = 0;  // 0: no code
  int16_t run = 0;
};

struct ModeEntry {
  uint8_t length = 0;
  Mode mode = Mode::Invalid;
};

// Direct lookup tables: the next 13 or 7 input bits are the index, so one access gives both the
// value and the number of bits to consume.
struct Tables {
  std::array<RunEntry, 1 << kRunBits> white{};
  std::array<RunEntry, 1 << kRunBits> black{};
  std::array<ModeEntry, 1 << kModeBits> modes{};
};

// A code shorter than the index leaves its low bits free, so it is stored under each value those
// bits can take. "0001" in the 7-bit mode table has prefix 1, first = 1 << 3 = 8, and fills slots
// 8 to 15; whatever follows the code in the stream, the lookup finds it.
template <typename Entry, size_t N, typename Fill>
void addCode(std::array<Entry, N>& table, int tableBits, const char* bits, Fill fill) {
  const int length = static_cast<int>(std::strlen(bits));
  unsigned prefix = 0;
  for (int i = 0; i < length; ++i) prefix = (prefix << 1) | (bits[i] == '1');
  const unsigned first = prefix << (tableBits - length);
  for (unsigned i = 0; i < (1u << (tableBits - length)); ++i) fill(table[first + i], length);
}

// Built on the first call and shared afterwards. The static initialisation is thread-safe and the
// tables are never modified later, so decoders may use them concurrently.
const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    auto addRuns = [](std::array<RunEntry, 1 << kRunBits>& table, const Code* codes, size_t count) {
      for (size_t i = 0; i < count; ++i)
        addCode(table, kRunBits, codes[i].bits, [&](RunEntry& e, int length) {
          e.length = static_cast<uint8_t>(length);
          e.run = static_cast<int16_t>(codes[i].run);
        });
    };
    addRuns(t.white, kWhiteCodes, std::size(kWhiteCodes));
    addRuns(t.white, kExtendedCodes, std::size(kExtendedCodes));
    addRuns(t.black, kBlackCodes, std::size(kBlackCodes));
    addRuns(t.black, kExtendedCodes, std::size(kExtendedCodes));
    for (const auto& m : kModeCodes)
      addCode(t.modes, kModeBits, m.bits, [&](ModeEntry& e, int length) {
        e.length = static_cast<uint8_t>(length);
        e.mode = m.mode;
      });
    return t;
  }();
  return built;
}

// ---- bit input ------------------------------------------------------------------------------

class BitReader {
 public:
  explicit BitReader(ByteView data) : m_data(data) {
    // The position of the last 1 bit: beyond it only padding remains.
    m_lastOne = 0;
    // Scans back for the last non-zero byte. m_lastOne becomes the position just after its lowest
    // 1 bit: a single byte 0x14 has low = 2, so 7 - 2 + 1 = 6. It stays 0 when all data is zero or
    // empty, which makes exhausted() true at once.
    for (size_t i = data.size(); i-- > 0;) {
      if (data[i]) {
        int low = 0;
        while (!((data[i] >> low) & 1)) ++low;
        m_lastOne = i * 8 + static_cast<size_t>(7 - low) + 1;
        break;
      }
    }
  }

  // The next n (<= 24) bits, zeros past the end.
  uint32_t peek(int n) const {
    // Loads four bytes, shifts out the up to 7 bits already consumed, then moves the wanted ones
    // down. At least 25 valid bits remain after the first shift; n must not be 0, as that would
    // shift by 32.
    uint32_t value = 0;
    const size_t byte = m_pos / 8;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | (byte + i < m_data.size() ? m_data[byte + i] : 0);
    return (value << (m_pos % 8)) >> (32 - n);
  }
  // Moves without a bounds check, so callers test overrun() after skipping: zeros that peek made
  // up past the end could otherwise complete a code.
  void skip(size_t n) { m_pos += n; }
  // Leaves the position alone when it is already on a byte boundary: 16 stays 16, 17 becomes 24.
  void alignToByte() { m_pos = (m_pos + 7) & ~size_t{7}; }
  bool overrun() const { return m_pos > m_data.size() * 8; }
  // Only zero bits (or nothing) left.
  bool exhausted() const { return m_pos >= m_lastOne; }

  // Zero bits from the current position (stops at the end of the data).
  size_t zerosAhead() const {
    // Whole zero bytes are stepped over at once when aligned, which keeps long stretches of fill
    // cheap; elsewhere it goes bit by bit.
    size_t pos = m_pos;
    const size_t end = m_data.size() * 8;
    while (pos < end) {
      if (pos % 8 == 0 && pos + 8 <= end && m_data[pos / 8] == 0) {
        pos += 8;
        continue;
      }
      if ((m_data[pos / 8] >> (7 - pos % 8)) & 1) break;
      ++pos;
    }
    return pos - m_pos;
  }
  // An EOL code (at least 11 zeros, then a 1) starts here.
  bool atEol() const {
    const size_t zeros = zerosAhead();
    // The second test requires a real 1 bit after the zeros, so trailing zero padding is not taken
    // for an EOL. More than 11 zeros are accepted, which covers fill bits placed before the EOL.
    return zeros >= 11 && m_pos + zeros < m_data.size() * 8;
  }
  // Valid only after atEol() returned true: it skips the zeros and the 1 bit that atEol() found.
  void skipEol() { m_pos += zerosAhead() + 1; }

 private:
  ByteView m_data;
  size_t m_pos = 0;
  size_t m_lastOne = 0;
};

// ---- rows -----------------------------------------------------------------------------------

enum Colour { kWhite = 0, kBlack = 1 };

class Decoder {
 public:
  // The parameters are held by reference and must outlive the decoder.
  Decoder(ByteView data, const CcittParams& params) : m_in(data), m_params(params) {
    // The row above the first one counts as all white, which is a list of nothing but sentinels at
    // the right edge.
    m_reference.assign(3, params.columns);
  }

  Result<BitImage> run();

 private:
  bool readRun(Colour colour, int& run);
  bool decode1D();
  bool decode2D();
  void emitRow(BitImage& image) const;

  BitReader m_in;
  const CcittParams& m_params;
  // Holds the positions where the colour changes, starting from white: with 8 columns, 3 white
  // then 5 black pixels give 3, 8. Even indexes therefore start black runs and odd ones white
  // runs. The three sentinels let decode2D read b1 and b2 without running off the end.
  std::vector<int> m_reference;  // changing elements of the row above, ending in sentinels
  std::vector<int> m_current;
};

// Sums make-up codes until a code below 64 ends the run: 2000 pixels arrive as 1984 and then 16.
// The total is checked against the row width after each code, which also stops an endless chain of
// make-up codes.
bool Decoder::readRun(Colour colour, int& run) {
  const auto& table = colour == kWhite ? tables().white : tables().black;
  run = 0;
  while (true) {
    const RunEntry& e = table[m_in.peek(kRunBits)];
    if (e.length == 0) return false;
    m_in.skip(e.length);
    if (m_in.overrun()) return false;
    run += e.run;
    if (run > m_params.columns) return false;
    if (e.run < 64) return true;  // a terminating code ends the run
  }
}

// Runs alternate starting with white, so a row that begins black has a white run of 0 first and
// its list starts with 0. The row ends when the runs reach exactly the width; a longer sum fails.
bool Decoder::decode1D() {
  m_current.clear();
  int a0 = 0;
  Colour colour = kWhite;
  const int columns = m_params.columns;
  while (a0 < columns) {
    int run = 0;
    if (!readRun(colour, run)) return false;
    a0 += run;
    if (a0 > columns) return false;
    m_current.push_back(a0);
    colour = colour == kWhite ? kBlack : kWhite;
  }
  return true;
}

// Codes each colour change relative to the row above. a0 is the position reached so far and only
// moves right or stays. For a row equal to a blank row above, b1 is the right edge and a single V0
// code completes it.
bool Decoder::decode2D() {
  m_current.clear();
  const int columns = m_params.columns;
  const std::vector<int>& ref = m_reference;
  int a0 = -1;  // the imaginary position before the first pixel
  Colour colour = kWhite;
  size_t index = 0;
  // Horizontal codes with two runs of 0 add changes without moving a0, so the list length is
  // capped to keep the loop and the memory bounded.
  const size_t maxChanges = static_cast<size_t>(columns) * 2 + 4;
  while (a0 < columns) {
    // b1: the first changing element of the row above right of a0 with the colour opposite to
    // a0's (even indexes turn black, odd ones white); b2 the next one.
    while (index > 0 && ref[index - 1] > a0) --index;
    while (index + 2 < ref.size() && (ref[index] <= a0 || static_cast<int>(index & 1) != colour)) ++index;
    // index never goes beyond size - 2, thanks to the search's own limit, so reading the element
    // after it is valid.
    const int b1 = ref[index];
    const int b2 = ref[index + 1];

    const ModeEntry& m = tables().modes[m_in.peek(kModeBits)];
    if (m.length == 0) return false;  // EOL, extension or garbage inside a row
    m_in.skip(m.length);
    if (m_in.overrun()) return false;
    int a1 = 0;
    switch (m.mode) {
      // The current run continues below b2, so no change is recorded and the colour stays the
      // same.
      case Mode::Pass:
        a0 = b2;
        continue;
      case Mode::Horizontal: {
        int run1 = 0, run2 = 0;
        const Colour other = colour == kWhite ? kBlack : kWhite;
        if (!readRun(colour, run1) || !readRun(other, run2)) return false;
        // a0 is -1 at the start of a row, but the first run is counted from pixel 0.
        const int start = std::max(a0, 0);
        if (start + run1 + run2 > columns) return false;
        m_current.push_back(start + run1);
        m_current.push_back(start + run1 + run2);
        // Two runs were read, so the colour is back to what it was and is not toggled.
        a0 = start + run1 + run2;
        if (m_current.size() > maxChanges) return false;
        continue;
      }
      case Mode::V0:
        a1 = b1;
        break;
      case Mode::VR1:
        a1 = b1 + 1;
        break;
      case Mode::VR2:
        a1 = b1 + 2;
        break;
      case Mode::VR3:
        a1 = b1 + 3;
        break;
      case Mode::VL1:
        a1 = b1 - 1;
        break;
      case Mode::VL2:
        a1 = b1 - 2;
        break;
      case Mode::VL3:
        a1 = b1 - 3;
        break;
      case Mode::Invalid:
        return false;
    }
    // A change may coincide with a0, giving a run of 0, but may not lie left of it: b1 = 1 with
    // VL3 gives -2 and fails. This keeps the list in ascending order for emitRow.
    if (a1 < std::max(a0, 0) || a1 > columns) return false;
    m_current.push_back(a1);
    if (m_current.size() > maxChanges) return false;
    a0 = a1;
    colour = colour == kWhite ? kBlack : kWhite;
  }
  return true;
}

// Sets or clears bits [from, to) of a row.
void fillSpan(uint8_t* row, int from, int to, bool ones) {
  if (from >= to) return;
  const int first = from / 8, last = (to - 1) / 8;
  auto apply = [&](int index, uint8_t mask) {
    row[index] = ones ? static_cast<uint8_t>(row[index] | mask) : static_cast<uint8_t>(row[index] & ~mask);
  };
  const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (from % 8));
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - (to - 1) % 8));
  if (first == last) {
    apply(first, static_cast<uint8_t>(firstMask & lastMask));
    return;
  }
  apply(first, firstMask);
  std::memset(row + first + 1, ones ? 0xFF : 0x00, static_cast<size_t>(last - first - 1));
  apply(last, lastMask);
}

// Starts from an all-white row, padding bits included, and paints only the black spans. With
// blackIs1 false, white is 1 bits and black is cleared to 0.
void Decoder::emitRow(BitImage& image) const {
  const size_t start = image.bits.size();
  image.bits.resize(start + image.rowBytes(), m_params.blackIs1 ? 0x00 : 0xFF);
  uint8_t* row = image.bits.data() + start;
  const int columns = m_params.columns;
  int pos = 0;
  Colour colour = kWhite;
  for (int change : m_current) {
    change = std::min(change, columns);
    if (colour == kBlack) fillSpan(row, pos, change, m_params.blackIs1);
    pos = change;
    colour = colour == kWhite ? kBlack : kWhite;
  }
  // A pass code can carry a0 to the right edge without recording a change, so a black run still
  // open there is painted here.
  if (colour == kBlack) fillSpan(row, pos, columns, m_params.blackIs1);
}

// Each round consumes alignment and EOLs, then the tag bit, then one row. On an error the rows
// already decoded stay in the image, and height counts them.
Result<BitImage> Decoder::run() {
  Result<BitImage> result;
  BitImage& image = result.value;
  image.width = m_params.columns;
  const int k = m_params.k;
  const int wanted = m_params.rows;
  int rows = 0;
  // Without a given row count, decoding goes on until an end marker or until only zero bits
  // remain.
  while (wanted <= 0 || rows < wanted) {
    // Byte-aligned rows: the fill bits before an EOL belong to it, so with EOLs the row starts
    // right after the EOL. Without EOLs, fill bits followed by a code with leading zeros can look
    // like an EOL, so the reader aligns first.
    if (m_params.encodedByteAlign && !(m_params.endOfLine && m_in.atEol())) m_in.alignToByte();
    // One EOL merely introduces a row; two or more in succession end the image.
    int eols = 0;
    bool oneDimensional = k == 0;
    bool tagRead = false;
    while (m_in.atEol()) {
      m_in.skipEol();
      ++eols;
      if (k > 0) {
        // In mixed coding a tag bit follows each EOL; an EOL right after it belongs to the RTC.
        oneDimensional = m_in.peek(1) == 1;
        m_in.skip(1);
        tagRead = true;
      }
    }
    if (eols >= 2 || m_in.exhausted()) break;  // EOFB, RTC or the end of the data
    // Mixed data without EOLs still has the tag bit before each row: 1 for a one-dimensional row,
    // 0 for a two-dimensional one.
    if (k > 0 && !tagRead) {
      oneDimensional = m_in.peek(1) == 1;
      m_in.skip(1);
    }
    // A negative k is always two-dimensional and 0 always one-dimensional; only a positive k
    // depends on the tag.
    const bool ok = (k < 0 || !oneDimensional) ? decode2D() : decode1D();
    if (!ok) {
      result.error = "invalid CCITT data in row " + std::to_string(rows + 1);
      break;
    }
    // Checked before the row is added, as the total is unknown in advance when no row count was
    // given.
    if (image.bits.size() + image.rowBytes() > kMaxDecodedBytes) {
      result.error = "image too large";
      break;
    }
    emitRow(image);
    ++rows;
    // Done after one-dimensional rows too, since in mixed coding the next row may refer to this
    // one.
    m_reference = m_current;
    m_reference.insert(m_reference.end(), 3, m_params.columns);
  }
  image.height = rows;
  if (result.ok() && wanted > 0 && rows < wanted) result.error = "CCITT data ends before the last row";
  if (result.ok() && rows == 0) result.error = "no CCITT rows";
  return result;
}

}  // namespace

Result<BitImage> decodeCcitt(ByteView data, const CcittParams& params) {
  // Limiting the width to 2^20 also keeps the position sums and the change limit well within int.
  // A row count of 0 is allowed and means unknown.
  if (params.columns < 1 || params.columns > 1 << 20 || params.rows < 0)
    return Result<BitImage>::failure("invalid CCITT parameters");
  if (params.rows > 0 && !decodedSizeAllowed((static_cast<uint64_t>(params.columns) + 7) / 8,
                                             static_cast<uint64_t>(params.rows), 1))
    return Result<BitImage>::failure("image too large");
  Decoder decoder(data, params);
  return decoder.run();
}

}  // namespace pdfopt
