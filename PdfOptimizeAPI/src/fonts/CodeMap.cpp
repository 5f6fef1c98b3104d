// Codespace ranges and CID mappings of Identity and embedded CMaps.
#include "fonts/CodeMap.h"

#include "content/ContentData.h"
#include "content/ContentResources.h"
#include "content/ContentTokens.h"

namespace pdfopt {

namespace {

// Splits the strings a font shows into character codes and maps the codes of composite fonts to
// CIDs. forType0 builds a map from an Identity name or an embedded CMap, whose parse first takes
// in the CMap it builds on and then adds its own sections to the same object. split uses the
// codespace ranges alone, and cidFor the mappings alone. CMaps are read with the content-stream
// tokenizer, as both put operands before operators. Whatever cannot be read exactly makes forType0
// return nullopt, which also drops a half-filled map.
constexpr int kMaxUseCMapDepth = 4;

// Big-endian: <0041> gives value 0x41 with length 2, and <41> the same value with length 1. Four
// bytes are the most value can hold.
bool codeFromString(const std::string& s, CharCode& code) {
  if (s.empty() || s.size() > 4) return false;
  code.length = uint8_t(s.size());
  code.value = 0;
  for (unsigned char c : s) code.value = (code.value << 8) | c;
  return true;
}

bool isIdentityName(const std::string& name) {
  return name == "/Identity-H" || name == "/Identity-V";
}

}  // namespace

CodeMap CodeMap::singleByte() {
  CodeMap map;
  map.m_codespace.push_back(Range{1, {0}, {0xFF}});
  return map;
}

// Accepts every two-byte code and lets cidFor return it as its own CID. A string with an odd
// number of bytes then fails in split unless another range takes the last byte.
void CodeMap::addIdentity() {
  m_codespace.push_back(Range{2, {0, 0}, {0xFF, 0xFF}});
  m_identity = true;
}

std::optional<CodeMap> CodeMap::forType0(QPDFObjectHandle encoding) {
  CodeMap map;
  if (encoding.isName()) {
    if (!isIdentityName(encoding.getName())) return std::nullopt;
    map.addIdentity();
    return map;
  }
  if (!encoding.isStream() || !map.parse(encoding, 0) || map.m_codespace.empty()) return std::nullopt;
  return map;
}

bool CodeMap::parse(QPDFObjectHandle stream, int depth) {
  // Also ends the recursion when a CMap names itself, directly or through others, as its /UseCMap.
  if (depth > kMaxUseCMapDepth) return false;
  QPDFObjectHandle use = stream.getDict().getKey("/UseCMap");
  if (use.isName()) {
    if (!isIdentityName(use.getName())) return false;
    addIdentity();
  } else if (use.isStream()) {
    if (!parse(use, depth + 1)) return false;
  } else if (!use.isNull()) {
    return false;
  }
  std::string data;
  try {
    if (!streamData(stream, data)) return false;
  } catch (std::exception&) {
    return false;
  }
  ContentTokens tokens;
  if (!tokenizeContent(data, tokens)) return false;
  for (const ContentOp& op : tokens.ops) {
    const auto& v = op.operands;
    auto isString = [&](size_t i) { return v[i].getType() == QPDFTokenizer::tt_string; };
    if (op.op == "usecmap") {
      if (v.empty() || v.back().getType() != QPDFTokenizer::tt_name) return false;
      if (!isIdentityName(v.back().getValue())) return false;
      addIdentity();
    } else if (op.op == "endcodespacerange") {
      // Operands of the whole section come before its end keyword, since begin... is an
      // operator of its own.
      if (v.size() % 2) return false;
      for (size_t i = 0; i + 1 < v.size(); i += 2) {
        if (!isString(i) || !isString(i + 1)) return false;
        const std::string& lo = v[i].getValue();
        const std::string& hi = v[i + 1].getValue();
        if (lo.empty() || lo.size() > 4 || lo.size() != hi.size()) return false;
        Range r{uint8_t(lo.size()), {}, {}};
        // The bounds are kept byte by byte, because split tests each byte against its own pair.
        for (size_t b = 0; b < lo.size(); ++b) {
          r.low[b] = uint8_t(lo[b]);
          r.high[b] = uint8_t(hi[b]);
        }
        m_codespace.push_back(r);
      }
    } else if (op.op == "endcidrange" || op.op == "endnotdefrange") {
      if (v.size() % 3) return false;
      for (size_t i = 0; i + 2 < v.size(); i += 3) {
        CidRange r;
        double cid = 0;
        if (!isString(i) || !isString(i + 1) || !tokenNumber(v[i + 2], cid) || cid < 0) return false;
        if (!codeFromString(v[i].getValue(), r.low) || !codeFromString(v[i + 1].getValue(), r.high))
          return false;
        // A range cannot span code lengths, since cidFor compares values only among codes of one
        // length.
        if (r.low.length != r.high.length) return false;
        r.cid = uint32_t(cid);
        (op.op == "endcidrange" ? m_cidRanges : m_notdefRanges).push_back(r);
      }
    } else if (op.op == "endcidchar") {
      if (v.size() % 2) return false;
      for (size_t i = 0; i + 1 < v.size(); i += 2) {
        CharCode code;
        double cid = 0;
        if (!isString(i) || !codeFromString(v[i].getValue(), code) || !tokenNumber(v[i + 1], cid) || cid < 0)
          return false;
        m_cidChars[code] = uint32_t(cid);
      }
    } else if (op.op == "endbfchar" || op.op == "endbfrange") {
      return false;  // a ToUnicode map, not an encoding
    }
  }
  return true;
}

// Tries the shortest length first. With ranges <00>-<80> and <8140>-<9FFC>, the bytes 41 81 40
// become <41> and <8140>. Codes are appended, so after a false return the vector still holds those
// found before the failure.
bool CodeMap::split(const std::string& bytes, std::vector<CharCode>& codes) const {
  size_t pos = 0;
  while (pos < bytes.size()) {
    bool matched = false;
    for (uint8_t length = 1; length <= 4 && !matched; ++length) {
      if (pos + length > bytes.size()) break;
      for (const Range& r : m_codespace) {
        if (r.length != length) continue;
        bool inside = true;
        for (uint8_t b = 0; b < length && inside; ++b) {
          const auto c = uint8_t(bytes[pos + b]);
          // Each byte must fit its own bounds: <8230> is outside <8140>-<9FFC> because 30 is below
          // 40, though the whole number lies between.
          inside = c >= r.low[b] && c <= r.high[b];
        }
        if (inside) {
          CharCode code;
          code.length = length;
          for (uint8_t b = 0; b < length; ++b) code.value = (code.value << 8) | uint8_t(bytes[pos + b]);
          codes.push_back(code);
          pos += length;
          matched = true;
          break;
        }
      }
    }
    if (!matched) return false;  // readers disagree on what such bytes show
  }
  return true;
}

// Single mappings go before ranges, ranges before identity, and notdef ranges come last. A range
// <0020>-<007E> starting at CID 1 gives <0041> the CID 1 + 33 = 34, whereas a notdef range gives
// one CID to its whole span.
uint32_t CodeMap::cidFor(CharCode code) const {
  if (auto it = m_cidChars.find(code); it != m_cidChars.end()) return it->second;
  for (const CidRange& r : m_cidRanges)
    if (r.low.length == code.length && code.value >= r.low.value && code.value <= r.high.value)
      return r.cid + (code.value - r.low.value);
  if (m_identity && code.length == 2) return code.value;
  for (const CidRange& r : m_notdefRanges)
    if (r.low.length == code.length && code.value >= r.low.value && code.value <= r.high.value) return r.cid;
  return 0;
}

}  // namespace pdfopt
