// Mutations of PDF bytes.
#include "Mutator.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pdfopt::fuzz {
namespace {

// Applied once, after the last change, so a string may grow past this size while the changes run.
constexpr size_t kMaxSize = 256 * 1024;

// Mostly values at or past the edge of an integer or float range: 65535 and 65536 lie either side
// of the 16-bit limit, and the twenty nines do not fit 64 bits. The array size must equal the
// number of entries, since a missing one would be a null pointer.
const std::array<const char*, 19> kNumbers = {
    "0",           "-1",         "1",     "2",      "255",
    "256",         "65535",      "65536", "-0",     "2147483647",
    "-2147483648", "4294967296", "1e308", "0.0001", "99999999999999999999",
    "3.4e38",      "7",          "16",    "-32768"};

const std::array<const char*, 62> kWords = {"/Length",
                                            "/Filter",
                                            "/FlateDecode",
                                            "/DCTDecode",
                                            "/JPXDecode",
                                            "/CCITTFaxDecode",
                                            "/JBIG2Decode",
                                            "/LZWDecode",
                                            "/ASCIIHexDecode",
                                            "/RunLengthDecode",
                                            "/DecodeParms",
                                            "/Predictor",
                                            "/Columns",
                                            "/Colors",
                                            "/BitsPerComponent",
                                            "/Width",
                                            "/Height",
                                            "/ColorSpace",
                                            "/DeviceRGB",
                                            "/DeviceGray",
                                            "/DeviceCMYK",
                                            "/Indexed",
                                            "/ICCBased",
                                            "/Separation",
                                            "/SMask",
                                            "/Mask",
                                            "/ImageMask",
                                            "/Decode",
                                            "/Type",
                                            "/Subtype",
                                            "/Image",
                                            "/Form",
                                            "/XObject",
                                            "/Font",
                                            "/Resources",
                                            "/Page",
                                            "/Pages",
                                            "/Kids",
                                            "/Count",
                                            "/Parent",
                                            "/Root",
                                            "/Size",
                                            "/Prev",
                                            "/ObjStm",
                                            "/XRef",
                                            "/W",
                                            "/Index",
                                            "/N",
                                            "/First",
                                            "/Annots",
                                            "/AcroForm",
                                            "/AP",
                                            "/BBox",
                                            "/Matrix",
                                            "obj",
                                            "endobj",
                                            "stream",
                                            "endstream",
                                            "R",
                                            "null",
                                            "BI",
                                            "EI"};

// Put in without operands of their own, so each one acts on whatever happens to stand before it.
const std::array<const char*, 12> kOperators = {"Do", "cm", "q",  "Q",   "BT", "ET",
                                                "Tf", "Tj", "re", "W n", "gs", "ID"};

// Tells where a name ends. The cast is needed because isspace is undefined for negative char
// values, which bytes above 127 can be.
bool isDelimiter(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '[' || c == ']' || c == '<' ||
         c == '>' || c == '(' || c == ')';
}

}  // namespace

// The single source of chance here: the same seed and the same sequence of calls repeat the same
// changes.
size_t Mutator::below(size_t bound) {
  return bound == 0 ? 0 : static_cast<size_t>(m_random() % bound);
}

std::string Mutator::mutate(const std::vector<std::string>& pool) {
  // A copy, so the pool entry itself stays as it was.
  std::string data = pool[below(pool.size())];
  const size_t changes = 1 + below(4);
  for (size_t i = 0; i < changes; ++i) change(data, pool);
  if (data.size() > kMaxSize) data.resize(kMaxSize);
  return data;
}

void Mutator::change(std::string& data, const std::vector<std::string>& pool) {
  // An earlier cut may have left nothing, and the cases below index into the data. Refilling
  // counts as one change.
  if (data.empty()) {
    data = pool[below(pool.size())];
    return;
  }
  const size_t at = below(data.size());
  // Of nine equally likely values two lead to the number swap, so it comes up twice as often as
  // any other case.
  switch (below(9)) {
    case 0:  // a few flipped bits
      for (size_t n = 1 + below(8); n > 0; --n) data[below(data.size())] ^= static_cast<char>(1u << below(8));
      break;
    case 1:  // random bytes over a short range
      for (size_t n = 1 + below(16), i = at; n > 0 && i < data.size(); --n, ++i)
        data[i] = static_cast<char>(below(256));
      break;
    case 2:  // a range cut out
      // The length stays within 1 to 512 and within what is left: with 10 bytes and at 7, it
      // removes 1 to 3.
      data.erase(at, 1 + below(std::min<size_t>(data.size() - at, 512)));
      break;
    case 3: {  // a range copied elsewhere
      const size_t from = below(data.size());
      const std::string piece = data.substr(from, 1 + below(256));
      // The position may equal the size, which appends the piece.
      data.insert(below(data.size() + 1), piece);
      break;
    }
    case 4:  // cut short
      // With at 0 this empties the data.
      data.resize(at);
      break;
    case 5: {  // spliced with another input
      const std::string& other = pool[below(pool.size())];
      // The start in the other input is at most its size, so substr cannot throw; at exactly its
      // size nothing is appended and only the cut remains.
      data = data.substr(0, at) + other.substr(std::min(other.size(), below(other.size() + 1)));
      break;
    }
    case 6:
    case 7: {  // a number swapped for an awkward one
      // The search runs forward only. If at falls inside a number, just its tail is swapped: in
      // 612 with at on the 1, the 6 stays in front of the new value.
      size_t start = at;
      while (start < data.size() && !std::isdigit(static_cast<unsigned char>(data[start]))) ++start;
      // No digit from here to the end: this change does nothing.
      if (start >= data.size()) break;
      size_t end = start;
      while (end < data.size() && (std::isdigit(static_cast<unsigned char>(data[end])) || data[end] == '.'))
        ++end;
      // Takes the sign along, so that -5 swapped for -1 does not become --1.
      if (start > 0 && data[start - 1] == '-') --start;
      // The new text may differ in length, which shifts all later bytes; offsets stored in the
      // file are not adjusted.
      data.replace(start, end - start, kNumbers[below(kNumbers.size())]);
      break;
    }
    default: {  // a name or keyword swapped for another, or an operator put in
      size_t start = data.find('/', at);
      // Without a later name an operator goes in; with one, that still happens one time in four.
      // It goes in at the random position, not at the name.
      if (start == std::string::npos || below(4) == 0) {
        data.insert(at, std::string(" ") + kOperators[below(kOperators.size())] + " ");
        break;
      }
      // Starts past the slash, which is itself a delimiter and would end the name at once. In
      // /Filter/FlateDecode only /Filter is taken.
      size_t end = start + 1;
      while (end < data.size() && !isDelimiter(data[end])) ++end;
      // The slash is replaced too, so a name can turn into a bare keyword such as endobj.
      data.replace(start, end - start, kWords[below(kWords.size())]);
      break;
    }
  }
}

}  // namespace pdfopt::fuzz
