// Reading of Type 1 programs: segments, eexec and charstring decryption, dictionaries, outlines.
#include "fonts/Type1Font.h"

#include "fonts/EncodingTables.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace pdfopt {

namespace {

// Turns a stored Type 1 program into dictionary values and glyph outlines. Type1Font::parse runs
// the stages in order: splitProgram separates the clear and eexec parts, parseClear reads the
// first, decrypt opens the second and parsePrivate reads that. Both readers pull tokens from a
// Tokenizer and pick out known keys wherever they occur, without following nesting. Subroutines
// and charstrings are cut out by length, held encrypted until scanning ends, then decrypted with
// the font's lenIV. Outlines are built on demand: glyph() runs a fresh Interpreter over one
// charstring and the shared subroutines. A stage that fails gives nullopt, not a partial font.
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;
constexpr int kMaxSubrDepth = 10;
constexpr size_t kMaxStack = 24;  // the Type 1 operand stack limit

// The key for each byte depends on the encrypted bytes before it, so the skipped lead bytes still
// have to pass through the key update. Dropping them from the input first would garble the rest.
// Input no longer than skip gives an empty string.
std::string decrypt(std::string_view data, uint16_t r, size_t skip) {
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const uint8_t c = uint8_t(data[i]);
    // The high byte of the 16-bit key masks the data: the eexec key 55665 is 0xD971, so the first
    // byte is XORed with 0xD9.
    if (i >= skip) out += char(c ^ (r >> 8));
    r = uint16_t((c + r) * 52845u + 22719u);
  }
  return out;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// The characters that end a word. The token after a word may follow without a space, as in
// "/FontBBox{0 0 1 1}".
bool isDelimiter(char c) {
  return isSpace(c) || c == '/' || c == '[' || c == ']' || c == '{' || c == '}' || c == '(' || c == ')' ||
         c == '<' || c == '>' || c == '%';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// PostScript tokens of the font's dictionaries; binary charstrings are read by length.
struct Token {
  // End is the default kind, so an untouched Token means the input ran out. Only Number tokens set
  // number.
  enum Kind { End, Name, Number, Word, Open, Close, String } kind = End;
  std::string text;
  double number = 0;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view data) : m_data(data) {}

  // Each branch moves m_pos forward, so loops that read until End do finish. A token leaves m_pos
  // directly behind its last character, which binary() relies on.
  Token next() {
    skipSpace();
    Token t;
    if (m_pos >= m_data.size()) return t;
    const char c = m_data[m_pos];
    if (c == '/') {
      ++m_pos;
      t.kind = Token::Name;
      t.text = word();
    } else if (c == '[' || c == '{') {
      ++m_pos;
      t.kind = Token::Open;
      t.text = c;
    } else if (c == ']' || c == '}') {
      ++m_pos;
      t.kind = Token::Close;
      t.text = c;
    } else if (c == '(') {
      t.kind = Token::String;
      t.text = literalString();
    } else if (m_data.substr(m_pos, 2) == "<<" || m_data.substr(m_pos, 2) == ">>") {
      // Dictionary brackets: values inside are read like any others.
      m_pos += 2;
      t.kind = Token::Word;
      t.text = c == '<' ? "<<" : ">>";
    } else if (c == '<') {
      // A hex string gives a String token with empty text; its content is passed over up to the
      // closing bracket.
      t.kind = Token::String;
      ++m_pos;
      while (m_pos < m_data.size() && m_data[m_pos] != '>') ++m_pos;
      ++m_pos;
    } else if (c == ')' || c == '>') {
      ++m_pos;
      t.kind = Token::Word;
      t.text = c;
    } else {
      t.text = word();
      char* end = nullptr;
      const double v = std::strtod(t.text.c_str(), &end);
      // A word is a number only when strtod consumes it whole: "-12.5" is a Number, while "16#FF"
      // stops at '#' and stays a Word.
      if (!t.text.empty() && end && *end == '\0') {
        t.kind = Token::Number;
        t.number = v;
      } else {
        t.kind = Token::Word;
      }
    }
    return t;
  }

  // The binary data after a token like RD: one space, then `length` bytes.
  std::optional<std::string_view> binary(size_t length) {
    // Call this right after reading the RD-like token, while m_pos still stands on the single
    // separator. Skipping white space here instead would eat data bytes that happen to look like
    // blanks.
    if (m_pos >= m_data.size()) return std::nullopt;
    ++m_pos;
    // Comparing with the bytes left, instead of adding length to m_pos, cannot overflow on a huge
    // length.
    if (length > m_data.size() - m_pos) return std::nullopt;
    std::string_view out = m_data.substr(m_pos, length);
    m_pos += length;
    return out;
  }

  size_t position() const { return m_pos; }

 private:
  void skipSpace() {
    while (m_pos < m_data.size()) {
      if (isSpace(m_data[m_pos])) {
        ++m_pos;
      } else if (m_data[m_pos] == '%') {
        while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r') ++m_pos;
      } else {
        break;
      }
    }
  }

  std::string word() {
    const size_t start = m_pos;
    while (m_pos < m_data.size() && !isDelimiter(m_data[m_pos])) ++m_pos;
    return std::string(m_data.substr(start, m_pos - start));
  }

  // Starts on the opening parenthesis. The outermost pair is dropped and nested pairs are kept, so
  // "(a(b)c)" gives "a(b)c". An escaped parenthesis is copied without changing the depth. A string
  // with no end runs to the end of the data.
  std::string literalString() {
    std::string out;
    int depth = 0;
    while (m_pos < m_data.size()) {
      const char c = m_data[m_pos++];
      if (c == '\\' && m_pos < m_data.size()) {
        const char e = m_data[m_pos++];
        if (e == 'n')
          out += '\n';
        else if (e == 'r')
          out += '\r';
        else if (e == 't')
          out += '\t';
        else if (e >= '0' && e <= '7') {
          // Up to three octal digits make one character: \101 is (1*8+0)*8+1 = 65, the letter A.
          int v = e - '0';
          for (int k = 0; k < 2 && m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '7'; ++k)
            v = v * 8 + (m_data[m_pos++] - '0');
          out += char(v);
        } else if (e != '\n' && e != '\r') {
          out += e;
        }
        continue;
      }
      if (c == '(' && depth++ == 0) continue;
      if (c == ')' && --depth == 0) break;
      out += c;
    }
    return out;
  }

  std::string_view m_data;
  size_t m_pos = 0;
};

// Numbers of an array or procedure whose opening token was just read.
bool readNumbers(Tokenizer& t, std::vector<double>& out) {
  // Brackets and braces share the Open and Close kinds, so "[0 1]" and "{0 1}" read alike.
  // Anything other than a number before the close fails, nested arrays and the end of input
  // included. The guard bounds the length; on failure, out may hold the numbers read so far.
  for (int guard = 0; guard < 1000; ++guard) {
    Token k = t.next();
    if (k.kind == Token::Close) return true;
    if (k.kind == Token::Number)
      out.push_back(k.number);
    else
      return false;
  }
  return false;
}

// The clear and encrypted parts of a stored program.
bool splitProgram(std::string_view data, long long length1, long long length2, std::string& clear,
                  std::string& encrypted) {
  // PFB form: each segment has the marker 0x80, a type byte and a four-byte length, low byte
  // first. Length bytes 10 02 00 00 (hex) mean 0x0210 = 528 bytes. The lengths from the stream
  // dictionary play no part here.
  if (data.size() >= 6 && uint8_t(data[0]) == 0x80) {
    size_t pos = 0;
    while (pos + 2 <= data.size() && uint8_t(data[pos]) == 0x80) {
      const int type = uint8_t(data[pos + 1]);
      if (type == 3) break;
      if (pos + 6 > data.size()) return false;
      const size_t len = size_t(uint8_t(data[pos + 2])) | (size_t(uint8_t(data[pos + 3])) << 8) |
                         (size_t(uint8_t(data[pos + 4])) << 16) | (size_t(uint8_t(data[pos + 5])) << 24);
      pos += 6;
      if (len > data.size() - pos) return false;
      // Text segments count as clear text until encrypted data has been seen. Later ones hold the
      // trailer and are passed over.
      if (type == 1 && encrypted.empty())
        clear.append(data.substr(pos, len));
      else if (type == 2)
        encrypted.append(data.substr(pos, len));
      else if (type != 1)
        return false;
      pos += len;
    }
    return !clear.empty() && !encrypted.empty();
  }
  // The clear part ends with "eexec" and the white space after it; /Length1 is often off by
  // that white space, so the keyword decides.
  const size_t key = data.find("eexec");
  if (key == std::string_view::npos) return false;
  size_t start = key + 5;
  while (start < data.size() &&
         (data[start] == '\r' || data[start] == '\n' || data[start] == ' ' || data[start] == '\t'))
    ++start;
  clear = std::string(data.substr(0, start));
  std::string_view rest = data.substr(start);
  // Length2 is used to cut the trailer only when Length1 agrees with where the keyword search
  // ended. Otherwise the rest stays whole, and parsePrivate stops by itself after CharStrings.
  if (length1 > 0 && length2 > 0 && size_t(length1) == start && size_t(length2) <= rest.size())
    rest = rest.substr(0, size_t(length2));
  // The encrypted part is taken as hex when its first four characters are all hex digits,
  // otherwise as binary. Fewer than four characters count as binary.
  bool hex = rest.size() >= 4;
  for (size_t i = 0; i < 4 && i < rest.size(); ++i) hex = hex && hexValue(rest[i]) >= 0;
  if (!hex) {
    encrypted = std::string(rest);
    return !encrypted.empty();
  }
  int high = -1;
  for (char c : rest) {
    const int v = hexValue(c);
    if (v < 0) {
      if (isSpace(c)) continue;
      break;  // the trailer of zeros and cleartomark follows
    }
    // Two digits make one byte, with white space allowed between them: "4F" gives 4*16+15 = 79. A
    // single digit left at the end is dropped.
    if (high < 0) {
      high = v;
    } else {
      encrypted += char(high * 16 + v);
      high = -1;
    }
  }
  return !encrypted.empty();
}

const std::set<std::string> kInfoStringKeys = {"version", "Notice", "FullName", "FamilyName", "Weight"};
const std::set<std::string> kInfoNumberKeys = {"ItalicAngle",        "isFixedPitch", "UnderlinePosition",
                                               "UnderlineThickness", "PaintType",    "FontType"};
// These take a single number. lenIV is stored in m_lenIV and the others become one-element entries
// of m_private.
const std::set<std::string> kPrivateNumberKeys = {"BlueScale",     "BlueShift", "BlueFuzz",
                                                  "LanguageGroup", "lenIV",     "ExpansionFactor"};
const std::set<std::string> kPrivateArrayKeys = {"BlueValues",       "OtherBlues", "FamilyBlues",
                                                 "FamilyOtherBlues", "StdHW",      "StdVW",
                                                 "StemSnapH",        "StemSnapV"};

}  // namespace

