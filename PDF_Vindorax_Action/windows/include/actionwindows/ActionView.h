// The view of --configure: the action's parameters on option pages chosen with a row of tab
// buttons, a button that restores the defaults, and Save or Cancel.
#pragma once

#include <QDialog>
#include <QVariantMap>

#include <functional>

class QButtonGroup;
class QStackedWidget;
class QPushButton;

namespace action {

class PDF_Vindorax_Action;

class ActionView : public QDialog {
  Q_OBJECT
 public:
  ActionView(action::PDF_Vindorax_Action& action, const QString& workflowPath, QWidget* parent = nullptr);

  // Saved: the action holds the edited parameters.
  void accept() override;
  // Shows page index (what a click on its tab button does).
  void selectTabView(int index);
  int selectedTab() const;

 private:
  QWidget* makePage(const std::function<void(class PageBuilder&)>& fill);
  void showParameters();  // every control shows the edited parameters again

  action::PDF_Vindorax_Action& m_action;
  QVariantMap m_edited;
  QButtonGroup* m_tabButtons;
  QStackedWidget* m_pages;
  QPushButton* m_resetButton;
  QList<std::function<void()>> m_refreshers;
};

}  // namespace action
