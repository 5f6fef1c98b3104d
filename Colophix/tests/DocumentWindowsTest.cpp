// Tests of the document windows: reading documents as HTML or Markdown, a missing document, and
// the about window's buttons showing the same window each time.
#include "ColophixTestSupport.h"
#include "colophix/Colophix.h"
#include "colophix/DocumentWindows.h"
#include "colophix/RTFView.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

namespace colophix {
namespace {

using testing::makeModel;
using testing::rootView;
using testing::runDeferredDeletes;

// The character format at the first occurrence of text in the document.
QTextCharFormat formatOf(QTextDocument& document, const QString& text) {
  // find returns a cursor that selects the match and stands at its end. charFormat describes the
  // character before that position, which is the last one of the match, so the format belongs to
  // the text searched for.
  QTextCursor found = document.find(text);
  EXPECT_FALSE(found.isNull()) << text.toStdString();
  return found.charFormat();
}

TEST(DocumentWindows, DocumentsAreReadAsHtmlOrMarkdown) {
  // The caller names a document by its title alone; this one is read as HTML and the next as
  // Markdown through the same function.
  std::unique_ptr<QTextDocument> html = attributedStringFromRTF(QStringLiteral("License Agreement"));
  ASSERT_NE(html, nullptr);
  EXPECT_TRUE(html->toPlainText().contains(QStringLiteral("Text with bold words & a link.")));
  EXPECT_EQ(html->begin().blockFormat().headingLevel(), 1);
  EXPECT_TRUE(formatOf(*html, QStringLiteral("bold")).fontWeight() >= QFont::Bold);
  EXPECT_EQ(formatOf(*html, QStringLiteral("a link")).anchorHref(),
            QStringLiteral("https://example.org/terms"));

  std::unique_ptr<QTextDocument> markdown = attributedStringFromRTF(QStringLiteral("Markdown Sample"));
  ASSERT_NE(markdown, nullptr);
  EXPECT_EQ(markdown->begin().text(), QStringLiteral("Sample heading"));
  EXPECT_EQ(markdown->begin().blockFormat().headingLevel(), 1);
  EXPECT_TRUE(formatOf(*markdown, QStringLiteral("bold")).fontWeight() >= QFont::Bold);
  EXPECT_EQ(formatOf(*markdown, QStringLiteral("link")).anchorHref(),
            QStringLiteral("https://example.org/more"));
  // Asterisks left in the text would mean that the Markdown was taken over as plain text.
  EXPECT_FALSE(markdown->toPlainText().contains(QStringLiteral("**")));
  // Blocks count from 0, so this is the third one; textList is null unless the block is a list
  // item.
  EXPECT_NE(markdown->findBlockByNumber(2).textList(), nullptr);

  // A title without a document and an empty title both give null, not an empty document, so
  // callers have to check.
  EXPECT_EQ(attributedStringFromRTF(QStringLiteral("Acknowledgments")), nullptr);
  EXPECT_EQ(attributedStringFromRTF(QString()), nullptr);
}

TEST(DocumentWindows, AMissingDocumentStillGetsItsWindowWithAnEmptyText) {
  std::unique_ptr<WindowController> controller = makeRTFWindowController(QStringLiteral("Acknowledgments"));
  QWidget* window = controller->window();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Acknowledgments"));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

  auto* view = window->findChild<RTFView*>();
  ASSERT_NE(view, nullptr);
  // The view puts an empty document in place of the missing one, so attributedString can be used
  // without a null check here.
  EXPECT_TRUE(view->attributedString()->isEmpty());
  // The text browser shows the very document the view holds, not a copy.
  EXPECT_EQ(view->textView()->document(), view->attributedString());
  controller->showWindow();
  // The sizes are checked after showing, because a widget's layout is settled only then.
  EXPECT_GE(view->textView()->width(), 600);
  EXPECT_GE(view->textView()->height(), 300);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
}

TEST(DocumentWindows, TheButtonsShowTheSameWindowEachTime) {
  ColophixModel* model = makeModel();
  model->showAboutWindow();
  Colophix* root = rootView(model);
  struct Case {
    const char* button;
    WindowController* controller;
    const char* title;
  };
  // The controllers belong to this one about window, so the pointers are taken from its root view
  // while it is open.
  const Case cases[] = {
      {"licenseButton", root->licenseWC(), "License Agreement"},
      {"acknowledgmentsButton", root->acknoledgmentsWC(), "Acknowledgments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    QWidget* window = c.controller->window();
    // Window and document are remembered as pointers, so the checks after the second click compare
    // identity and not just equal content.
    QTextDocument* document = window->findChild<RTFView*>()->attributedString();
    EXPECT_FALSE(window->isVisible());  // made with the about window, shown only on request
    EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.title));

    auto* button = root->findChild<QPushButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(window->isVisible());
    // Closing must only hide the window: the same pointer is used again right after it.
    window->close();
    button->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(c.controller->window(), window);
    EXPECT_EQ(window->findChild<RTFView*>()->attributedString(), document);  // not read again
  }
  EXPECT_FALSE(root->findChild<RTFView*>());  // the documents are not inside the about window
  // This comes last, since closing releases the model, and neither the root nor the controllers
  // are used afterwards.
  model->aboutBoxWindowController()->window()->close();
  runDeferredDeletes();
}

}  // namespace
}  // namespace colophix