std::optional<Type1Font> Type1Font::parse(std::string_view data, long long length1, long long length2) {
  std::string clear, encrypted;
  if (!splitProgram(data, length1, length2, clear, encrypted)) return std::nullopt;
  Type1Font font;
  if (!font.parseClear(clear)) return std::nullopt;
  // The four lead bytes of the eexec part are fixed by the format; lenIV applies to charstrings
  // and subroutines alone.
  const std::string text = decrypt(encrypted, kEexecKey, 4);
  if (!font.parsePrivate(text)) return std::nullopt;
  return font;
}

// Keys are matched by name and the value is read at once, so a value that is itself a name, as in
// "/FontName /Abc def", is not mistaken for the next key. A key that occurs twice keeps its last
// valid value. FontName and a four-number FontBBox are required, while FontMatrix falls back to
// its default.
bool Type1Font::parseClear(std::string_view clear) {
  Tokenizer t(clear);
  for (Token k = t.next(); k.kind != Token::End; k = t.next()) {
    if (k.kind == Token::Word && k.text == "eexec") break;
    if (k.kind != Token::Name) continue;
    const std::string key = k.text;
    if (key == "FontName") {
      Token v = t.next();
      if (v.kind == Token::Name) m_fontName = v.text;
    } else if (key == "FontMatrix" || key == "FontBBox") {
      Token open = t.next();
      std::vector<double> values;
      if (open.kind != Token::Open || !readNumbers(t, values)) return false;
      if (key == "FontMatrix") {
        if (values.size() != 6) return false;
        m_fontMatrix = values;
      } else {
        if (values.size() != 4) return false;
        m_fontBBox = values;
      }
    } else if (kInfoStringKeys.count(key)) {
      Token v = t.next();
      if (v.kind == Token::String) m_infoStrings[key] = v.text;
    } else if (kInfoNumberKeys.count(key)) {
      Token v = t.next();
      if (v.kind == Token::Number)
        m_infoNumbers[key] = v.number;
      else if (v.kind == Token::Word && (v.text == "true" || v.text == "false"))
        m_infoNumbers[key] = v.text == "true" ? 1 : 0;
    } else if (key == "Encoding") {
      Token v = t.next();
      if (v.kind == Token::Word && v.text == "StandardEncoding") {
        m_standardEncoding = true;
        continue;
      }
      // A custom encoding starts with its array size, as in "256 array". Other forms are refused.
      if (v.kind != Token::Number) return false;
      m_standardEncoding = false;
      // "dup code /name put" until the array is defined.
      for (int guard = 0;; ++guard) {
        Token c = t.next();
        if (c.kind == Token::End || guard > 100000) return false;
        // The filling loop "0 1 255 {1 index exch /.notdef put} for" has neither "def" nor "dup"
        // as a word, so it passes by and the scan ends at the real "def".
        if (c.kind == Token::Word && c.text == "def") break;
        if (c.kind != Token::Word || c.text != "dup") continue;
        Token code = t.next(), name = t.next(), put = t.next();
        if (code.kind != Token::Number || name.kind != Token::Name || put.text != "put") return false;
        // "dup 65 /A put" stores m_encoding[65] = "A". Codes outside 0 to 255 are ignored, and a
        // code with .notdef gets no entry.
        if (code.number >= 0 && code.number < 256 && name.text != ".notdef")
          m_encoding[int(code.number)] = name.text;
      }
    }
  }
  // A missing FontType or PaintType is accepted; a stated one must be 1 and 0 respectively.
  const auto type = m_infoNumbers.find("FontType");
  if (type != m_infoNumbers.end() && type->second != 1) return false;
  // Stroked fonts would need StrokeWidth; they are left alone.
  const auto paint = m_infoNumbers.find("PaintType");
  if (paint != m_infoNumbers.end() && paint->second != 0) return false;
  return !m_fontName.empty() && m_fontBBox.size() == 4;
}

