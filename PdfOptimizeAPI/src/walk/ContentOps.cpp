// Content streams read through qpdf's tokenizer into the few operators the walks need.
#include "walk/ContentOps.h"

#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace pdfopt::walk {
namespace {

// Turns content stream bytes into a short list of operations, or into the set of names they
// mention. readContentBytes decodes and joins the streams; tokenize then feeds the bytes to an
// OpReader, which gathers operands until an operator word arrives, emits an operation if that
// operator matters, and drops the operands. contentNames tries the quicker scanNames first and
// falls back to the tokenizer with a NameCollector. Unreadable data is reported through a flag
// next to whatever was collected, not through an exception.
class OpReader : public QPDFObjectHandle::TokenFilter {
 public:
  OpReader(ParsedContent& out, bool withText) : m_out(out), m_withText(withText) {}

  void handleToken(QPDFTokenizer::Token const& token) override {
    using T = QPDFTokenizer;
    switch (token.getType()) {
      case T::tt_space:
      case T::tt_comment:
      case T::tt_eof:
      case T::tt_bad:
      case T::tt_inline_image:
        return;
      case T::tt_array_open:
      case T::tt_dict_open:
        // Numbers and names inside arrays and dictionaries are not operands of their own: the -120
        // in "[(A) -120 (B)] TJ" must not be counted.
        ++m_depth;
        return;
      case T::tt_array_close:
      case T::tt_dict_close:
        // A stray closing bracket must not take the depth below zero, or the operands after it
        // would be ignored.
        if (m_depth > 0) --m_depth;
        return;
      case T::tt_integer:
      case T::tt_real:
        // No operator handled here takes more than six numbers; the cap keeps a long run of
        // numbers without an operator from growing the list.
        if (m_depth == 0 && m_numbers.size() < 16)
          m_numbers.push_back(std::strtod(token.getValue().c_str(), nullptr));
        return;
      case T::tt_name:
        if (m_depth == 0) m_name = token.getValue();
        return;
      case T::tt_word:
        // Between BI and EI, words such as ID belong to the inline image and run no operator.
        if (m_inlineImage) {
          if (token.getValue() == "EI") m_inlineImage = false;
        } else {
          handleOperator(token.getValue());
        }
        // Known or not, an operator uses up its operands, so none leak into the next one. The
        // depth is reset as well, so an array left open hides nothing beyond this operator.
        clearOperands();
        return;
      default:
        return;
    }
  }

 private:
  void clearOperands() {
    m_numbers.clear();
    m_name.clear();
    m_depth = 0;
  }

  // The last n numeric operands, or null when fewer were given.
  const double* last(size_t n) const {
    // Surplus operands at the front are ignored: with 9 3 4 collected, last(2) points at 3 4. The
    // pointer holds until the list is next changed.
    return m_numbers.size() >= n ? m_numbers.data() + (m_numbers.size() - n) : nullptr;
  }

  void addPoint(double x, double y) {
    m_pathBox[0] = std::min(m_pathBox[0], x);
    m_pathBox[1] = std::min(m_pathBox[1], y);
    m_pathBox[2] = std::max(m_pathBox[2], x);
    m_pathBox[3] = std::max(m_pathBox[3], y);
    m_pathHasPoints = true;
  }

  // The inverted infinite box lets the first point set all four sides without a special case.
  void resetPath() {
    m_pathBox[0] = m_pathBox[1] = std::numeric_limits<double>::infinity();
    m_pathBox[2] = m_pathBox[3] = -std::numeric_limits<double>::infinity();
    m_pathHasPoints = false;
    m_clipPending = false;
  }

  void emit(ContentOp::Kind kind, const double* values = nullptr, int count = 0) {
    ContentOp op{kind};
    for (int i = 0; i < count; ++i) op.v[i] = values[i];
    op.name = m_name;
    m_out.ops.push_back(std::move(op));
  }

