// Writing of CFF fonts from interpreted Type 1 glyphs, and the outline comparison after it.
#include "fonts/Type1ToCff.h"

#include "fonts/CffFont.h"
#include "fonts/EncodingTables.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace pdfopt {

namespace {

// Turns interpreted Type 1 glyphs into a complete CFF font held in one string, and checks such a
// font by drawing it. convertType1ToCff settles the glyphs and their order, picks two shared
// widths, encodes the outlines and then lays out the tables, since the Top DICT needs offsets that
// follow from the other sizes. One Strings object runs through the charset, encoding and Top DICT
// steps, and must have given out its ids before its INDEX is written. Failures travel up as
// nullopt. cffDrawsLikeType1 stands apart: it compares HarfBuzz's drawing and the encoding with
// the Type 1 program.
constexpr size_t kMaxStems = 20;  // per direction; stays clear of the Type 2 stack limit
// A Type 2 charstring may hold 48 operands on its stack. The gathering methods stop at kMaxArgs -
// 2.
constexpr size_t kMaxArgs = 48;

// --- Type 2 charstrings --------------------------------------------------------------------

// The integer forms charstrings and dictionaries share (one to three bytes); false, writing
// nothing, outside the 16-bit range.
bool appendShortInteger(std::string& out, int64_t v) {
  // One byte covers this range: -107 becomes 32 and 107 becomes 246.
  if (v >= -107 && v <= 107) {
    out += char(v + 139);
  } else if (v >= 108 && v <= 1131) {
    // Two bytes carry a distance of 0 to 1023 from 108, its upper two bits added to the prefix.
    // For 1000 the distance is 892 = 3 * 256 + 124, so the bytes are 250 and 124; -1000 gives 254
    // and 124.
    out += char(((v - 108) >> 8) + 247);
    out += char((v - 108) & 0xFF);
  } else if (v >= -1131 && v <= -108) {
    out += char(((-v - 108) >> 8) + 251);
    out += char((-v - 108) & 0xFF);
  } else if (v >= -32768 && v <= 32767) {
    out += char(28);
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
  } else {
    return false;
  }
  return true;
}

// Rounds to 16.16 fixed point, so that later differences are exact integer arithmetic: 1 becomes
// 65536 and 0.5 becomes 32768.
int64_t fixed(double v) {
  return std::llround(v * 65536.0);
}

class CharStringWriter {
 public:
  explicit CharStringWriter(std::string& out) : m_out(out) {}

  // Takes a 16.16 value. Whole numbers get the short forms and fractions five bytes, so 0.5 is
  // written as 255 0 0 128 0. A whole number beyond 16 bits, such as 40000, falls through to
  // fixedNumber and fails there too, because 40000 * 65536 does not fit in 32 bits.
  bool number(int64_t fixedValue) {
    if (fixedValue % 65536 == 0 && appendShortInteger(m_out, fixedValue / 65536)) return true;
    return fixedNumber(fixedValue);
  }
  void op(int code) {
    // Two-byte operators are numbered 1200 plus their second byte. DictWriter::op follows the same
    // rule, so 1207 goes out as 12 and 7.
    if (code >= 1200) {
      m_out += char(12);
      m_out += char(code - 1200);
    } else {
      m_out += char(code);
    }
  }

 private:
  bool fixedNumber(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) return false;
    const uint32_t u = uint32_t(int32_t(v));
    m_out += char(255);
    for (int s = 24; s >= 0; s -= 8) m_out += char((u >> s) & 0xFF);
    return true;
  }
  std::string& m_out;
};

// Stems sorted, without repeats and without any that overlaps one kept before it (Type 2
// stems must not overlap unless masks select among them; replacement masks are dropped).
std::vector<StemHint> usableStems(std::vector<StemHint> stems) {
  std::sort(stems.begin(), stems.end());
  std::vector<StemHint> out;
  double reach = -1e18;
  for (const StemHint& s : stems) {
    // A negative width puts the far edge below `edge`, so the span has to be put in order before
    // the overlap test.
    const double lo = std::min(s.edge, s.edge + s.width), hi = std::max(s.edge, s.edge + s.width);
    // Touching counts as overlapping: after a stem from 0 to 20, one from 20 to 30 is dropped and
    // one from 30 to 40 is kept. The limit of 20 stems means at most 40 arguments, or 41 with the
    // width.
    if (lo <= reach || out.size() >= kMaxStems) continue;
    out.push_back(s);
    reach = hi;
  }
  return out;
}