// Reads the decrypted text in one pass up to the end of CharStrings. Charstring bytes are jumped
// over by their stated length, because tokenizing them could turn up false names or an early
// "end".
bool Type1Font::parsePrivate(std::string_view text) {
  Tokenizer t(text);
  Token previous;
  bool sawPrivate = false;
  std::vector<std::pair<std::string, std::string>> encryptedGlyphs;
  std::map<int, std::string> encryptedSubrs;
  for (Token k = t.next(); k.kind != Token::End; previous = k, k = t.next()) {
    if (k.kind == Token::Word && k.text == "closefile") break;
    if (k.kind != Token::Name) continue;
    const std::string key = k.text;
    if (key == "Private") sawPrivate = true;
    if (kPrivateArrayKeys.count(key)) {
      Token open = t.next();
      std::vector<double> values;
      if (open.kind == Token::Open && readNumbers(t, values))
        m_private[key] = values;
      else
        return false;
    } else if (kPrivateNumberKeys.count(key)) {
      Token v = t.next();
      if (v.kind != Token::Number) return false;
      if (key == "lenIV")
        m_lenIV = int(v.number);
      else
        m_private[key] = {v.number};
    } else if (key == "ForceBold") {
      Token v = t.next();
      if (v.kind == Token::Word) m_private[key] = {v.text == "true" ? 1.0 : 0.0};
    } else if (key == "Subrs") {
      Token count = t.next();
      Token array = t.next();
      if (count.kind != Token::Number || array.text != "array") return false;
      for (int i = 0; i < int(count.number); ++i) {
        Token dup = t.next();
        // Fewer entries than announced is allowed: the first token that is not "dup" ends the
        // list.
        if (dup.kind != Token::Word || dup.text != "dup") break;
        Token index = t.next(), length = t.next(), rd = t.next();
        if (index.kind != Token::Number || length.kind != Token::Number || length.number < 0) return false;
        auto bytes = t.binary(size_t(length.number));
        if (!bytes) return false;
        // An entry reads "dup 5 15 RD", one space, 15 bytes, then NP. If an index is repeated, the
        // last entry stays.
        encryptedSubrs[int(index.number)] = std::string(*bytes);
        Token np = t.next();  // NP, |, or noaccess put
        if (np.kind == Token::Word && np.text == "noaccess") t.next();
      }
    } else if (key == "CharStrings") {
      Token count = t.next();
      if (count.kind != Token::Number) return false;
      for (Token g = t.next(); g.kind != Token::End; g = t.next()) {
        if (g.kind == Token::Word && g.text == "end") break;
        // Tokens between glyphs, such as ND or the "dict dup begin" before the first, are not
        // names and fall through here.
        if (g.kind != Token::Name) continue;
        Token length = t.next(), rd = t.next();
        if (length.kind != Token::Number || length.number < 0) return false;
        auto bytes = t.binary(size_t(length.number));
        if (!bytes) return false;
        encryptedGlyphs.emplace_back(g.text, std::string(*bytes));
      }
      break;
    }
  }
  // Data decrypted from something other than a real eexec part is very unlikely to contain these
  // keys, so this also catches a bad split.
  if (!sawPrivate || encryptedGlyphs.empty()) return false;
  for (auto& [index, bytes] : encryptedSubrs) {
    // The index sets the vector's size, so it is bounded before resizing.
    if (index < 0 || index > 65535) return false;
    // Gaps in the numbering become empty subroutines: indexes 0, 1 and 4 give five entries.
    // Calling an empty one does nothing and succeeds.
    if (size_t(index) >= m_subrs.size()) m_subrs.resize(size_t(index) + 1);
    m_subrs[size_t(index)] = decryptCharString(bytes);
  }
  for (auto& [name, bytes] : encryptedGlyphs) {
    // For a repeated glyph name the first charstring stays, and m_glyphOrder lists the name once.
    if (m_charStrings.emplace(name, decryptCharString(bytes)).second) m_glyphOrder.push_back(name);
  }
  return m_charStrings.count(".notdef") != 0;
}

