// The content of a document window: one rich-text document in a scrolling text view.
#include "colophix/RTFView.h"

#include "ColophixBundle.h"

#include <QPainter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace colophix {

namespace {

// Shows one document in a scrolling text browser and paints the margins around it in the about
// window's blended colour. The constructor takes the document over and makes the browser its
// parent, so the document is freed along with the view.
constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 300;

}  // namespace

// attributedString must not be null, because it is given a parent without a check;
// makeRTFWindowController passes an empty document in place of a missing one.
RTFView::RTFView(std::unique_ptr<QTextDocument> attributedString, QWidget* parent)
    : QWidget(parent), m_attributedString(attributedString.release()), m_textView(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("rtfView"));
  m_textView->setObjectName(QStringLiteral("documentText"));
  m_textView->setMinimumSize(kMinimumWidth, kMinimumHeight);
  m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Web links open in the user's browser instead of replacing the document shown here.
  m_textView->setOpenExternalLinks(true);
  m_attributedString->setParent(m_textView);  // the text view does not own a document it is given
  m_textView->setDocument(m_attributedString);

  auto* layout = new QVBoxLayout(this);
  const QStyle* style = this->style();
  layout->setContentsMargins(
      style->pixelMetric(QStyle::PM_LayoutLeftMargin), style->pixelMetric(QStyle::PM_LayoutTopMargin),
      style->pixelMetric(QStyle::PM_LayoutRightMargin), style->pixelMetric(QStyle::PM_LayoutBottomMargin));
  layout->addWidget(m_textView);
}

RTFView::~RTFView() = default;

void RTFView::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), bundle::aboutWindowBackgroundColor(palette()));
}

}  // namespace colophix