// The Type 2 charstring of one glyph: its width when it is not the default, its stem hints, then
// its outline, or seac for an accented glyph. Arguments gather as long as an operator can take
// more, up to kMaxArgs.
class CharStringBuilder {
 public:
  // Keeps a reference to the glyph, which must outlive the builder. The widths are compared in
  // fixed point, the precision they are written in, so widths that round to the same value count
  // as equal.
  CharStringBuilder(const Type1Glyph& g, double nominalWidth, double defaultWidth)
      : m_glyph(g),
        m_writer(m_out),
        m_widthPending(fixed(g.width) != fixed(defaultWidth)),
        m_nominalWidth(nominalWidth) {}

  // Good for one call per builder, since the output and the current point are not reset. The bytes
  // are handed out only if every number fitted its format.
  std::optional<std::string> build() {
    addHints();
    if (m_glyph.accented) {
      const AccentedGlyph& a = *m_glyph.accented;
      // endchar with four operands is the Type 2 form of seac: the accent's offset, then the two
      // Standard Encoding codes. The codes are scaled by 65536 because m_args holds fixed-point
      // values throughout.
      m_args = {fixed(a.adx), fixed(a.ady), int64_t(a.baseCode) * 65536, int64_t(a.accentCode) * 65536};
      flush(14);
      return m_ok ? std::optional(m_out) : std::nullopt;
    }
    for (const OutlineSegment& s : m_glyph.outline) {
      if (s.kind == OutlineSegment::Move)
        moveTo(s);
      else if (s.kind == OutlineSegment::Line)
        lineTo(s);
      else
        curveTo(s);
    }
    // Lines or curves may still be waiting for their operator; without this step their arguments
    // would go out as operands of endchar.
    finishPending();
    flush(14);
    return m_ok ? std::optional(m_out) : std::nullopt;
  }

 private:
  void flush(int code) {
    // The width is an extra first operand of the glyph's first operator, whichever that is: a stem
    // hint, a moveto or, for an empty glyph, endchar. It is stored relative to the nominal width,
    // so 600 with a nominal width of 551 writes 49.
    if (m_widthPending) {
      m_ok = m_ok && m_writer.number(fixed(m_glyph.width) - fixed(m_nominalWidth));
      m_widthPending = false;
    }
    // Once a number fails, the remaining ones are skipped while operators are still appended;
    // build() then discards the string.
    for (int64_t a : m_args) m_ok = m_ok && m_writer.number(a);
    m_writer.op(code);
    m_args.clear();
  }

  void addHints() {
    for (int dir = 0; dir < 2; ++dir) {
      const auto stems = usableStems(dir == 0 ? m_glyph.hstems : m_glyph.vstems);
      if (stems.empty()) continue;
      // Each edge is coded from the end of the stem before it. Stems 100 to 120 and 700 to 730
      // give 100 20 580 30.
      int64_t previous = 0;
      for (const StemHint& s : stems) {
        m_args.push_back(fixed(s.edge) - previous);
        m_args.push_back(fixed(s.width));
        previous = fixed(s.edge) + fixed(s.width);
      }
      // 1 is hstem and 3 is vstem. Type 2 wants the horizontal stems first, which the loop order
      // provides.
      flush(dir == 0 ? 1 : 3);
    }
  }

  void finishPending() {
    if (m_pending) flush(m_pending);
    m_pending = 0;
  }

  // Extends the pending operator if it is the same one and has room, otherwise writes it out and
  // starts anew. With the limit of 46, seven curves (42 arguments) share one rrcurveto and the
  // eighth begins another.
  void gather(int code, std::initializer_list<int64_t> values) {
    if (m_pending != code || m_args.size() + values.size() > kMaxArgs - 2) {
      finishPending();
      m_pending = code;
    }
    m_args.insert(m_args.end(), values);
  }

  void moveTo(const OutlineSegment& s) {
    // The pending operator still needs the arguments in m_args, which the assignments below
    // overwrite.
    finishPending();
    // Deltas run between rounded absolute positions, so m_x and m_y land on the rounded point and
    // rounding errors do not add up along the outline.
    const int64_t dx = fixed(s.p[0]) - m_x, dy = fixed(s.p[1]) - m_y;
    m_x += dx;
    m_y += dy;
    // 22 is hmoveto, 4 vmoveto and 21 rmoveto. A move by 0, 0 still writes an hmoveto, because the
    // new contour has to be opened.
    if (dy == 0) {
      m_args = {dx};
      flush(22);
    } else if (dx == 0) {
      m_args = {dy};
      flush(4);
    } else {
      m_args = {dx, dy};
      flush(21);
    }
  }

