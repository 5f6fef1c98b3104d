// The content of a document window: one rich-text document in a scrolling text view.
#pragma once

#include <QWidget>

#include <memory>

class QTextBrowser;
class QTextDocument;

namespace colophix {

// Shows attributedString read-only in a vertically scrolling text view of at least 600 by 300
// pixels, with the style's margin around it; links open in the browser. Main thread only.
class RTFView : public QWidget {
  Q_OBJECT

 public:
  explicit RTFView(std::unique_ptr<QTextDocument> attributedString, QWidget* parent = nullptr);
  ~RTFView() override;

  QTextDocument* attributedString() const { return m_attributedString; }
  QTextBrowser* textView() const { return m_textView; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTextDocument* m_attributedString;  // owned by the text view
  QTextBrowser* m_textView;
};

}  // namespace colophix
