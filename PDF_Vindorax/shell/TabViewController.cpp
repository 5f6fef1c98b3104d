#include "shell/TabViewController.h"

namespace shell {

int TabViewController::indexOfTabViewItem(const QString& identifier) const {
  for (int i = 0; i < count(); ++i)
    if (widget(i)->objectName() == identifier) return i;
  return -1;
}

}  // namespace shell
