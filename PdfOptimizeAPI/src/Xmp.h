// Text-level editing of XMP packets: one property set or removed, leaving the rest of the packet
// byte for byte as it was.
#pragma once

#include <optional>
#include <string>

namespace pdfopt {

struct XmpProperty {
  enum Form { Simple, Seq, Alt };
  const char* namespaceUri;
  const char* preferredPrefix;  // used when the packet has no prefix for the namespace
  const char* localName;
  Form form;
};

namespace xmp {
inline constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";
inline constexpr const char* kPdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr const char* kXmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr const char* kPdfaId = "http://www.aiim.org/pdfa/ns/id/";
}  // namespace xmp

// Removes every occurrence of the property (as element or as attribute of rdf:Description) and,
// when value is given, adds it once with that value. Returns false and leaves xml unchanged when
// the packet has no rdf:RDF element to put the property into.
bool setXmpProperty(std::string& xml, const XmpProperty& property, const std::optional<std::string>& value);

// The text of a simple property (element content or attribute value), if present.
std::optional<std::string> xmpPropertyText(const std::string& xml, const char* namespaceUri,
                                           const char* localName);

// Removes the whitespace padding before the packet's closing processing instruction (kept
// there for editing in place), leaving one newline. False when there is none to remove.
bool trimXmpPadding(std::string& xml);

}  // namespace pdfopt
