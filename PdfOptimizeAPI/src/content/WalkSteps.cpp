// Content operations reduced to the steps of the image walks.
#include "content/WalkSteps.h"

#include "content/ContentData.h"
#include "content/ContentTokens.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>

namespace pdfopt::content {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Turns operations into steps, fed one at a time in stream order. Numbers and name are replaced at
// each operation, while the path box, the pending clip and the text depth carry over, so each
// stream needs a builder of its own.
class StepBuilder {
 public:
  StepBuilder(WalkSteps& out, bool withText) : m_out(out), m_withText(withText) {}

  void add(const ContentOp& op) {
    readOperands(op);
    const std::string& o = op.op;
    // Path construction and painting come first: they are the most frequent operators.
    if (o.size() <= 2 && pathOperator(o)) return;
    if (o == "q") return emit(WalkStep::Save);
    if (o == "Q") return emit(WalkStep::Restore);
    if (o == "cm") {
      // Surplus leading operands are ignored: "9 1 0 0 1 5 7 cm" uses the last six numbers. With
      // fewer than six there is no step.
      if (auto p = last(6)) emit(WalkStep::Concat, p, 6);
      return;
    }
    if (o == "Do") return draw(op);
    if (o == "scn" || o == "SCN") {
      // A name selects a pattern, even after colour components as in "0.5 /P1 scn". Without one
      // the operands are a plain colour, which the walk does not need.
      if (!m_name.empty()) emit(WalkStep::SetPattern);
      return;
    }
    if (o == "gs") {
      if (!m_name.empty()) emit(WalkStep::SetExtGState);
      return;
    }
    // Counted even without text steps, because draw records for each Do whether it lies inside a
    // text object.
    if (o == "BT") ++m_textDepth;
    if (o == "ET" && m_textDepth > 0) --m_textDepth;
    if (m_withText) textOperator(o);
  }

 private:
  // The numbers (the first 16) and the last name among the operands outside arrays and
  // dictionaries.
  void readOperands(const ContentOp& op) {
    m_count = 0;
    m_name.clear();
    int depth = 0;
    for (const QPDFTokenizer::Token& token : op.operands) {
      switch (token.getType()) {
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_dict_open:
          ++depth;
          break;
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_close:
          // A stray closing bracket must not push the depth below zero, or later top-level
          // operands would be skipped.
          if (depth > 0) --depth;
          break;
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
          if (depth == 0 && m_count < kMaxNumbers)
            m_numbers[m_count++] = std::strtod(token.getValue().c_str(), nullptr);
          break;
        case QPDFTokenizer::tt_name:
          if (depth == 0) m_name = token.getValue();
          break;
        default:
          break;
      }
    }
  }

  // The last n numeric operands, or null when fewer were given.
  const double* last(size_t n) const { return m_count >= n ? m_numbers + (m_count - n) : nullptr; }

  // Returns true when the operator is dealt with, including one with too few operands, and false
  // to let add try the others.
  bool pathOperator(const std::string& o) {
    if (o == "m" || o == "l") {
      if (auto p = last(2)) addPoint(p[0], p[1]);
    } else if (o == "c") {
      // A Bézier curve stays within the hull of its end and control points, so boxing the control
      // points too can make the box too large but never too small.
      if (auto p = last(6))
        for (int i = 0; i < 6; i += 2) addPoint(p[i], p[i + 1]);
    } else if (o == "v" || o == "y") {
      if (auto p = last(4))
        for (int i = 0; i < 4; i += 2) addPoint(p[i], p[i + 1]);
    } else if (o == "re") {
      // Two opposite corners suffice, and addPoint sorts out negative sizes: "10 20 -5 8 re" adds
      // (10, 20) and (5, 28), giving the box 5 20 10 28.
      if (auto p = last(4)) {
        addPoint(p[0], p[1]);
        addPoint(p[0] + p[2], p[1] + p[3]);
      }
    } else if (o == "W" || o == "W*") {
      // W only marks the path; the clip takes effect at the painting operator that ends it, so the
      // step is emitted there.
      m_clipPending = true;
    } else if (o == "n" || o == "S" || o == "s" || o == "f" || o == "F" || o == "f*" || o == "B" ||
               o == "B*" || o == "b" || o == "b*") {
      if (m_clipPending && m_pathHasPoints) {
        WalkStep clip{WalkStep::ClipPath};
        std::copy(m_pathBox, m_pathBox + 4, clip.v);
        m_out.steps.push_back(std::move(clip));
      }
      resetPath();
    } else if (o != "h") {
      return false;
    }
    return true;
  }

  void draw(const ContentOp& op) {
    if (m_name.empty()) return;
    DoSite site;
    // With a single name operand the site spans "/Im0 Do" as a whole. Otherwise it covers just the
    // operator: an operation ending at byte 50 gets 48..50.
    site.plain = op.operands.size() == 1 && op.operands[0].getType() == QPDFTokenizer::tt_name;
    site.begin = site.plain ? op.begin : op.end - op.op.size();
    site.end = op.end;
    site.inText = m_textDepth > 0;
    m_out.sites.push_back(site);
    emit(WalkStep::Draw);
    m_out.steps.back().site = static_cast<uint32_t>(m_out.sites.size() - 1);
  }