  // Alternating horizontal and vertical lines share one operator with a single number per line.
  // Going from (0,0) to (100,0), (100,50) and (0,50) gathers 100 50 -100 under hlineto. Slanted
  // lines gather as pairs under rlineto.
  void lineTo(const OutlineSegment& s) {
    const int64_t dx = fixed(s.p[0]) - m_x, dy = fixed(s.p[1]) - m_y;
    m_x += dx;
    m_y += dy;
    const bool chained = (m_pending == 6 || m_pending == 7) && m_args.size() < kMaxArgs - 2;
    if (chained && m_horizontalNext && dy == 0) {
      m_args.push_back(dx);
      m_horizontalNext = false;
    } else if (chained && !m_horizontalNext && dx == 0) {
      m_args.push_back(dy);
      m_horizontalNext = true;
    } else if (dy == 0 || dx == 0) {
      // Also reached when a chain breaks, through two horizontal lines in a row or a full argument
      // list. The old chain is written before a new one opens in this line's direction.
      finishPending();
      m_pending = dy == 0 ? 6 : 7;
      m_args.push_back(dy == 0 ? dx : dy);
      m_horizontalNext = dy != 0;
    } else {
      gather(5, {dx, dy});
    }
  }

  void curveTo(const OutlineSegment& s) {
    // Each point is relative to the one before it, control points included, as the Type 2 curve
    // operators expect.
    int64_t d[6];
    for (int k = 0; k < 6; k += 2) {
      d[k] = fixed(s.p[size_t(k)]) - m_x;
      d[k + 1] = fixed(s.p[size_t(k) + 1]) - m_y;
      m_x += d[k];
      m_y += d[k + 1];
    }
    const bool hv = d[1] == 0 && d[4] == 0;  // starts horizontal, ends vertical
    const bool vh = d[0] == 0 && d[5] == 0;  // starts vertical, ends horizontal
    const bool chained = (m_pending == 30 || m_pending == 31) && m_args.size() + 4 <= kMaxArgs - 2;
    // These curves need four numbers instead of six, as the operator implies the two zero deltas.
    // A chain takes eleven curves (44 arguments), since a twelfth would pass the limit of 46.
    if (chained && m_horizontalNext && hv) {
      m_args.insert(m_args.end(), {d[0], d[2], d[3], d[5]});
      m_horizontalNext = false;
    } else if (chained && !m_horizontalNext && vh) {
      m_args.insert(m_args.end(), {d[1], d[2], d[3], d[4]});
      m_horizontalNext = true;
    } else if (hv || vh) {
      finishPending();
      m_pending = hv ? 31 : 30;
      if (hv)
        m_args = {d[0], d[2], d[3], d[5]};
      else
        m_args = {d[1], d[2], d[3], d[4]};
      // The chain must alternate: a curve that ends vertical can only be followed by one that
      // starts vertical.
      m_horizontalNext = !hv;
    } else {
      gather(8, {d[0], d[1], d[2], d[3], d[4], d[5]});
    }
  }

  const Type1Glyph& m_glyph;
  std::string m_out;
  // Writes into m_out of the builder it was constructed for.
  CharStringWriter m_writer;
  std::vector<int64_t> m_args;
  bool m_widthPending;
  double m_nominalWidth;
  bool m_ok = true;
  int64_t m_x = 0, m_y = 0;
  // The operator whose arguments gather: 5 rlineto, 6/7 alternating h/v lines, 8 rrcurveto,
  // 30/31 alternating v/h curves; `m_horizontalNext` says which way a chain goes on.
  int m_pending = 0;
  bool m_horizontalNext = false;
};

// --- CFF structures ------------------------------------------------------------------------

