// The metadata inspector's view: a scrolling list of the selected files' facts under a header, a
// "Reading metadata" line while reads are in progress, and the "Extra Tools" buttons. It shows
// whatever the shared model holds and redraws on each of its changes; it keeps no state of its own.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace model {
class InspectorProperties;
}

namespace widgets {
class ProgressSpinner;
}

namespace inspector {

class InformationView;

class InformationInspectorView : public QWidget {
  Q_OBJECT
 public:
  explicit InformationInspectorView(model::InspectorProperties* inspectorProperties,
                                    QWidget* parent = nullptr);

  // The parts the tests and the screenshots look at.
  QLabel* header() const { return m_header; }
  QList<InformationView*> rows() const { return m_rows; }
  QWidget* readingLine() const { return m_readingLine; }
  QList<QToolButton*> toolButtons() const { return m_toolButtons; }

  // Wide enough for a label and a short value side by side when the inspector opens.
  QSize sizeHint() const override;

 private Q_SLOTS:
  void showModel();

 private:
  QPointer<model::InspectorProperties> m_properties;
  QWidget* m_metadata;
  QLabel* m_header;
  QList<InformationView*> m_rows;
  QWidget* m_readingLine;
  widgets::ProgressSpinner* m_readingSpinner;
  QList<QToolButton*> m_toolButtons;
};

}  // namespace inspector