std::string Type1Font::decryptCharString(std::string_view data) const {
  // A negative lenIV means the charstrings are stored unencrypted. With 0 they are still
  // decrypted, but no lead bytes are dropped.
  if (m_lenIV < 0) return std::string(data);
  return decrypt(data, kCharStringKey, size_t(m_lenIV));
}

namespace {

// Follows one charstring, with the state that flex and seac carry across calls.
class Interpreter {
 public:
  // Keeps references, so both arguments must outlive it. State is not reset between runs: use one
  // Interpreter per glyph.
  Interpreter(const std::vector<std::string>& subrs, Type1Glyph& glyph) : m_subrs(subrs), m_glyph(glyph) {}

  // Calls itself for subroutines, which work on the same operand stack and current point. True
  // means nothing failed, not that the glyph is complete; finished() tells whether endchar or seac
  // was reached.
  bool run(std::string_view code, int depth = 0) {
    // Depth starts at 0, so ten nested calls pass and the eleventh fails. This also stops a
    // subroutine that calls itself.
    if (depth > kMaxSubrDepth) return false;
    size_t i = 0;
    while (i < code.size()) {
      const int v = uint8_t(code[i++]);
      if (v >= 32) {
        double n;
        if (v <= 246) {
          // One-byte numbers cover -107 to 107; byte 139 is 0.
          n = v - 139;
        } else if (v <= 250) {
          if (i >= code.size()) return false;
          // Two bytes cover 108 to 1131: 247 0 is 108, and 250 255 is 3*256+255+108 = 1131. The
          // next branch mirrors this for -108 to -1131.
          n = (v - 247) * 256 + uint8_t(code[i++]) + 108;
        } else if (v <= 254) {
          if (i >= code.size()) return false;
          n = -(v - 251) * 256 - uint8_t(code[i++]) - 108;
        } else {
          if (i + 4 > code.size()) return false;
          const uint32_t u = (uint32_t(uint8_t(code[i])) << 24) | (uint32_t(uint8_t(code[i + 1])) << 16) |
                             (uint32_t(uint8_t(code[i + 2])) << 8) | uint8_t(code[i + 3]);
          // Four bytes, high byte first, read as a signed integer. Large values normally go
          // through div to make fractions.
          n = int32_t(u);
          i += 4;
        }
        if (m_stack.size() >= kMaxStack * 2) return false;
        m_stack.push_back(n);
        continue;
      }
      int op = v;
      if (v == 12) {
        if (i >= code.size()) return false;
        // Two-byte operators get numbers from 1200 up, so 12 7 becomes 1207 and cannot clash with
        // the one-byte operators below 32.
        op = 1200 + uint8_t(code[i++]);
      }
      const Step s = step(op, depth);
      if (s == Step::Fail) return false;
      if (s == Step::Finish) {
        m_finished = true;
        return true;
      }
      // Return ends this level alone, and the caller goes on behind its callsubr. Finish ends
      // every level.
      if (s == Step::Return) return true;
    }
    return true;
  }

