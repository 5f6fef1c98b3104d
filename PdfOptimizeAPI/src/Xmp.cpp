// XMP properties found and replaced in the packet's text; namespaces are matched by URI, so any
// prefix a writer chose is understood.
#include "Xmp.h"

#include <cctype>
#include <set>
#include <vector>

namespace pdfopt {
namespace {

// The colon counts as a name character, so a qualified name such as dc:title is read as one piece
// and split later by localOf. Bytes from 0x80 up are accepted too, which keeps multi-byte UTF-8
// names whole without decoding them. The cast is needed because isalnum is undefined for negative
// char values.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Works in a single pass over the input, so an ampersand produced by a replacement is never
// escaped again: "<" becomes "&lt;", not "&amp;lt;". Apostrophes pass through unchanged.
std::string escapeXml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Resolves the five predefined entities once each, left to right. "&amp;lt;" therefore yields
// "&lt;" and not "<", because the scan resumes after the first semicolon.
std::string unescapeXml(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t end = s.find(';', i);
    // An ampersand with no semicolon after it is kept as plain text.
    if (end == std::string::npos) {
      out += s[i];
      continue;
    }
    std::string entity = s.substr(i + 1, end - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else {
      // Anything else between "&" and ";" is copied through unchanged, numeric references such as
      // "&#38;" included.
      out += s.substr(i, end - i + 1);
    }
    // Leaves i on the semicolon; the loop's increment then steps past it.
    i = end;
  }
  return out;
}

// One start tag of the packet: its name, where it starts and ends, whether it closes itself.
struct Tag {
  // Both offsets index the string that was scanned, so any edit to that string makes the tag stale
  // and startTags has to run again.
  size_t begin = 0;  // '<'
  size_t end = 0;    // one past '>'
  std::string name;
  bool selfClosing = false;
};

// The start tags of the packet, in order (comments, processing instructions, CDATA and end tags
// are skipped).
std::vector<Tag> startTags(const std::string& xml) {
  std::vector<Tag> tags;
  size_t i = 0;
  while ((i = xml.find('<', i)) != std::string::npos) {
    // Comments and CDATA are tested before the general "<!" case because they may contain ">",
    // which would end the skip too early. When any construct is unterminated the scan stops and
    // the tags found so far are returned.
    if (xml.compare(i, 4, "<!--") == 0) {
      size_t e = xml.find("-->", i);
      if (e == std::string::npos) break;
      i = e + 3;
      continue;
    }
    if (xml.compare(i, 9, "<![CDATA[") == 0) {
      size_t e = xml.find("]]>", i);
      if (e == std::string::npos) break;
      i = e + 3;
      continue;
    }
    if (i + 1 < xml.size() && (xml[i + 1] == '?' || xml[i + 1] == '!' || xml[i + 1] == '/')) {
      size_t e = xml.find('>', i);
      if (e == std::string::npos) break;
      i = e + 1;
      continue;
    }
    Tag tag;
    tag.begin = i;
    size_t n = i + 1;
    while (n < xml.size() && isNameChar(xml[n])) ++n;
    tag.name = xml.substr(i + 1, n - i - 1);
    // Find the closing '>' outside attribute values.
    char quote = 0;
    // A ">" inside a quoted attribute value does not end the tag: in <a b="x>y"> the first ">" is
    // passed over because quote still holds the opening character.
    size_t e = n;
    for (; e < xml.size(); ++e) {
      char c = xml[e];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (e >= xml.size()) break;
    tag.end = e + 1;
    tag.selfClosing = e > 0 && xml[e - 1] == '/';
    if (!tag.name.empty()) tags.push_back(tag);
    i = tag.end;
  }
  return tags;
}

// Including the leading blank in the range means that erasing begin to end leaves the remaining
// attributes separated as before.
struct Attribute {
  size_t begin, end;  // from the blank before the name to one past the closing quote
  std::string name, value;
};

// Walks the tag from just after its name. For <a b="c"> starting at 0, i starts at 2 and limit is
// 8; the attribute found covers 2 to 8, blank included. Values are returned raw, with entities
// unresolved. Parsing stops at the first piece that is not name, "=", quoted value, and what was
// gathered until then is returned.
std::vector<Attribute> attributesOf(const std::string& xml, const Tag& tag) {
  std::vector<Attribute> attrs;
  size_t i = tag.begin + 1 + tag.name.size();
  // Leaves out the closing ">" or "/>", so neither is taken for part of an attribute.
  size_t limit = tag.end - (tag.selfClosing ? 2 : 1);
  while (i < limit) {
    size_t blank = i;
    while (i < limit && std::isspace(static_cast<unsigned char>(xml[i]))) ++i;
    size_t nameStart = i;
    while (i < limit && isNameChar(xml[i])) ++i;
    if (i == nameStart) break;
    std::string name = xml.substr(nameStart, i - nameStart);
    while (i < limit && std::isspace(static_cast<unsigned char>(xml[i]))) ++i;
    if (i >= limit || xml[i] != '=') break;
    ++i;
    while (i < limit && std::isspace(static_cast<unsigned char>(xml[i]))) ++i;
    if (i >= limit || (xml[i] != '"' && xml[i] != '\'')) break;
    char quote = xml[i];
    size_t close = xml.find(quote, i + 1);
    if (close == std::string::npos || close >= tag.end) break;
    attrs.push_back({blank, close + 1, name, xml.substr(i + 1, close - i - 1)});
    i = close + 1;
  }
  return attrs;
}

// Prefixes bound to uri anywhere in the packet (XMP writers declare them on rdf:Description).
std::set<std::string> prefixesFor(const std::string& xml, const std::vector<Tag>& tags,
                                  const std::string& uri) {
  // A set, because one namespace can be declared several times and under different prefixes. The
  // declared value is unescaped before the comparison, since a URI in an attribute may contain
  // "&amp;".
  std::set<std::string> prefixes;
  for (auto& tag : tags)
    for (auto& a : attributesOf(xml, tag))
      if (a.name.rfind("xmlns:", 0) == 0 && unescapeXml(a.value) == uri) prefixes.insert(a.name.substr(6));
  return prefixes;
}

// Splits at the first colon. A name without one gives an empty prefix, which also overwrites
// whatever the caller's variable held from an earlier call.
std::string localOf(const std::string& qname, std::string* prefix) {
  size_t colon = qname.find(':');
  if (colon == std::string::npos) {
    if (prefix) prefix->clear();
    return qname;
  }
  if (prefix) *prefix = qname.substr(0, colon);
  return qname.substr(colon + 1);
}

// One past the end tag matching the element started by tag (nested elements of the same name
// counted), or npos.
size_t elementEnd(const std::string& xml, const Tag& tag) {
  if (tag.selfClosing) return tag.end;
  const std::string open = "<" + tag.name, close = "</" + tag.name;
  int depth = 1;
  size_t i = tag.end;
  while (depth > 0) {
    size_t nextClose = xml.find(close, i);
    if (nextClose == std::string::npos) return std::string::npos;
    size_t nextOpen = xml.find(open, i);
    // The search strings lack a terminator, so "</dc:title" would also match "</dc:titles>".
    // Requiring a non-name character after the match rules that out.
    auto endsName = [&](size_t at, size_t len) {
      return at + len < xml.size() && !isNameChar(xml[at + len]);
    };
    if (nextOpen != std::string::npos && nextOpen < nextClose && endsName(nextOpen, open.size())) {
      size_t gt = xml.find('>', nextOpen);
      if (gt == std::string::npos) return std::string::npos;
      // A nested self-closing element has no end tag of its own, so it must not raise the depth.
      if (xml[gt - 1] != '/') ++depth;
      i = gt + 1;
      continue;
    }
    size_t gt = xml.find('>', nextClose);
    if (gt == std::string::npos) return std::string::npos;
    if (endsName(nextClose, close.size())) --depth;
    i = gt + 1;
  }
  return i;
}

// A range to cut, widened over the blanks before it up to the start of its line.
void cutRange(std::string& xml, size_t begin, size_t end, bool widen) {
  if (widen) {
    // Takes the line break along with the indentation, so removing an element that starts its line
    // leaves no empty line behind. If something other than blanks precedes it on the line, begin
    // stays where it was.
    size_t b = begin;
    while (b > 0 && (xml[b - 1] == ' ' || xml[b - 1] == '\t')) --b;
    if (b > 0 && xml[b - 1] == '\n') begin = b - 1;
  }
  xml.erase(begin, end - begin);
}

// Removes every occurrence; returns how many were removed.
int removeProperty(std::string& xml, const std::string& uri, const std::string& local) {
  // Each pass makes at most one cut and then rescans, because the cut shifts the offsets of
  // everything after it. Prefixes are collected again too, as the removed text may have held a
  // declaration. The loop ends with the first pass that finds nothing.
  int removed = 0;
  for (bool again = true; again;) {
    again = false;
    auto tags = startTags(xml);
    auto prefixes = prefixesFor(xml, tags, uri);
    if (prefixes.empty()) return removed;
    for (auto& tag : tags) {
      std::string prefix;
      if (localOf(tag.name, &prefix) == local && prefixes.count(prefix)) {
        size_t end = elementEnd(xml, tag);
        if (end == std::string::npos) return removed;
        cutRange(xml, tag.begin, end, true);
        ++removed;
        again = true;
        break;
      }
      // XMP allows a simple property to be written as an attribute of its description, so both
      // spellings have to be removed.
      for (auto& a : attributesOf(xml, tag)) {
        if (localOf(a.name, &prefix) == local && prefixes.count(prefix)) {
          cutRange(xml, a.begin, a.end, false);
          ++removed;
          again = true;
          break;
        }
      }
      if (again) break;
    }
  }
  return removed;
}

}  // namespace

// Removes every occurrence of the property, then writes the new value once if there is one;
// nullopt only removes. All edits go to a copy, so xml is unchanged whenever false is returned.
// That happens when there is no rdf:RDF element with content, or no end tag for it when a new
// description is needed.
bool setXmpProperty(std::string& xml, const XmpProperty& property, const std::optional<std::string>& value) {
  auto tags = startTags(xml);
  std::set<std::string> rdfPrefixes = prefixesFor(xml, tags, xmp::kRdf);
  const Tag* rdfRoot = nullptr;
  for (auto& tag : tags) {
    std::string prefix;
    if (localOf(tag.name, &prefix) == "RDF" && rdfPrefixes.count(prefix)) {
      rdfRoot = &tag;
      break;
    }
  }
  if (!rdfRoot || rdfRoot->selfClosing) return false;
  // The prefix is copied out here because rdfRoot points into tags, which is reassigned below.
  std::string rdf;
  localOf(rdfRoot->name, &rdf);

  std::string edited = xml;
  removeProperty(edited, property.namespaceUri, property.localName);
  if (value) {
    // The removal may have moved everything, so offsets from the first scan cannot be used on
    // edited.
    tags = startTags(edited);
    std::string about;
    bool aboutKnown = false;
    const Tag* host = nullptr;
    std::string hostPrefix;
    auto prefixes = prefixesFor(edited, tags, property.namespaceUri);
    for (auto& tag : tags) {
      std::string prefix;
      if (localOf(tag.name, &prefix) != "Description" || prefix != rdf) continue;
      for (auto& a : attributesOf(edited, tag)) {
        if (a.name == rdf + ":about" && !aboutKnown) {
          // Kept as written, entities included, because it goes back into an attribute if a new
          // description is added.
          about = a.value;
          aboutKnown = true;
        }
        // The host must declare the namespace on its own tag, so that the prefix is certain to be
        // in scope for the inserted element. The URI is compared as well, since the same prefix
        // may be bound to another namespace elsewhere.
        if (!host && a.name.rfind("xmlns:", 0) == 0 && prefixes.count(a.name.substr(6)) &&
            unescapeXml(a.value) == property.namespaceUri) {
          host = &tag;
          hostPrefix = a.name.substr(6);
        }
      }
    }
    std::string prefix = host ? hostPrefix : std::string(property.preferredPrefix);
    std::string qname = prefix + ":" + property.localName;
    std::string text = escapeXml(*value);
    std::string element;
    switch (property.form) {
      case XmpProperty::Simple:
        element = "<" + qname + ">" + text + "</" + qname + ">";
        break;
      case XmpProperty::Seq:
        element = "<" + qname + "><" + rdf + ":Seq><" + rdf + ":li>" + text + "</" + rdf + ":li></" + rdf +
                  ":Seq></" + qname + ">";
        break;
      case XmpProperty::Alt:
        element = "<" + qname + "><" + rdf + ":Alt><" + rdf + ":li xml:lang=\"x-default\">" + text + "</" +
                  rdf + ":li></" + rdf + ":Alt></" + qname + ">";
        break;
    }
    if (host) {
      if (host->selfClosing) {
        // <rdf:Description .../> becomes <rdf:Description ...>element</rdf:Description>.
        size_t slash = host->end - 2;
        edited.replace(slash, 2, ">\n   " + element + "\n  </" + host->name + ">");
      } else {
        edited.insert(host->end, "\n   " + element);
      }
    } else {
      // With no suitable host, a new description goes in just before the end of the RDF element.
      // It declares the namespace itself and repeats the rdf:about value found on the others, or
      // an empty one.
      size_t close = edited.find("</" + rdf + ":RDF");
      if (close == std::string::npos) return false;
      std::string description = "<" + rdf + ":Description " + rdf + ":about=\"" +
                                (aboutKnown ? about : std::string()) + "\" xmlns:" + prefix + "=\"" +
                                property.namespaceUri + "\">\n   " + element + "\n  </" + rdf +
                                ":Description>\n ";
      edited.insert(close, description);
    }
  }
  xml = std::move(edited);
  return true;
}

// Returns the first match in document order, whether element or attribute. An empty string means
// the property is present but empty, nullopt that it was not found or its end tag is missing. For
// an element this is everything between its tags, inner markup such as rdf:li included.
std::optional<std::string> xmpPropertyText(const std::string& xml, const char* namespaceUri,
                                           const char* localName) {
  auto tags = startTags(xml);
  auto prefixes = prefixesFor(xml, tags, namespaceUri);
  for (auto& tag : tags) {
    std::string prefix;
    if (localOf(tag.name, &prefix) == localName && prefixes.count(prefix)) {
      if (tag.selfClosing) return std::string();
      size_t close = xml.find("</" + tag.name, tag.end);
      if (close == std::string::npos) return std::nullopt;
      return unescapeXml(xml.substr(tag.end, close - tag.end));
    }
    for (auto& a : attributesOf(xml, tag))
      if (localOf(a.name, &prefix) == localName && prefixes.count(prefix)) return unescapeXml(a.value);
  }
  return std::nullopt;
}

// Collapses the white space before the closing xpacket instruction to one line break, so 2000
// blanks become a single character. Returns true only if xml was changed.
bool trimXmpPadding(std::string& xml) {
  if (xml.compare(0, 15, "<?xpacket begin") != 0) return false;
  const size_t end = xml.rfind("<?xpacket end=");
  if (end == std::string::npos) return false;
  size_t start = end;
  while (start > 0 && std::isspace(static_cast<unsigned char>(xml[start - 1]))) --start;
  // The padding must directly follow a tag, and a single blank is left alone because replacing it
  // would save nothing.
  if (start == 0 || xml[start - 1] != '>' || end - start <= 1) return false;
  xml.replace(start, end - start, "\n");
  return true;
}

}  // namespace pdfopt
