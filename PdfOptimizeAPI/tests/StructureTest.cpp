// The structure passes: unused resources, identical streams, Flate recompression.
#include "PdfBuilder.h"
#include "Structure.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <zlib.h>

namespace pdfopt::test {
namespace {

using B = PdfBuilder;

std::string deflated(const std::string& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), level);
  out.resize(size);
  return out;
}

QPDFObjectHandle font(PdfBuilder& b, const char* name) {
  return b.pdf().makeIndirectObject(
      b.object(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " >>"));
}

TEST(PruneResources, UnusedEntriesGoUsedOnesAndDefaultsStay) {
  PdfBuilder b;
  auto im = b.image(4, 4);
  auto form =
      b.form("BT /F2 9 Tf (in form) Tj ET", "/Resources << /Font << /F2 " + B::ref(font(b, "Courier")) +
                                                " /F9 " + B::ref(font(b, "Symbol")) + " >> >>");
  auto page =
      b.addPage("BT /F1 12 Tf (x) Tj ET /Fm Do",
                "<< /Font << /F1 " + B::ref(font(b, "Helvetica")) + " /F3 " + B::ref(font(b, "Times-Roman")) +
                    " >> /XObject << /Fm " + B::ref(form) + " /Unused " + B::ref(im) +
                    " >> /ColorSpace << /DefaultRGB /DeviceRGB /CS9 /DeviceGray >> >>");
  pruneUnusedResources(b.pdf());
  auto res = page.getKey("/Resources");
  EXPECT_EQ(res.getKey("/Font").getKeys(), (std::set<std::string>{"/F1"}));
  EXPECT_EQ(res.getKey("/XObject").getKeys(), (std::set<std::string>{"/Fm"}));
  EXPECT_EQ(res.getKey("/ColorSpace").getKeys(), (std::set<std::string>{"/DefaultRGB"}));
  EXPECT_EQ(form.getDict().getKey("/Resources").getKey("/Font").getKeys(), (std::set<std::string>{"/F2"}));
}

TEST(PruneResources, SharedDictionariesKeepWhatAnyUserNames) {
  PdfBuilder b;
  auto shared = b.pdf().makeIndirectObject(b.object("<< /Font << /F1 " + B::ref(font(b, "Helvetica")) +
                                                    " /F2 " + B::ref(font(b, "Courier")) + " /F3 " +
                                                    B::ref(font(b, "Symbol")) + " >> >>"));
  b.addPage("BT /F1 12 Tf (a) Tj ET", B::ref(shared));
  b.addPage("BT /F2 12 Tf (b) Tj ET", B::ref(shared));
  pruneUnusedResources(b.pdf());
  EXPECT_EQ(shared.getKey("/Font").getKeys(), (std::set<std::string>{"/F1", "/F2"}));
}

TEST(PruneResources, DictionariesUsedElsewhereOrUnreadableStayWhole) {
  PdfBuilder b;
  auto fonts = b.pdf().makeIndirectObject(
      b.object("<< /F1 " + B::ref(font(b, "Helvetica")) + " /Helv " + B::ref(font(b, "Courier")) + " >>"));
  auto page = b.addPage("BT /F1 12 Tf (a) Tj ET", "<< /Font " + B::ref(fonts) + " >>");
  b.pdf().getRoot().replaceKey("/AcroForm",
                               b.object("<< /Fields [] /DR << /Font " + B::ref(fonts) + " >> >>"));
  auto broken = b.addPage("", "<< /Font << /F1 " + B::ref(font(b, "Helvetica")) + " /F2 " +
                                  B::ref(font(b, "Courier")) + " >> >>");
  broken.getKey("/Contents")
      .replaceStreamData("garbage", b.object("/FlateDecode"), QPDFObjectHandle::newNull());
  b.pdf().setSuppressWarnings(true);
  pruneUnusedResources(b.pdf());
  EXPECT_EQ(fonts.getKeys().size(), 2u);
  EXPECT_EQ(broken.getKey("/Resources").getKey("/Font").getKeys().size(), 2u);
  (void)page;
}

TEST(MergeStreams, IdenticalStreamsAreStoredOnce) {
  PdfBuilder b;
  auto a = b.image(16, 16);
  auto copy = b.image(16, 16);
  auto other = b.image(16, 17);
  auto page = b.addPage("/A Do /B Do /C Do", "<< /XObject << /A " + B::ref(a) + " /B " + B::ref(copy) +
                                                 " /C " + B::ref(other) + " >> >>");
  mergeIdenticalStreams(b.pdf());
  auto xobjects = page.getKey("/Resources").getKey("/XObject");
  EXPECT_EQ(xobjects.getKey("/A").getObjGen(), a.getObjGen());
  EXPECT_EQ(xobjects.getKey("/B").getObjGen(), a.getObjGen());
  EXPECT_EQ(xobjects.getKey("/C").getObjGen(), other.getObjGen());
}

TEST(Recompress, KeepsTheSmallerStream) {
  PdfBuilder b;
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "BT /F" + std::to_string(i % 7) + " 12 Tf " + std::to_string((i * 7919) % 613) + " " +
            std::to_string((i * 104729) % 797) + " Td (word " + std::to_string(i % 97) + ") Tj ET\n";
  std::string weak = deflated(text, 1);
  auto flate = b.stream("<< /Filter /FlateDecode >>", weak);
  auto plain = b.stream("<< >>", text);
  auto tiny = b.stream("<< >>", "q");
  std::string random;
  for (int i = 0; i < 2000; ++i) random += static_cast<char>((i * 2654435761u) >> 13);
  std::string noise = deflated(random, 9);
  auto incompressible = b.stream("<< /Filter /FlateDecode >>", noise);
  auto predicted = b.stream("<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>",
                            deflated(std::string(500, '\x01'), 1));
  recompressStreams(b.pdf());

  EXPECT_LT(flate.getRawStreamData()->getSize(), weak.size());
  auto data = flate.getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), text);
  EXPECT_TRUE(plain.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  EXPECT_TRUE(tiny.getDict().getKey("/Filter").isNull());
  EXPECT_FALSE(tiny.getFilterOnWrite());  // the writer must not make it larger either
  EXPECT_EQ(incompressible.getRawStreamData()->getSize(), noise.size());
  EXPECT_EQ(predicted.getDict().getKey("/DecodeParms").getKey("/Predictor").getIntValue(), 12);
}

}  // namespace
}  // namespace pdfopt::test
