/*
 * Builds a fixed pane with a bold title above a wrapped text in the placeholder colour, both held
 * in the vertical middle by equal stretches above and below.
 */
#include "stages/PlaceholderPane.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stages {

PlaceholderPane::PlaceholderPane(const QString& objectName, const QString& title, const QString& text,
                                 QWidget* parent)
    : QWidget(parent) {
  setObjectName(objectName);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* heading = new QLabel(title, this);
  // A changed copy has to be set again, since font() does not give access to the label's own font.
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  heading->setAlignment(Qt::AlignCenter);
  auto* body = new QLabel(text, this);
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  body->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(heading);
  layout->addWidget(body);
  layout->addStretch(1);
}

}  // namespace stages