std::string index(const std::vector<std::string>& items) {
  // Layout: 16-bit count, offset size, count + 1 offsets, then the data. Offsets start at 1 and
  // the last one points just past the data, so items of 3 and 5 bytes give 1 4 9. That last offset
  // is the largest and decides the offset size.
  std::string out;
  out += char(items.size() >> 8);
  out += char(items.size() & 0xFF);
  // An empty INDEX is its two count bytes and nothing more.
  if (items.empty()) return out;
  size_t total = 1;
  for (const auto& i : items) total += i.size();
  const int offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  out += char(offSize);
  size_t offset = 1;
  auto put = [&](size_t v) {
    for (int s = (offSize - 1) * 8; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
  };
  put(offset);
  for (const auto& i : items) put(offset += i.size());
  for (const auto& i : items) out += i;
  return out;
}

class DictWriter {
 public:
  void number(double v) {
    // The bound keeps whole values inside the 32 bits that wide() can hold; larger ones are
    // written as reals.
    if (v == std::floor(v) && std::fabs(v) < 2147483647.0) {
      integer(long(v));
      return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    // A real is packed two nibbles to a byte, ended by 0xF and padded with another 0xF if the
    // count is odd. 0.001 becomes 0x0A 0x00 0x1F; 0.00001 prints as 1e-05 and becomes 0x1C 0x05
    // 0xFF.
    std::vector<int> nibbles;
    for (const char* c = text; *c; ++c) {
      if (*c >= '0' && *c <= '9')
        nibbles.push_back(*c - '0');
      else if (*c == '.')
        nibbles.push_back(0xA);
      else if (*c == '-')
        nibbles.push_back(0xE);
      else if (*c == 'e' || *c == 'E') {
        // One nibble stands for the exponent mark together with its minus, so the sign is skipped
        // and not coded again as 0xE.
        if (c[1] == '-') {
          nibbles.push_back(0xC);
          ++c;
        } else {
          nibbles.push_back(0xB);
          if (c[1] == '+') ++c;
        }
      }
    }
    nibbles.push_back(0xF);
    if (nibbles.size() % 2) nibbles.push_back(0xF);
    m_out += char(30);
    for (size_t i = 0; i < nibbles.size(); i += 2) m_out += char((nibbles[i] << 4) | nibbles[i + 1]);
  }
  void integer(long v) {
    if (!appendShortInteger(m_out, v)) wide(v);
  }
  // Offsets take five bytes always, so the dictionary's size does not depend on them.
  void wide(long v) {
    const uint32_t u = uint32_t(int32_t(v));
    m_out += char(29);
    for (int s = 24; s >= 0; s -= 8) m_out += char((u >> s) & 0xFF);
  }
  void op(int code) {
    if (code >= 1200) {
      m_out += char(12);
      m_out += char(code - 1200);
    } else {
      m_out += char(code);
    }
  }
  // Writes each value as its distance from the one before, the first from 0: -15 0 700 715 becomes
  // -15 15 700 15. The caller adds the operator.
  void deltas(const std::vector<double>& values) {
    double previous = 0;
    for (double v : values) {
      number(v - previous);
      previous = v;
    }
  }
  const std::string& bytes() const { return m_out; }

 private:
  std::string m_out;
};

class Strings {
 public:
  Strings() {
    for (size_t i = 0; i < encodings::kCffStandardStrings.size(); ++i)
      m_standard.emplace(encodings::kCffStandardStrings[i], uint32_t(i));
  }
  // Standard strings have fixed ids; others are numbered after them in the order first asked for,
  // which is also their order in the String INDEX. Asking again returns the same id.
  uint32_t sid(const std::string& s) {
    if (auto it = m_standard.find(s); it != m_standard.end()) return it->second;
    if (auto it = m_custom.find(s); it != m_custom.end()) return it->second;
    const uint32_t id = uint32_t(encodings::kCffStandardStrings.size() + m_items.size());
    m_items.push_back(s);
    m_custom.emplace(s, id);
    return id;
  }
  const std::vector<std::string>& items() const { return m_items; }

 private:
  std::map<std::string, uint32_t> m_standard, m_custom;
  std::vector<std::string> m_items;
};

void put16(std::string& out, uint32_t v) {
  out += char((v >> 8) & 0xFF);
  out += char(v & 0xFF);
}

// The map runs in ascending order and only a higher count replaces the best, so a tie goes to the
// smaller value: 500 500 600 600 gives 500. An empty list gives 0.
double mostCommon(const std::vector<double>& values) {
  std::map<double, int> counts;
  for (double v : values) ++counts[v];
  double best = 0;
  int bestCount = 0;
  for (auto& [v, c] : counts)
    if (c > bestCount) {
      best = v;
      bestCount = c;
    }
  return best;
}

}  // namespace

std::set<std::string> closedGlyphSet(const Type1Font& font, const std::set<std::string>& keep) {
  std::set<std::string> out{".notdef"};
  std::vector<std::string> todo(keep.begin(), keep.end());
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    // Names the font lacks are ignored. A name already inserted is not followed again, which ends
    // the loop even if accented glyphs refer to each other.
    if (!font.hasGlyph(name) || !out.insert(name).second) continue;
    if (auto g = font.glyph(name); g && g->accented)
      for (int code : {g->accented->baseCode, g->accented->accentCode})
        if (const char* part = encodings::kStandard[size_t(code)]) todo.emplace_back(part);
  }
  out.insert(".notdef");
  return out;
}

