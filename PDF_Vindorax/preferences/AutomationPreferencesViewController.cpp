#include "preferences/AutomationPreferencesViewController.h"

#include "stages/PlaceholderPane.h"

#include <QVBoxLayout>

namespace preferences {

AutomationPreferencesViewController::AutomationPreferencesViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(identifier));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new stages::PlaceholderPane(QStringLiteral("automationPlaceholder"), tr("Automation"),
                                                tr("The file manager actions, the folder action and the "
                                                   "command-line link come with the automation pane."),
                                                this));
}

}  // namespace preferences
