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

constexpr size_t kMaxStems = 20;  // per direction; stays clear of the Type 2 stack limit
constexpr size_t kMaxArgs = 48;

// --- Type 2 charstrings --------------------------------------------------------------------

// The integer forms charstrings and dictionaries share (one to three bytes); false, writing
// nothing, outside the 16-bit range.
bool appendShortInteger(std::string& out, int64_t v) {
  if (v >= -107 && v <= 107) {
    out += char(v + 139);
  } else if (v >= 108 && v <= 1131) {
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

int64_t fixed(double v) {
  return std::llround(v * 65536.0);
}

class CharStringWriter {
 public:
  explicit CharStringWriter(std::string& out) : m_out(out) {}

  bool number(int64_t fixedValue) {
    if (fixedValue % 65536 == 0 && appendShortInteger(m_out, fixedValue / 65536)) return true;
    return fixedNumber(fixedValue);
  }
  void op(int code) {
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
    const double lo = std::min(s.edge, s.edge + s.width), hi = std::max(s.edge, s.edge + s.width);
    if (lo <= reach || out.size() >= kMaxStems) continue;
    out.push_back(s);
    reach = hi;
  }
  return out;
}

std::optional<std::string> type2CharString(const Type1Glyph& g, double nominalWidth, double defaultWidth) {
  std::string out;
  CharStringWriter w(out);
  std::vector<int64_t> args;
  bool widthPending = fixed(g.width) != fixed(defaultWidth);
  bool ok = true;
  auto flush = [&](int code) {
    if (widthPending) {
      ok = ok && w.number(fixed(g.width) - fixed(nominalWidth));
      widthPending = false;
    }
    for (int64_t a : args) ok = ok && w.number(a);
    w.op(code);
    args.clear();
  };

  for (int dir = 0; dir < 2; ++dir) {
    const auto stems = usableStems(dir == 0 ? g.hstems : g.vstems);
    if (stems.empty()) continue;
    int64_t previous = 0;
    for (const StemHint& s : stems) {
      args.push_back(fixed(s.edge) - previous);
      args.push_back(fixed(s.width));
      previous = fixed(s.edge) + fixed(s.width);
    }
    flush(dir == 0 ? 1 : 3);
  }

  if (g.accented) {
    args = {fixed(g.accented->adx), fixed(g.accented->ady), int64_t(g.accented->baseCode) * 65536,
            int64_t(g.accented->accentCode) * 65536};
    flush(14);
    return ok ? std::optional(out) : std::nullopt;
  }

  int64_t x = 0, y = 0;
  // The operator whose arguments gather: 5 rlineto, 6/7 alternating h/v lines, 8 rrcurveto,
  // 30/31 alternating v/h curves; `horizontalNext` says which way a chain goes on.
  int pending = 0;
  bool horizontalNext = false;
  auto finishPending = [&] {
    if (pending) flush(pending);
    pending = 0;
  };
  auto gather = [&](int code, std::initializer_list<int64_t> values) {
    if (pending != code || args.size() + values.size() > kMaxArgs - 2) {
      finishPending();
      pending = code;
    }
    args.insert(args.end(), values);
  };
  for (const OutlineSegment& s : g.outline) {
    if (s.kind == OutlineSegment::Move) {
      finishPending();
      const int64_t dx = fixed(s.p[0]) - x, dy = fixed(s.p[1]) - y;
      x += dx;
      y += dy;
      if (dy == 0) {
        args = {dx};
        flush(22);
      } else if (dx == 0) {
        args = {dy};
        flush(4);
      } else {
        args = {dx, dy};
        flush(21);
      }
    } else if (s.kind == OutlineSegment::Line) {
      const int64_t dx = fixed(s.p[0]) - x, dy = fixed(s.p[1]) - y;
      x += dx;
      y += dy;
      const bool chained = (pending == 6 || pending == 7) && args.size() < kMaxArgs - 2;
      if (chained && horizontalNext && dy == 0) {
        args.push_back(dx);
        horizontalNext = false;
      } else if (chained && !horizontalNext && dx == 0) {
        args.push_back(dy);
        horizontalNext = true;
      } else if (dy == 0 || dx == 0) {
        finishPending();
        pending = dy == 0 ? 6 : 7;
        args.push_back(dy == 0 ? dx : dy);
        horizontalNext = dy != 0;
      } else {
        gather(5, {dx, dy});
      }
    } else {
      int64_t d[6];
      for (int k = 0; k < 6; k += 2) {
        d[k] = fixed(s.p[size_t(k)]) - x;
        d[k + 1] = fixed(s.p[size_t(k) + 1]) - y;
        x += d[k];
        y += d[k + 1];
      }
      const bool hv = d[1] == 0 && d[4] == 0;  // starts horizontal, ends vertical
      const bool vh = d[0] == 0 && d[5] == 0;  // starts vertical, ends horizontal
      const bool chained = (pending == 30 || pending == 31) && args.size() + 4 <= kMaxArgs - 2;
      if (chained && horizontalNext && hv) {
        args.insert(args.end(), {d[0], d[2], d[3], d[5]});
        horizontalNext = false;
      } else if (chained && !horizontalNext && vh) {
        args.insert(args.end(), {d[1], d[2], d[3], d[4]});
        horizontalNext = true;
      } else if (hv || vh) {
        finishPending();
        pending = hv ? 31 : 30;
        if (hv)
          args = {d[0], d[2], d[3], d[5]};
        else
          args = {d[1], d[2], d[3], d[4]};
        horizontalNext = !hv;
      } else {
        gather(8, {d[0], d[1], d[2], d[3], d[4], d[5]});
      }
    }
  }
  finishPending();
  flush(14);
  return ok ? std::optional(out) : std::nullopt;
}

// --- CFF structures ------------------------------------------------------------------------

std::string index(const std::vector<std::string>& items) {
  std::string out;
  out += char(items.size() >> 8);
  out += char(items.size() & 0xFF);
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
    if (v == std::floor(v) && std::fabs(v) < 2147483647.0) {
      integer(long(v));
      return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    std::vector<int> nibbles;
    for (const char* c = text; *c; ++c) {
      if (*c >= '0' && *c <= '9')
        nibbles.push_back(*c - '0');
      else if (*c == '.')
        nibbles.push_back(0xA);
      else if (*c == '-')
        nibbles.push_back(0xE);
      else if (*c == 'e' || *c == 'E') {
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
    if (!font.hasGlyph(name) || !out.insert(name).second) continue;
    if (auto g = font.glyph(name); g && g->accented)
      for (int code : {g->accented->baseCode, g->accented->accentCode})
        if (const char* part = encodings::kStandard[size_t(code)]) todo.emplace_back(part);
  }
  out.insert(".notdef");
  return out;
}

std::optional<std::string> convertType1ToCff(const Type1Font& font, const std::set<std::string>* keep) {
  const std::set<std::string> kept =
      keep ? closedGlyphSet(font, *keep)
           : std::set<std::string>(font.glyphNames().begin(), font.glyphNames().end());

  // Glyph order: .notdef, then encoded glyphs by code (so a format 0 encoding covers them in
  // order), then the rest as the program lists them.
  std::vector<std::string> order{".notdef"};
  std::set<std::string> placed{".notdef"};
  std::vector<std::pair<int, std::string>> extraCodes;  // codes of glyphs encoded twice
  std::vector<uint8_t> primaryCodes;
  if (!font.standardEncoding()) {
    for (const auto& [code, name] : font.encoding()) {
      if (!kept.count(name) || !font.hasGlyph(name)) continue;
      // A format 0 encoding holds at most 255 codes; the rest become supplements.
      if (primaryCodes.size() < 255 && placed.insert(name).second) {
        order.push_back(name);
        primaryCodes.push_back(uint8_t(code));
      } else {
        extraCodes.emplace_back(code, name);
      }
    }
  }
  for (const std::string& name : font.glyphNames())
    if (kept.count(name) && placed.insert(name).second) order.push_back(name);
  if (order.size() > 65535) return std::nullopt;

  std::vector<Type1Glyph> glyphs;
  std::vector<double> widths;
  for (const std::string& name : order) {
    auto g = font.glyph(name);
    if (!g) return std::nullopt;
    if (g->accented) {
      for (int code : {g->accented->baseCode, g->accented->accentCode}) {
        const char* part = encodings::kStandard[size_t(code)];
        if (!part || !placed.count(part)) return std::nullopt;
      }
    }
    widths.push_back(g->width);
    glyphs.push_back(std::move(*g));
  }
  const double defaultWidth = mostCommon(widths);
  double lo = 1e18, hi = -1e18;
  for (double w : widths)
    if (w != defaultWidth) {
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
  const double nominalWidth = lo <= hi ? std::round((lo + hi) / 2) : 0;

  std::vector<std::string> charStrings;
  for (const Type1Glyph& g : glyphs) {
    auto cs = type2CharString(g, nominalWidth, defaultWidth);
    if (!cs) return std::nullopt;
    charStrings.push_back(std::move(*cs));
  }

  Strings strings;
  std::string charset;
  charset += char(0);
  for (size_t i = 1; i < order.size(); ++i) put16(charset, strings.sid(order[i]));

  std::string encoding;
  if (!font.standardEncoding()) {
    encoding += char(extraCodes.empty() ? 0 : 0x80);
    encoding += char(primaryCodes.size());
    for (uint8_t c : primaryCodes) encoding += char(c);
    if (!extraCodes.empty()) {
      if (extraCodes.size() > 255) return std::nullopt;
      encoding += char(extraCodes.size());
      for (const auto& [code, name] : extraCodes) {
        encoding += char(code);
        put16(encoding, strings.sid(name));
      }
    }
  }

  DictWriter priv;
  const auto& values = font.privateValues();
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
  if (defaultWidth != 0) {
    priv.number(defaultWidth);
    priv.op(20);
  }
  if (nominalWidth != 0) {
    priv.number(nominalWidth);
    priv.op(21);
  }

  // Top DICT strings take their SIDs before the String INDEX is written.
  std::vector<std::pair<uint32_t, int>> topStrings;
  const std::pair<const char*, int> stringKeys[] = {
      {"version", 0}, {"Notice", 1}, {"FullName", 2}, {"FamilyName", 3}, {"Weight", 4}};
  for (auto [key, op] : stringKeys)
    if (auto it = font.infoStrings().find(key); it != font.infoStrings().end())
      topStrings.emplace_back(strings.sid(it->second), op);

  const std::string charStringIndex = index(charStrings);
  const std::string nameIndex = index({font.fontName()});
  auto topDict = [&](long charsetOffset, long encodingOffset, long charStringsOffset, long privateOffset) {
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
    top.wide(charsetOffset);
    top.op(15);
    if (encodingOffset) {
      top.wide(encodingOffset);
      top.op(16);
    }
    top.wide(charStringsOffset);
    top.op(17);
    top.wide(long(priv.bytes().size()));
    top.wide(privateOffset);
    top.op(18);
    return top.bytes();
  };
  const std::string probe = index({topDict(0, encoding.empty() ? 0 : 1, 0, 0)});
  const std::string stringIndex = index(strings.items());
  const std::string globalSubrs = index({});
  const long charsetOffset =
      long(4 + nameIndex.size() + probe.size() + stringIndex.size() + globalSubrs.size());
  const long encodingOffset = encoding.empty() ? 0 : charsetOffset + long(charset.size());
  const long charStringsOffset = charsetOffset + long(charset.size() + encoding.size());
  const long privateOffset = charStringsOffset + long(charStringIndex.size());

  std::string out{char(1), char(0), char(4), char(4)};
  out += nameIndex;
  out += index({topDict(charsetOffset, encodingOffset, charStringsOffset, privateOffset)});
  out += stringIndex;
  out += globalSubrs;
  out += charset;
  out += encoding;
  out += charStringIndex;
  out += priv.bytes();
  return out;
}

// --- the check -----------------------------------------------------------------------------

namespace {

struct Recorder {
  std::vector<OutlineSegment> segments;
  bool quadratic = false;
};

hb_draw_funcs_t* recorderFuncs() {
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
      for (int j = 0; j < n; ++j)
        if (std::fabs(x.p[size_t(j)] - y.p[size_t(j)]) > 0.01) return false;
    }
  }
  return true;
}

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
  hb_blob_t* blob =
      hb_blob_create(sfnt.data(), unsigned(sfnt.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> face(hb_face_create(blob, 0), hb_face_destroy);
  hb_blob_destroy(blob);
  std::unique_ptr<hb_font_t, decltype(&hb_font_destroy)> hbFont(hb_font_create(face.get()), hb_font_destroy);
  if (hb_face_get_glyph_count(face.get()) != parsed->glyphCount()) return fail("harfbuzz does not open it");
  const int upem = int(hb_face_get_upem(face.get()));
  hb_font_set_scale(hbFont.get(), upem, upem);

  std::set<std::string> names;
  for (const std::string& name : font.glyphNames())
    if (parsed->glyphForName(name)) names.insert(name);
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
    const bool expected = !name.empty() && names.count(name);
    const auto glyph = parsed->glyphForCode(uint8_t(code));
    if (expected != glyph.has_value() || (glyph && *glyph != *parsed->glyphForName(name)))
      return fail("encoding differs at " + std::to_string(code));
  }
  return true;
}

}  // namespace pdfopt
