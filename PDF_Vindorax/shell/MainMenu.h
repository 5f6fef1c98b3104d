// The main menu bar, built from the application's commands.
#pragma once

#include <QMenu>
#include <QPointer>

class QMenuBar;

namespace shell {

class AppActions;

class MainMenu {
 public:
  // Fills the bar with the File, Edit, View, Window and Help menus.
  MainMenu(QMenuBar* bar, AppActions* actions);

  QMenu* fileMenu() const { return m_file; }
  QMenu* sortMenu() const { return m_sort; }
  // The menu that holds the statistics item.
  QMenu* helpMenu() const { return m_help; }

 private:
  QPointer<QMenu> m_file;
  QPointer<QMenu> m_sort;
  QPointer<QMenu> m_help;
};

// Checks the items of the menu whose data is the key and unchecks the others.
void setStateOfItems(QMenu* menu, const QString& key);

}  // namespace shell