  bool finished() const { return m_finished; }

 private:
  enum class Step { Go, Return, Finish, Fail };

  bool need(size_t n) const { return m_stack.size() >= n; }
  // Call need() first, since there is no bounds check. The operand written first has the highest
  // index.
  double at(size_t i) const { return m_stack[m_stack.size() - i]; }  // 1 = top

  void moveTo(double x, double y) {
    m_x = x;
    m_y = y;
    // During flex a move is a curve point, not a new contour: the current point advances but the
    // outline gets nothing.
    if (m_flexing) {
      m_flex.push_back({x, y});
      return;
    }
    m_glyph.outline.push_back({OutlineSegment::Move, {x, y}});
    m_open = true;
  }
  // Drawing may go on after closepath without a new move. The Move added here keeps the rule that
  // each contour starts with one.
  void ensureOpen() {
    if (!m_open) {
      m_glyph.outline.push_back({OutlineSegment::Move, {m_x, m_y}});
      m_open = true;
    }
  }
  void lineTo(double x, double y) {
    // Must come before the point is updated, because the added Move has to be at the old position.
    ensureOpen();
    m_x = x;
    m_y = y;
    m_glyph.outline.push_back({OutlineSegment::Line, {x, y}});
  }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    ensureOpen();
    m_x = x3;
    m_y = y3;
    m_glyph.outline.push_back({OutlineSegment::Curve, {x1, y1, x2, y2, x3, y3}});
  }

