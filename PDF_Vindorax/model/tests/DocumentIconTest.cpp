// Document icons: the generic one, and one made from a rendered first page.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <engine/PageThumbnail.h>
#include <model/documents/DocumentIcon.h>

#include <gtest/gtest.h>

namespace {

// Makes an icon from the rendered first page of a small PDF and checks how it differs from the
// generic icon.
TEST(DocumentIcon, fromTheFirstPageOrGeneric) {
  modeltest::ScratchFolder scratch;
  const QString path = scratch.path(QStringLiteral("doc.pdf"));
  ASSERT_TRUE(doctest::writeFixturePdf(path, {.pages = 2}));
  const auto result = engine::renderFirstPageThumbnail(path, QString(), 512);
  // Ends the test when rendering failed, since the icon below is built from the result's value.
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  const model::DocumentIcon icon = model::DocumentIcon::fromThumbnail(result.value);
  EXPECT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.isGeneric());
  EXPECT_TRUE(model::DocumentIcon::genericPDFIcon().isGeneric());
  EXPECT_EQ(model::DocumentIcon::genericPDFIcon(), model::DocumentIcon::genericPDFIcon());
  // Both icons come from the same thumbnail and are still unequal, so equality does not go by the
  // picture. The generic icon, by contrast, equals itself on repeated calls.
  EXPECT_NE(icon, model::DocumentIcon::fromThumbnail(result.value));
}

}  // namespace
