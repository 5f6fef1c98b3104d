// Opening the about window's web links.
#include "Links.h"

#include "ColophixBundle.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QWidget>

namespace colophix {

// Hands the address to the desktop and shows a modal warning if that fails, leaving any user name
// and password out of the displayed address.
void openLink(QWidget* parent, const QUrl& url) {
  if (QDesktopServices::openUrl(url)) return;
  QMessageBox::warning(
      parent ? parent->window() : nullptr, QString(),
      bundle::text("The address %1 could not be opened.").arg(url.toDisplayString(QUrl::RemoveUserInfo)));
}

}  // namespace colophix