  void textOperator(const std::string& o) {
    const char c0 = o.empty() ? '\0' : o[0];
    if (c0 != 'B' && c0 != 'T' && c0 != '\'' && c0 != '"') return;
    if (o == "BT") return emit(WalkStep::BeginText);
    if (o == "Tf") {
      if (auto p = last(1); p && !m_name.empty()) emit(WalkStep::SetFont, p, 1);
    } else if (o == "Tm") {
      if (auto p = last(6)) emit(WalkStep::TextMatrix, p, 6);
    } else if (o == "Tz") {
      if (auto p = last(1)) emit(WalkStep::HorizScale, p, 1);
    } else if (o == "Ts") {
      if (auto p = last(1)) emit(WalkStep::Rise, p, 1);
    } else if (o == "Tj" || o == "TJ" || o == "'" || o == "\"") {
      // Shows in a row with no other step between them have the same graphics state for the walk,
      // so one step stands for all of them.
      if (m_out.steps.empty() || m_out.steps.back().kind != WalkStep::ShowText) {
        m_name.clear();
        emit(WalkStep::ShowText);
      }
    }
  }

  void addPoint(double x, double y) {
    m_pathBox[0] = std::min(m_pathBox[0], x);
    m_pathBox[1] = std::min(m_pathBox[1], y);
    m_pathBox[2] = std::max(m_pathBox[2], x);
    m_pathBox[3] = std::max(m_pathBox[3], y);
    m_pathHasPoints = true;
  }

  void resetPath() {
    m_pathBox[0] = m_pathBox[1] = kInfinity;
    m_pathBox[2] = m_pathBox[3] = -kInfinity;
    m_pathHasPoints = false;
    m_clipPending = false;
  }

  void emit(WalkStep::Kind kind, const double* values = nullptr, int count = 0) {
    WalkStep step{kind};
    for (int i = 0; i < count; ++i) step.v[i] = values[i];
    step.name = m_name;
    m_out.steps.push_back(std::move(step));
  }

  static constexpr size_t kMaxNumbers = 16;

  WalkSteps& m_out;
  bool m_withText;
  double m_numbers[kMaxNumbers] = {};
  size_t m_count = 0;
  std::string m_name;
  int m_textDepth = 0;
  // Inverted infinities make the first point set all four sides.
  double m_pathBox[4] = {kInfinity, kInfinity, -kInfinity, -kInfinity};
  bool m_pathHasPoints = false;
  bool m_clipPending = false;
};

// Never returns null: when reading or parsing throws, the result has no steps and is marked
// incomplete.
std::shared_ptr<const WalkSteps> readSteps(QPDFObjectHandle contents, bool withText) {
  auto result = std::make_shared<WalkSteps>();
  try {
    std::string bytes;
    const bool complete = readContentBytes(contents, bytes);
    *result = walkStepsOf(bytes, withText);
    // Set after the assignment above, which replaces the whole object and would overwrite it.
    result->complete = complete;
  } catch (std::exception&) {
    result->complete = false;
  }
  return result;
}

}  // namespace

WalkSteps walkStepsOf(const std::string& bytes, bool withText) {
  WalkSteps steps;
  StepBuilder builder(steps, withText);
  ContentReading reading = readContentOps(bytes, BadTokens::Skip, [&](ContentOp& op) { builder.add(op); });
  steps.badToken = reading.badToken;
  steps.length = bytes.size();
  return steps;
}

std::shared_ptr<const WalkSteps> readStreamSteps(QPDFObjectHandle stream, bool withText) {
  return readSteps(stream, withText);
}

std::shared_ptr<const WalkSteps> readPageSteps(QPDFObjectHandle page, bool withText) {
  return readSteps(page.getKey("/Contents"), withText);
}

std::vector<std::shared_ptr<const WalkSteps>> readPageStepsInParallel(
    const std::vector<QPDFObjectHandle>& pages, const std::vector<bool>& withText, int threads) {
  // Maps a piece's index to its page's, since pages that throw below get no piece. If page 1 of 0,
  // 1, 2 fails, pageOf is {0, 2} and piece 1 fills steps[2].
  std::vector<size_t> pageOf;
  std::vector<QPDFObjectHandle> contents;
  std::vector<ContentPiece> pieces;
  for (size_t i = 0; i < pages.size(); ++i) {
    try {
      QPDFObjectHandle page = pages[i];
      QPDFObjectHandle c = page.getKey("/Contents");
      // The call that may throw comes before the first push, so a failing page leaves the three
      // lists aligned.
      pieces.push_back(contentPieceOf(c));
      contents.push_back(c);
      pageOf.push_back(i);
    } catch (std::exception&) {
      // left to readPageSteps, with its own way of failing
    }
  }
  // Entries stay null for pages left out above, so callers must check before use.
  std::vector<std::shared_ptr<const WalkSteps>> steps(pages.size());
  readContentsInParallel(
      pieces, threads, [&](size_t i, std::string& bytes) { return readContentBytes(contents[i], bytes); },
      [&](size_t i, const std::string& bytes, bool complete) {
        // Here i counts pieces, so both the text flag and the result slot go through pageOf.
        auto result = std::make_shared<WalkSteps>(walkStepsOf(bytes, withText[pageOf[i]]));
        result->complete = complete;
        steps[pageOf[i]] = std::move(result);
      });
  return steps;
}

}  // namespace pdfopt::content
