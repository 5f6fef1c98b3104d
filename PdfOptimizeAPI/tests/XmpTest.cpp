// Setting and removing XMP properties in packets written in the ways writers write them.
#include "Xmp.h"

#include <gtest/gtest.h>

#include <CaseName.h>

#include <regex>

namespace pdfopt {
namespace {

// The two forms a property can take here: creator is an ordered list of items, Producer a single
// text.
const XmpProperty kCreator{xmp::kDc, "dc", "creator", XmpProperty::Seq};
const XmpProperty kProducer{xmp::kPdf, "pdf", "Producer", XmpProperty::Simple};

const std::string kHead =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const std::string kTail = "</rdf:RDF></x:xmpmeta>";

struct XmpCase {
  const char* name;
  std::string packet;
  XmpProperty property;
  // No value asks for the property to be removed.
  std::optional<std::string> value;
  std::string expectedText;  // xmpPropertyText afterwards ("" with no value: absent)
};

// The cases vary how the property is found: as an element, as an attribute, under another prefix,
// or not there yet. The namespace URI decides, not the prefix, so p:Producer is replaced while
// o:Producer stays.
const XmpCase kCases[] = {
    {"element replaced",
     kHead +
         "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
         "<pdf:Producer>Old</pdf:Producer></rdf:Description>" +
         kTail,
     kProducer, "New", "New"},
    {"attribute form replaced",
     kHead +
         "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
         "pdf:Producer=\"Old\"/>" +
         kTail,
     kProducer, "New", "New"},
    {"other prefix for the namespace",
     kHead +
         "<rdf:Description rdf:about=\"\" xmlns:p=\"http://ns.adobe.com/pdf/1.3/\">"
         "<p:Producer>Old</p:Producer></rdf:Description>" +
         kTail,
     kProducer, "New", "New"},
    {"namespace not declared yet", kHead + "<rdf:Description rdf:about=\"uuid:1\"/>" + kTail, kProducer,
     "A & B", "A & B"},
    {"removed",
     kHead +
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:creator><rdf:Seq><rdf:li>Me</rdf:li></rdf:Seq></dc:creator>"
         "</rdf:Description>" +
         kTail,
     kCreator, std::nullopt, ""},
    {"same local name in another namespace untouched",
     kHead +
         "<rdf:Description rdf:about=\"\" xmlns:o=\"urn:other\" "
         "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><o:Producer>Keep</o:Producer>"
         "</rdf:Description>" +
         kTail,
     kProducer, "New", "New"},
};

class XmpSetTest : public ::testing::TestWithParam<XmpCase> {};

TEST_P(XmpSetTest, PropertyHasTheNewValue) {
  const XmpCase& c = GetParam();
  std::string xml = c.packet;
  ASSERT_TRUE(setXmpProperty(xml, c.property, c.value));
  auto text = xmpPropertyText(xml, c.property.namespaceUri, c.property.localName);
  // For a simple property the text itself is compared, with an absent one read as empty. For a
  // list only its presence is checked.
  if (c.property.form == XmpProperty::Simple) {
    EXPECT_EQ(text.value_or(""), c.expectedText) << xml;
  } else {
    EXPECT_EQ(text.has_value(), c.value.has_value()) << xml;
  }
  // The edit must leave the closing tags of the packet in place.
  EXPECT_NE(xml.find(kTail), std::string::npos);
  if (c.packet.find("Keep") != std::string::npos) {
    EXPECT_NE(xml.find("<o:Producer>Keep</o:Producer>"), std::string::npos);
  }
  // Setting again gives one property, not two.
  if (c.value) {
    ASSERT_TRUE(setXmpProperty(xml, c.property, c.value));
    // The value as element text in the raw packet, with the ampersand escaped: \"A & B\" is looked
    // for as >A &amp; B<. Counting it also shows that a value first held in an attribute is now
    // written as an element.
    std::string escaped = ">" + std::regex_replace(*c.value, std::regex("&"), "&amp;") + "<";
    size_t count = 0;
    for (size_t at = xml.find(escaped); at != std::string::npos; at = xml.find(escaped, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << xml;
  }
}

INSTANTIATE_TEST_SUITE_P(Xmp, XmpSetTest, ::testing::ValuesIn(kCases), testsupport::CaseName());

// Without an rdf:RDF element there is no place for a property, so the call reports false and must
// not change the string.
TEST(Xmp, PacketWithoutRdfIsLeftAlone) {
  std::string xml = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  EXPECT_FALSE(setXmpProperty(xml, kProducer, std::string("x")));
  EXPECT_EQ(xml, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
}

// Only whitespace between the closing xmpmeta tag and the end marker of a wrapped packet counts as
// padding, and it shrinks to one newline. A packet that already has one newline or none is
// reported as unchanged.
TEST(Xmp, PaddingBeforeThePacketEndIsTrimmed) {
  const std::string head =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
  const std::string end = "<?xpacket end=\"w\"?>";
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> trimmed;  // nullopt: left as it is
  } cases[] = {
      {"padding lines", head + "</x:xmpmeta>\n" + std::string(2000, ' ') + "\n  \n" + end,
       head + "</x:xmpmeta>\n" + end},
      {"one newline already", head + "</x:xmpmeta>\n" + end, std::nullopt},
      {"no whitespace", head + "</x:xmpmeta>" + end, std::nullopt},
      // Whitespace after text is part of a value, not padding.
      {"text before the end", head + "</x:xmpmeta>text   " + end, std::nullopt},
      {"no packet wrapper", "<x:xmpmeta/>     " + end, std::nullopt},
      {"no packet end", head + "</x:xmpmeta>     ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = c.xml;
    EXPECT_EQ(trimXmpPadding(xml), c.trimmed.has_value());
    // Where nothing is to be trimmed, the packet must equal its input byte for byte.
    EXPECT_EQ(xml, c.trimmed.value_or(c.xml));
  }
}

}  // namespace
}  // namespace pdfopt