  // Operators that are not numbers: the glyph's metrics and ends, hints, path construction, and
  // the operators that call, return and compute.
  Step step(int op, int depth) {
    switch (op) {
      case 13:
      case 1207:
      case 9:
      case 14:
      case 1206:
        return glyphOp(op);
      case 1:
      case 3:
      case 1202:
      case 1201:
      case 1200:
        return hintOp(op);
      case 21:
      case 22:
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 30:
      case 31:
        return pathOp(op);
      default:
        return controlOp(op, depth);
    }
  }

  // The operands are used up; reading goes on.
  Step cleared() {
    m_stack.clear();
    return Step::Go;
  }

  // Side bearing and width, closing, the end, and seac.
  Step glyphOp(int op) {
    switch (op) {
      case 13:  // hsbw
        if (!need(2)) return Step::Fail;
        // The side bearing sets the starting point: "50 600 hsbw" starts at (50, 0) with width
        // 600.
        m_sbx = at(2);
        m_x = m_sbx;
        m_y = 0;
        m_glyph.width = at(1);
        return cleared();
      case 1207:  // sbw
        if (!need(4)) return Step::Fail;
        if (at(1) != 0) return Step::Fail;  // vertical advances have no CFF form
        m_sbx = at(4);
        m_sby = at(3);
        m_x = m_sbx;
        m_y = m_sby;
        m_glyph.width = at(2);
        return cleared();
      case 9:  // closepath
        // The current point stays where it is and no segment is added.
        m_open = false;
        return cleared();
      case 14:  // endchar
        return Step::Finish;
      case 1206: {  // seac
        if (!need(5)) return Step::Fail;
        AccentedGlyph a;
        // The operands are asb adx ady bchar achar. The accent's shift is corrected by the two
        // side bearings: with asb 40, adx 200 and a side bearing of 50 it is 200+50-40 = 210.
        a.adx = at(4) + m_sbx - at(5);
        a.ady = at(3);
        a.baseCode = int(at(2));
        a.accentCode = int(at(1));
        if (a.baseCode < 0 || a.baseCode > 255 || a.accentCode < 0 || a.accentCode > 255) return Step::Fail;
        // An accented glyph carries just its two codes and the offset, so it cannot also have
        // contours of its own.
        if (!m_glyph.outline.empty()) return Step::Fail;
        m_glyph.accented = a;
        return Step::Finish;
      }
    }
    return Step::Fail;
  }