namespace {

// The glyphs in CFF order: .notdef, then encoded glyphs by code (so a format 0 encoding covers
// them in order), then the rest as the program lists them.
struct GlyphOrder {
  std::vector<std::string> names{".notdef"};
  std::set<std::string> placed{".notdef"};
  std::vector<uint8_t> primaryCodes;                    // the format 0 codes, one per names[1..]
  std::vector<std::pair<int, std::string>> extraCodes;  // codes of glyphs encoded twice
};

GlyphOrder orderGlyphs(const Type1Font& font, const std::set<std::string>& kept) {
  GlyphOrder order;
  if (!font.standardEncoding()) {
    for (const auto& [code, name] : font.encoding()) {
      if (!kept.count(name) || !font.hasGlyph(name)) continue;
      // A format 0 encoding holds at most 255 codes; the rest become supplements.
      if (order.primaryCodes.size() < 255 && order.placed.insert(name).second) {
        // names and primaryCodes grow together here, before any unencoded glyph is added, so code
        // i belongs to glyph i + 1.
        order.names.push_back(name);
        order.primaryCodes.push_back(uint8_t(code));
      } else {
        // If codes 32 and 160 both name space, 32 is its primary code and 160 lands here. A glyph
        // first met after the 255th code is only noted here and gets its place in the loop below.
        order.extraCodes.emplace_back(code, name);
      }
    }
  }
  for (const std::string& name : font.glyphNames())
    if (kept.count(name) && order.placed.insert(name).second) order.names.push_back(name);
  return order;
}

// The interpreted glyphs in order; nullopt when one cannot be read or an accented glyph's parts
// are not among them.
std::optional<std::vector<Type1Glyph>> orderedGlyphs(const Type1Font& font, const GlyphOrder& order) {
  std::vector<Type1Glyph> glyphs;
  for (const std::string& name : order.names) {
    auto g = font.glyph(name);
    // The list starts with .notdef, so a program whose .notdef cannot be read is not converted at
    // all.
    if (!g) return std::nullopt;
    if (g->accented) {
      for (int code : {g->accented->baseCode, g->accented->accentCode}) {
        const char* part = encodings::kStandard[size_t(code)];
        if (!part || !order.placed.count(part)) return std::nullopt;
      }
    }
    glyphs.push_back(std::move(*g));
  }
  return glyphs;
}

// defaultWidthX is the most common width; nominalWidthX the middle of the others, so their
// differences stay small.
struct Widths {
  double defaultWidth = 0;
  double nominalWidth = 0;
};

// For widths 500 500 300 801 the default is 500 and the nominal width is 550.5 rounded to 551,
// which leaves -251 and 250 to write. If all widths are equal, lo stays above hi and the nominal
// width is 0.
Widths chooseWidths(const std::vector<Type1Glyph>& glyphs) {
  std::vector<double> widths;
  for (const Type1Glyph& g : glyphs) widths.push_back(g.width);
  Widths out;
  out.defaultWidth = mostCommon(widths);
  double lo = 1e18, hi = -1e18;
  for (double w : widths)
    if (w != out.defaultWidth) {
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
  out.nominalWidth = lo <= hi ? std::round((lo + hi) / 2) : 0;
  return out;
}

// The charset (format 0) names every glyph but .notdef by its string id.
std::string charsetOf(const GlyphOrder& order, Strings& strings) {
  std::string charset;
  charset += char(0);
  // The position in this list is the glyph id, so it must follow the order of the charstrings.
  // Glyph 0 is .notdef by definition and is not listed.
  for (size_t i = 1; i < order.names.size(); ++i) put16(charset, strings.sid(order.names[i]));
  return charset;
}

// The built-in encoding (format 0, with supplements for codes of glyphs encoded twice); empty for
// the standard encoding, nullopt when there are too many supplements.
std::optional<std::string> encodingOf(const Type1Font& font, const GlyphOrder& order, Strings& strings) {
  std::string encoding;
  // The caller takes an empty string as the standard encoding. A custom encoding without codes
  // still has two bytes, so the two cases stay distinct.
  if (font.standardEncoding()) return encoding;
  // The high bit of the format byte announces supplements. The count after it fits one byte
  // because orderGlyphs stops at 255 primary codes.
  encoding += char(order.extraCodes.empty() ? 0 : 0x80);
  encoding += char(order.primaryCodes.size());
  for (uint8_t c : order.primaryCodes) encoding += char(c);
  if (order.extraCodes.empty()) return encoding;
  if (order.extraCodes.size() > 255) return std::nullopt;
  encoding += char(order.extraCodes.size());
  for (const auto& [code, name] : order.extraCodes) {
    encoding += char(code);
    put16(encoding, strings.sid(name));
  }
  return encoding;
}

// The Private DICT: the hinting values of the program, and the two widths.
std::string privateDict(const Type1Font& font, const Widths& widths) {
  DictWriter priv;
  const auto& values = font.privateValues();
  // Null for a missing or empty entry; the operator is then left out and the CFF default applies.
  auto value = [&](const char* key) -> const std::vector<double>* {
    auto it = values.find(key);
    return it != values.end() && !it->second.empty() ? &it->second : nullptr;
  };
  const std::pair<const char*, int> deltaKeys[] = {
      {"BlueValues", 6}, {"OtherBlues", 7}, {"FamilyBlues", 8}, {"FamilyOtherBlues", 9}};
  for (auto [key, op] : deltaKeys)
    if (auto v = value(key)) {
      priv.deltas(*v);
      priv.op(op);
    }
  const std::pair<const char*, int> singleKeys[] = {
      {"StdHW", 10},      {"StdVW", 11},       {"BlueScale", 1209},     {"BlueShift", 1210},
      {"BlueFuzz", 1211}, {"ForceBold", 1214}, {"LanguageGroup", 1217}, {"ExpansionFactor", 1218}};
  for (auto [key, op] : singleKeys)
    if (auto v = value(key)) {
      priv.number(v->front());
      priv.op(op);
    }
  for (auto [key, op] : {std::pair<const char*, int>{"StemSnapH", 1212}, {"StemSnapV", 1213}})
    if (auto v = value(key)) {
      priv.deltas(*v);
      priv.op(op);
    }
  // 0 is the CFF default of both widths, so leaving the operator out still tells readers the value
  // the charstrings were built with.
  if (widths.defaultWidth != 0) {
    priv.number(widths.defaultWidth);
    priv.op(20);
  }
  if (widths.nominalWidth != 0) {
    priv.number(widths.nominalWidth);
    priv.op(21);
  }
  return priv.bytes();
}

// Where the parts after the String and Global Subr INDEXes start.
struct Offsets {
  long charset = 0, encoding = 0, charStrings = 0, privateDict = 0;
  long privateSize = 0;
};

// The Top DICT: the font's strings (their ids taken before the String INDEX is written), the
// numbers that differ from their defaults, and the offsets, each in five bytes so the dictionary's
// size does not depend on them.
std::string topDict(const Type1Font& font, const std::vector<std::pair<uint32_t, int>>& topStrings,
                    const Offsets& at) {
  DictWriter top;
  for (auto [sid, op] : topStrings) {
    top.integer(long(sid));
    top.op(op);
  }
  const auto& info = font.infoNumbers();
  auto number = [&](const char* key, double fallback, int op) {
    auto it = info.find(key);
    if (it != info.end() && it->second != fallback) {
      top.number(it->second);
      top.op(op);
    }
  };
  number("isFixedPitch", 0, 1201);
  number("ItalicAngle", 0, 1202);
  number("UnderlinePosition", -100, 1203);
  number("UnderlineThickness", 50, 1204);
  const std::vector<double> defaultMatrix{0.001, 0, 0, 0.001, 0, 0};
  if (font.fontMatrix() != defaultMatrix) {
    for (double v : font.fontMatrix()) top.number(v);
    top.op(1207);
  }
  for (double v : font.fontBBox()) top.number(v);
  top.op(5);
  top.wide(at.charset);
  top.op(15);
  // Offset 0 means the Standard Encoding and is the default, so the operator can be left out.
  if (at.encoding) {
    top.wide(at.encoding);
    top.op(16);
  }
  top.wide(at.charStrings);
  top.op(17);
  // The Private operator takes the size first, then the offset.
  top.wide(at.privateSize);
  top.wide(at.privateDict);
  top.op(18);
  return top.bytes();
}

}  // namespace

std::optional<std::string> convertType1ToCff(const Type1Font& font, const std::set<std::string>* keep) {
  const std::set<std::string> kept =
      keep ? closedGlyphSet(font, *keep)
           : std::set<std::string>(font.glyphNames().begin(), font.glyphNames().end());
  const GlyphOrder order = orderGlyphs(font, kept);
  // An INDEX counts its items in 16 bits.
  if (order.names.size() > 65535) return std::nullopt;
  const auto glyphs = orderedGlyphs(font, order);
  if (!glyphs) return std::nullopt;
  const Widths widths = chooseWidths(*glyphs);
  std::vector<std::string> charStrings;
  for (const Type1Glyph& g : *glyphs) {
    auto cs = CharStringBuilder(g, widths.nominalWidth, widths.defaultWidth).build();
    if (!cs) return std::nullopt;
    charStrings.push_back(std::move(*cs));
  }

  // String ids go to the charset's names, then the encoding's, then the Top DICT's strings.
  Strings strings;
  const std::string charset = charsetOf(order, strings);
  const auto encoding = encodingOf(font, order, strings);
  if (!encoding) return std::nullopt;
  std::vector<std::pair<uint32_t, int>> topStrings;
  const std::pair<const char*, int> stringKeys[] = {
      {"version", 0}, {"Notice", 1}, {"FullName", 2}, {"FamilyName", 3}, {"Weight", 4}};
  for (auto [key, op] : stringKeys)
    if (auto it = font.infoStrings().find(key); it != font.infoStrings().end())
      topStrings.emplace_back(strings.sid(it->second), op);
  const std::string priv = privateDict(font, widths);

  const std::string charStringIndex = index(charStrings);
  const std::string nameIndex = index({font.fontName()});
  Offsets at;
  // The 1 is a marker for the probe only: topDict omits the encoding operator at offset 0, so a
  // nonzero value is needed for the probe to be as long as the final dictionary.
  at.encoding = encoding->empty() ? 0 : 1;
  at.privateSize = long(priv.size());
  const std::string probe = index({topDict(font, topStrings, at)});
  // Has to follow the last call of sid(), as an id given out later would have no entry in this
  // INDEX.
  const std::string stringIndex = index(strings.items());
  const std::string globalSubrs = index({});
  // Offsets count from the start of the font, where the header takes 4 bytes. These sums must
  // follow the order in which the parts are appended below.
  at.charset = long(4 + nameIndex.size() + probe.size() + stringIndex.size() + globalSubrs.size());
  at.encoding = encoding->empty() ? 0 : at.charset + long(charset.size());
  at.charStrings = at.charset + long(charset.size() + encoding->size());
  at.privateDict = at.charStrings + long(charStringIndex.size());

  // Major and minor version, header size and offset size.
  std::string out{char(1), char(0), char(4), char(4)};
  out += nameIndex;
  out += index({topDict(font, topStrings, at)});
  out += stringIndex;
  out += globalSubrs;
  out += charset;
  out += *encoding;
  out += charStringIndex;
  out += priv;
  return out;
}

// --- the check -----------------------------------------------------------------------------

namespace {

struct Recorder {
  std::vector<OutlineSegment> segments;
  bool quadratic = false;
};

hb_draw_funcs_t* recorderFuncs() {
  // Built on first use and then shared by all later calls.
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          static_cast<Recorder*>(data)->segments.push_back({OutlineSegment::Move, {x, y}});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          static_cast<Recorder*>(data)->segments.push_back({OutlineSegment::Line, {x, y}});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float, float, float, float, void*) {
          // CFF outlines consist of lines and cubic curves, so a quadratic is only flagged and
          // makes the comparison fail.
          static_cast<Recorder*>(data)->quadratic = true;
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x3,
           float y3, void*) {
          static_cast<Recorder*>(data)->segments.push_back({OutlineSegment::Curve, {x1, y1, x2, y2, x3, y3}});
        },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// Contours without empty ones and without a last line back to the start, which drawing
// libraries add or leave out as they like.
std::vector<std::vector<OutlineSegment>> contours(const std::vector<OutlineSegment>& segments) {
  std::vector<std::vector<OutlineSegment>> out;
  for (const OutlineSegment& s : segments) {
    // A segment that comes before any moveto opens a contour as well, so back() has one to work
    // on.
    if (s.kind == OutlineSegment::Move || out.empty()) out.emplace_back();
    out.back().push_back(s);
  }
  for (auto& c : out) {
    if (c.size() > 1 && c.back().kind == OutlineSegment::Line && c.back().p[0] == c.front().p[0] &&
        c.back().p[1] == c.front().p[1])
      c.pop_back();
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const auto& c) { return c.size() < 2; }), out.end());
  return out;
}

