// Names of content, by a fast byte scan where that reads them as the tokenizer does.
#include "content/ContentNames.h"

#include "content/ContentData.h"
#include "content/ContentTokens.h"

#include <exception>

namespace pdfopt::content {
namespace {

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
      for (++i; i < n && depth > 0; ++i) {
        if (at(i) == '\\')
          ++i;
        else if (at(i) == '(')
          ++depth;
        else if (at(i) == ')')
          --depth;
      }
    } else if (c == '<') {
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
      if (i - start == 2 && bytes[start] == 'I' && bytes[start + 1] == 'D') return false;
    }
  }
  return true;
}

}  // namespace

std::set<std::string> contentNames(QPDFObjectHandle streamOrPage, bool isPage, bool* ok) {
  std::set<std::string> names;
  bool good = false;
  try {
    std::string bytes;
    good = readContentBytes(isPage ? streamOrPage.getKey("/Contents") : streamOrPage, bytes);
    if (!scanNames(bytes, names)) {
      forEachContentToken(bytes, [&](const QPDFTokenizer::Token& token, size_t) {
        if (token.getType() == QPDFTokenizer::tt_name) names.insert(token.getValue());
        return true;
      });
    }
  } catch (std::exception&) {
    good = false;
  }
  if (ok) *ok = good;
  return names;
}

}  // namespace pdfopt::content