  // Stem hints and dot sections.
  Step hintOp(int op) {
    switch (op) {
      case 1:
      case 3: {  // hstem, vstem
        if (!need(2)) return Step::Fail;
        // Stem positions are relative to the side bearing point: with m_sbx 50, "20 90 vstem" is
        // stored as edge 70, width 90.
        const double base = op == 1 ? m_sby : m_sbx;
        (op == 1 ? m_glyph.hstems : m_glyph.vstems).push_back({at(2) + base, at(1)});
        return cleared();
      }
      case 1202:
      case 1201: {  // hstem3, vstem3
        if (!need(6)) return Step::Fail;
        const double base = op == 1202 ? m_sby : m_sbx;
        auto& stems = op == 1202 ? m_glyph.hstems : m_glyph.vstems;
        // Takes the three pairs in written order. k goes 6, 4, 2 and then 0, which ends the loop
        // before the unsigned value could wrap.
        for (size_t k = 6; k >= 2; k -= 2) stems.push_back({at(k) + base, at(k - 1)});
        return cleared();
      }
      case 1200:  // dotsection: hinting only
        return cleared();
    }
    return Step::Fail;
  }

  // Moves, lines and curves.
  Step pathOp(int op) {
    switch (op) {
      case 21:  // rmoveto
        if (!need(2)) return Step::Fail;
        moveTo(m_x + at(2), m_y + at(1));
        return cleared();
      case 22:  // hmoveto
        if (!need(1)) return Step::Fail;
        moveTo(m_x + at(1), m_y);
        return cleared();
      case 4:  // vmoveto
        if (!need(1)) return Step::Fail;
        moveTo(m_x, m_y + at(1));
        return cleared();
      case 5:  // rlineto
        if (!need(2)) return Step::Fail;
        lineTo(m_x + at(2), m_y + at(1));
        return cleared();
      case 6:  // hlineto
        if (!need(1)) return Step::Fail;
        lineTo(m_x + at(1), m_y);
        return cleared();
      case 7:  // vlineto
        if (!need(1)) return Step::Fail;
        lineTo(m_x, m_y + at(1));
        return cleared();
      case 8: {  // rrcurveto
        if (!need(6)) return Step::Fail;
        // Each control point is relative to the one before it, not to the starting point.
        const double x1 = m_x + at(6), y1 = m_y + at(5), x2 = x1 + at(4), y2 = y1 + at(3);
        curveTo(x1, y1, x2, y2, x2 + at(2), y2 + at(1));
        return cleared();
      }
      case 30: {  // vhcurveto
        if (!need(4)) return Step::Fail;
        // Leaves vertically and arrives horizontally. From (0, 0), "10 20 30 40" gives (0, 10),
        // (20, 40) and (60, 40).
        const double x1 = m_x, y1 = m_y + at(4), x2 = x1 + at(3), y2 = y1 + at(2);
        curveTo(x1, y1, x2, y2, x2 + at(1), y2);
        return cleared();
      }
      case 31: {  // hvcurveto
        if (!need(4)) return Step::Fail;
        // Leaves horizontally and arrives vertically. From (0, 0), "10 20 30 40" gives (10, 0),
        // (30, 30) and (30, 70).
        const double x1 = m_x + at(4), y1 = m_y, x2 = x1 + at(3), y2 = y1 + at(2);
        curveTo(x1, y1, x2, y2, x2, y2 + at(1));
        return cleared();
      }
    }
    return Step::Fail;
  }