  void handleOperator(const std::string& op) {
    if (op.empty()) return;
    const char c0 = op[0];
    // Path construction and painting come first: they are the most frequent operators.
    if (op.size() <= 2) {
      if (op == "m" || op == "l") {
        if (auto p = last(2)) addPoint(p[0], p[1]);
        return;
      }
      if (op == "c") {
        // Control points are counted as if they were on the curve. A Bezier curve stays inside the
        // hull of its points, so the box encloses it but may be larger.
        if (auto p = last(6))
          for (int i = 0; i < 6; i += 2) addPoint(p[i], p[i + 1]);
        return;
      }
      if (op == "v" || op == "y") {
        if (auto p = last(4))
          for (int i = 0; i < 4; i += 2) addPoint(p[i], p[i + 1]);
        return;
      }
      if (op == "re") {
        if (auto p = last(4)) {
          // Two opposite corners are enough, and min and max in addPoint sort out negative sizes:
          // "10 20 -5 8 re" spans x 5 to 10 and y 20 to 28.
          addPoint(p[0], p[1]);
          addPoint(p[0] + p[2], p[1] + p[3]);
        }
        return;
      }
      if (op == "h") return;
      if (op == "W" || op == "W*") {
        // W only marks the path; the clip takes effect with the painting operator that ends it.
        m_clipPending = true;
        return;
      }
      if (op == "n" || op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" ||
          op == "B*" || op == "b" || op == "b*") {
        // The clip is reported as the bounding box of the path, in the coordinates of the operands
        // with no cm applied: "0 0 100 50 re W n" gives 0, 0, 100, 50. A path without points emits
        // nothing.
        if (m_clipPending && m_pathHasPoints) {
          ContentOp clip{ContentOp::ClipPath};
          std::copy(m_pathBox, m_pathBox + 4, clip.v);
          m_out.ops.push_back(std::move(clip));
        }
        resetPath();
        return;
      }
    }
    if (op == "q") return emit(ContentOp::Save);
    if (op == "Q") return emit(ContentOp::Restore);
    if (op == "cm") {
      if (auto p = last(6)) emit(ContentOp::Concat, p, 6);
      return;
    }
    if (op == "Do") {
      if (!m_name.empty()) emit(ContentOp::Draw);
      return;
    }
    // With numbers alone these operators set a plain colour; a name operand is what selects a
    // pattern.
    if (op == "scn" || op == "SCN") {
      if (!m_name.empty()) emit(ContentOp::SetPattern);
      return;
    }
    if (op == "gs") {
      if (!m_name.empty()) emit(ContentOp::SetExtGState);
      return;
    }
    if (op == "BI") {
      m_inlineImage = true;
      return;
    }
    if (!m_withText || (c0 != 'B' && c0 != 'T' && c0 != '\'' && c0 != '"')) return;
    if (op == "BT") return emit(ContentOp::BeginText);
    if (op == "Tf") {
      if (auto p = last(1); p && !m_name.empty()) emit(ContentOp::SetFont, p, 1);
      return;
    }
    if (op == "Tm") {
      if (auto p = last(6)) emit(ContentOp::TextMatrix, p, 6);
      return;
    }
    if (op == "Tz") {
      if (auto p = last(1)) emit(ContentOp::HorizScale, p, 1);
      return;
    }
    if (op == "Ts") {
      if (auto p = last(1)) emit(ContentOp::Rise, p, 1);
      return;
    }
    if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      // Shows in a row become one operation. Operators that are not recorded, such as Td, do not
      // break the run, so "Tj Td Tj" gives a single ShowText, while a Tf or Tm between them starts
      // another.
      if (m_out.ops.empty() || m_out.ops.back().kind != ContentOp::ShowText) {
        m_name.clear();
        emit(ContentOp::ShowText);
      }
    }
  }

  ParsedContent& m_out;
  bool m_withText;
  std::vector<double> m_numbers;
  std::string m_name;
  int m_depth = 0;
  bool m_inlineImage = false;
  double m_pathBox[4] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  bool m_pathHasPoints = false;
  bool m_clipPending = false;
};

class NameCollector : public QPDFObjectHandle::TokenFilter {
 public:
  explicit NameCollector(std::set<std::string>& names) : m_names(names) {}
  void handleToken(QPDFTokenizer::Token const& token) override {
    if (token.getType() == QPDFTokenizer::tt_name) m_names.insert(token.getValue());
  }

 private:
  std::set<std::string>& m_names;
};

}  // namespace

bool readContentBytes(QPDFObjectHandle contents, std::string& out) {
  std::vector<QPDFObjectHandle> streams;
  // An array's streams are read as one content. A null value, as when a page has no /Contents,
  // counts as read and empty; other types fail.
  const bool array = contents.isArray();
  if (array)
    streams = contents.getArrayAsVector();
  else if (contents.isStream())
    streams.push_back(contents);
  else
    return contents.isNull();
  for (auto& stream : streams) {
    if (!stream.isStream()) continue;  // readers skip such entries too
    Pl_String sink("content", nullptr, out);
    bool attempted = false;
    if (!stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true)) return false;
    auto filter = stream.getDict().getKey("/Filter");
    bool filtered = filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
    // When qpdf cannot undo the filter it passes on the stored bytes, which are not content, so
    // this counts as a failure. An empty filter array is the same as no filter.
    if (filtered && !attempted) return false;
    // Keeps tokens of neighbouring streams apart: "q" at the end of one and "Q" at the start of
    // the next would read as "qQ".
    if (array) out += '\n';
  }
  return true;
}

