// One row of the metadata inspector: a label and its value, shown only while there is a value.
#pragma once

#include <QFont>
#include <QWidget>

class QLabel;

namespace inspector {

class InformationView : public QWidget {
  Q_OBJECT
 public:
  // title is the row's label (already translated).
  explicit InformationView(const QString& title, QWidget* parent = nullptr);

  QString title() const;
  QString value() const { return m_value; }
  // The no-value marker "-" hides the row; any other text, an empty one too, shows it verbatim.
  void setValue(const QString& value);

  // The inspector's text: a point smaller than the window's, as a callout is.
  static QFont calloutFont(const QFont& base);

 private:
  QLabel* m_title;
  QLabel* m_valueLabel;
  QString m_value;
};

}  // namespace inspector