  // Subroutine calls and returns, othersubrs, div, pop and setcurrentpoint.
  Step controlOp(int op, int depth) {
    switch (op) {
      case 1212: {  // div
        if (!need(2) || at(1) == 0) return Step::Fail;
        const double q = at(2) / at(1);
        // Replaces just its two operands, because the quotient and those below it belong to a
        // later operator: "1235 10 div" leaves 123.5.
        m_stack.resize(m_stack.size() - 2);
        m_stack.push_back(q);
        return Step::Go;
      }
      case 10: {  // callsubr
        if (!need(1)) return Step::Fail;
        const double n = at(1);
        m_stack.pop_back();
        // Checked while still a double, since converting a negative or huge value to size_t would
        // not give a usable index.
        if (n < 0 || n >= double(m_subrs.size())) return Step::Fail;
        if (!run(m_subrs[size_t(n)], depth + 1)) return Step::Fail;
        // An endchar inside a subroutine has to end the callers too.
        return m_finished ? Step::Finish : Step::Go;
      }
      case 11:  // return
        return Step::Return;
      case 1216:  // callothersubr
        return otherSubr();
      case 1217:  // pop
        // Hands back what the last callothersubr left, first value first. A pop with nothing left
        // fails.
        if (m_results.empty()) return Step::Fail;
        m_stack.push_back(m_results.front());
        m_results.erase(m_results.begin());
        return Step::Go;
      case 1233:  // setcurrentpoint
        if (!need(2)) return Step::Fail;
        // After flex the point is already where the flex ended.
        if (!m_afterFlex) {
          m_x = at(2);
          m_y = at(1);
        }
        // The exception covers one setcurrentpoint; later ones set the point again.
        m_afterFlex = false;
        return cleared();
    }
    return Step::Fail;
  }

  // The stack holds the arguments, their count and, on top, the routine's number. The arguments
  // become the results for later pops unless a case below replaces them.
  Step otherSubr() {
    if (!need(2)) return Step::Fail;
    const int number = int(at(1));
    const int count = int(at(2));
    if (count < 0 || !need(size_t(count) + 2)) return Step::Fail;
    std::vector<double> args(m_stack.end() - 2 - count, m_stack.end() - 2);
    m_stack.resize(m_stack.size() - 2 - size_t(count));
    m_results = args;
    switch (number) {
      case 1:  // flex starts; the rmovetos that follow collect its points
        m_flexing = true;
        m_flex.clear();
        break;
      case 2:  // one flex point collected by the rmoveto before it
        if (!m_flexing) return Step::Fail;
        break;
      case 0: {  // flex ends: reference point then six curve points
        // moveTo has collected seven absolute points. f[0] is the reference point and is not
        // drawn; f[1] to f[6] form two curves.
        if (!m_flexing || m_flex.size() != 7 || count != 3) return Step::Fail;
        m_flexing = false;
        const auto& f = m_flex;
        curveTo(f[1][0], f[1][1], f[2][0], f[2][1], f[3][0], f[3][1]);
        curveTo(f[4][0], f[4][1], f[5][0], f[5][1], f[6][0], f[6][1]);
        // Two pops then push x and y in the order setcurrentpoint expects.
        m_results = {f[6][0], f[6][1]};
        m_afterFlex = true;
        break;
      }
      // The argument stays in m_results, so "5 1 3 callothersubr pop callsubr" goes on to run
      // subroutine 5, whose stems are added to those already listed.
      case 3:  // hint replacement: every stem is kept, the replacement is dropped
        if (count != 1) return Step::Fail;
        break;
      case 12:
      case 13:  // counter control hints
        m_results.clear();
        break;
      default:
        // An unknown routine could leave any values for pop, so the glyph is given up.
        return Step::Fail;
    }
    return Step::Go;
  }

  const std::vector<std::string>& m_subrs;
  Type1Glyph& m_glyph;
  std::vector<double> m_stack;
  std::vector<double> m_results;
  std::vector<std::array<double, 2>> m_flex;
  // Current point and side bearing point, in absolute character space.
  double m_x = 0, m_y = 0, m_sbx = 0, m_sby = 0;
  bool m_open = false;
  bool m_flexing = false;
  bool m_afterFlex = false;
  bool m_finished = false;
};

}  // namespace

// Nothing is cached, so each call interprets the charstring again. An unknown name, a failed
// operator or a charstring without endchar or seac gives nullopt.
std::optional<Type1Glyph> Type1Font::glyph(const std::string& name) const {
  auto it = m_charStrings.find(name);
  if (it == m_charStrings.end()) return std::nullopt;
  Type1Glyph g;
  Interpreter interpreter(m_subrs, g);
  if (!interpreter.run(it->second) || !interpreter.finished()) return std::nullopt;
  return g;
}

}  // namespace pdfopt