namespace {

bool tokenize(QPDFObjectHandle contents, QPDFObjectHandle::TokenFilter& filter) {
  std::string bytes;
  // What was read before a failure is still tokenized, so the caller gets the operations found so
  // far along with false.
  bool ok = readContentBytes(contents, bytes);
  Pl_Discard discard;
  Pl_QPDFTokenizer tokenizer("content", &filter, &discard);
  tokenizer.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The tokenizer holds back its last token until the input is finished.
  tokenizer.finish();
  return ok;
}

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Collects the names of content as qpdf's tokenizer reads them, a byte scan an order of magnitude
// faster than tokenizing. Returns false, with names incomplete, at what only the tokenizer reads
// the way readers do: inline image data and names with a stray '#'.
bool scanNames(const std::string& bytes, std::set<std::string>& names) {
  const size_t n = bytes.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  size_t i = 0;
  while (i < n) {
    unsigned char c = at(i);
    if (isSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && at(i) != '\n' && at(i) != '\r') ++i;
    } else if (c == '(') {
      int depth = 1;
      // Parentheses nest, so "(a(b)c)" ends at the second closing one, and a backslash skips the
      // next byte so that an escaped parenthesis does not count. A slash inside the string is
      // never taken for a name.
      for (++i; i < n && depth > 0; ++i) {
        if (at(i) == '\\')
          ++i;
        else if (at(i) == '(')
          ++depth;
        else if (at(i) == ')')
          --depth;
      }
    } else if (c == '<') {
      // Only the brackets of a dictionary are stepped over, so its names are still collected; a
      // hex string is skipped whole.
      if (i + 1 < n && at(i + 1) == '<') {
        i += 2;
      } else {
        while (i < n && at(i) != '>') ++i;
        ++i;
      }
    } else if (c == '/') {
      std::string name = "/";
      for (++i; i < n && !isSpace(at(i)) && !isDelimiter(at(i)); ++i) {
        if (at(i) != '#') {
          name += bytes[i];
          continue;
        }
        // Decodes escapes so that two spellings of a name give one entry: "/#41" becomes "/A",
        // from 4 * 16 + 1 = 65.
        int high = i + 1 < n ? hexValue(at(i + 1)) : -1, low = i + 2 < n ? hexValue(at(i + 2)) : -1;
        if (high < 0 || low < 0) return false;
        name += static_cast<char>(high * 16 + low);
        i += 2;
      }
      names.insert(std::move(name));
    } else if (isDelimiter(c)) {
      ++i;
    } else {
      size_t start = i;
      while (i < n && !isSpace(at(i)) && !isDelimiter(at(i))) ++i;
      // Raw image bytes follow ID and may contain slashes or parentheses by chance, so the scan
      // gives up here. Only the exact word counts, not a longer one that starts the same way.
      if (i - start == 2 && bytes[start] == 'I' && bytes[start + 1] == 'D') return false;
    }
  }
  return true;
}

std::shared_ptr<const ParsedContent> parse(QPDFObjectHandle contents, bool withText) {
  auto result = std::make_shared<ParsedContent>();
  // An exception ends the parse but keeps the operations already emitted, marked as incomplete.
  try {
    OpReader reader(*result, withText);
    result->complete = tokenize(contents, reader);
  } catch (std::exception&) {
    result->complete = false;
  }
  return result;
}

}  // namespace

std::shared_ptr<const ParsedContent> parseStreamContent(QPDFObjectHandle stream, bool withText) {
  return parse(stream, withText);
}

std::shared_ptr<const ParsedContent> parsePageContent(QPDFObjectHandle page, bool withText) {
  return parse(page.getKey("/Contents"), withText);
}

std::set<std::string> contentNames(QPDFObjectHandle streamOrPage, bool isPage, bool* ok) {
  std::set<std::string> names;
  bool good = false;
  try {
    std::string bytes;
    good = readContentBytes(isPage ? streamOrPage.getKey("/Contents") : streamOrPage, bytes);
    // The fallback reads the bytes again from the start; names already inserted do no harm in a
    // set.
    if (!scanNames(bytes, names)) {
      NameCollector collector(names);
      Pl_Discard discard;
      Pl_QPDFTokenizer tokenizer("content", &collector, &discard);
      tokenizer.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      tokenizer.finish();
    }
  } catch (std::exception&) {
    good = false;
  }
  // ok may be null when the caller does not need to know whether the names are complete.
  if (ok) *ok = good;
  return names;
}

}  // namespace pdfopt::walk