bool sameOutline(const std::vector<OutlineSegment>& a, const std::vector<OutlineSegment>& b) {
  const auto ca = contours(a), cb = contours(b);
  if (ca.size() != cb.size()) return false;
  for (size_t i = 0; i < ca.size(); ++i) {
    if (ca[i].size() != cb[i].size()) return false;
    for (size_t k = 0; k < ca[i].size(); ++k) {
      const auto &x = ca[i][k], &y = cb[i][k];
      if (x.kind != y.kind) return false;
      const int n = x.kind == OutlineSegment::Curve ? 6 : 2;
      // The tolerance of 0.01 units absorbs the 16.16 rounding and the float coordinates from
      // HarfBuzz.
      for (int j = 0; j < n; ++j)
        if (std::fabs(x.p[size_t(j)] - y.p[size_t(j)]) > 0.01) return false;
    }
  }
  return true;
}

// An accented glyph is resolved into the base outline followed by the accent's, shifted by adx and
// ady. The order matters, because sameOutline compares contours by position. Parts that are
// accented themselves are refused.
std::optional<std::vector<OutlineSegment>> type1Outline(const Type1Font& font, const std::string& name) {
  auto g = font.glyph(name);
  if (!g) return std::nullopt;
  if (!g->accented) return g->outline;
  const char* baseName = encodings::kStandard[size_t(g->accented->baseCode)];
  const char* accentName = encodings::kStandard[size_t(g->accented->accentCode)];
  if (!baseName || !accentName) return std::nullopt;
  auto base = font.glyph(baseName), accent = font.glyph(accentName);
  if (!base || !accent || base->accented || accent->accented) return std::nullopt;
  std::vector<OutlineSegment> out = base->outline;
  for (OutlineSegment s : accent->outline) {
    for (size_t k = 0; k < 6; k += 2) {
      s.p[k] += g->accented->adx;
      s.p[k + 1] += g->accented->ady;
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace

bool cffDrawsLikeType1(const Type1Font& font, std::string_view cff, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  auto parsed = CffFont::parse(cff);
  if (!parsed || parsed->isCidKeyed()) return fail("not a name-keyed CFF font");
  const std::string sfnt = CffFont::wrapAsOpenType(cff, parsed->glyphCount());
  // The blob reads sfnt in place without copying, so sfnt must outlive the face and the font;
  // declared before them, it is destroyed after them.
  hb_blob_t* blob =
      hb_blob_create(sfnt.data(), unsigned(sfnt.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> face(hb_face_create(blob, 0), hb_face_destroy);
  hb_blob_destroy(blob);
  std::unique_ptr<hb_font_t, decltype(&hb_font_destroy)> hbFont(hb_font_create(face.get()), hb_font_destroy);
  // HarfBuzz returns a face object even for data it cannot read, so the glyph count is what
  // reveals the failure.
  if (hb_face_get_glyph_count(face.get()) != parsed->glyphCount()) return fail("harfbuzz does not open it");
  const int upem = int(hb_face_get_upem(face.get()));
  // With the scale set to the units per em, HarfBuzz reports coordinates in font units, like the
  // Type 1 outlines.
  hb_font_set_scale(hbFont.get(), upem, upem);

  std::set<std::string> names;
  for (const std::string& name : font.glyphNames())
    if (parsed->glyphForName(name)) names.insert(name);
  // A CFF glyph with a name the Type 1 font lacks makes the counts differ. Type 1 glyphs left out
  // of a subset are no error.
  if (!names.count(".notdef") || names.size() != parsed->glyphCount()) return fail("glyph names differ");
  for (const std::string& name : names) {
    const uint32_t gid = *parsed->glyphForName(name);
    auto expected = type1Outline(font, name);
    if (!expected) return fail("cannot follow " + name);
    Recorder r;
    hb_font_get_glyph_shape(hbFont.get(), gid, recorderFuncs(), &r);
    if (r.quadratic || !sameOutline(*expected, r.segments)) return fail("outline of " + name + " differs");
  }
  for (int code = 0; code < 256; ++code) {
    const char* standard = encodings::kStandard[size_t(code)];
    std::string name;
    if (font.standardEncoding()) {
      if (standard) name = standard;
    } else if (auto it = font.encoding().find(code); it != font.encoding().end()) {
      name = it->second;
    }
    // A code whose glyph was left out must select nothing: if 65 names A and the CFF has no A,
    // glyphForCode has to come back empty.
    const bool expected = !name.empty() && names.count(name);
    const auto glyph = parsed->glyphForCode(uint8_t(code));
    if (expected != glyph.has_value() || (glyph && *glyph != *parsed->glyphForName(name)))
      return fail("encoding differs at " + std::to_string(code));
  }
  return true;
}

}  // namespace pdfopt
