/*
 * Shows alerts and file panels without blocking: each call makes a dialog on the heap, connects
 * its finished signal to the caller's callback and returns after open(). The dialogs delete
 * themselves on close, so the handlers read the answer while the dialog still exists. Callbacks
 * are copied into the handlers and run later, so whatever they capture must live until the user
 * answers.
 */
#include "shell/Prompter.h"

#include "shell/SavePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace shell {

// Fallback for prompters without a tag field: it goes through savePanel and reports an empty tag
// list, whatever request.tags holds.
void Prompter::savePanelWithTags(QWidget* parent, const SavePanelRequest& request,
                                 std::function<void(const QUrl&, const QStringList&)> chosen) {
  savePanel(parent, request, [chosen](const QUrl& url) { chosen(url, {}); });
}

void DesktopPrompter::alert(QWidget* parent, const AlertRequest& request,
                            std::function<void(int, bool)> answer) {
  auto* box = new QMessageBox(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(request.style == AlertRequest::Style::informational ? QMessageBox::Information
               : request.style == AlertRequest::Style::warning     ? QMessageBox::Warning
                                                                   : QMessageBox::Critical);
  box->setText(request.message);
  box->setInformativeText(request.informativeText);
  const QStringList titles = request.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : request.buttons;
  QList<QAbstractButton*> buttons;
  // The list keeps the request's order, however the platform arranges the buttons by role, so the
  // index handed to answer matches request.buttons.
  for (qsizetype i = 0; i < titles.size(); ++i)
    buttons << box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
  // An index outside the list falls back to the first button: with two buttons, 5 and -1 both give
  // 0.
  box->setDefaultButton(qobject_cast<QPushButton*>(buttons.value(
      request.defaultButton >= 0 && request.defaultButton < buttons.size() ? request.defaultButton : 0)));
  // A lone button needs no call, since QMessageBox takes it for Escape by itself.
  if (titles.size() > 1) box->setEscapeButton(buttons.last());
  if (!request.suppressionTitle.isEmpty()) box->setCheckBox(new QCheckBox(request.suppressionTitle, box));
  QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer] {
    const int index = int(buttons.indexOf(box->clickedButton()));
    // When the clicked button is not in the list, indexOf gives -1 and the last button counts as
    // the answer: index 2 of three.
    answer(index < 0 ? int(buttons.size()) - 1 : index, box->checkBox() && box->checkBox()->isChecked());
  });
  box->open();
}

void DesktopPrompter::openPanel(QWidget* parent, const OpenPanelRequest& request,
                                std::function<void(const QList<QUrl>&)> chosen) {
  auto* dialog = new QFileDialog(parent, request.title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
  if (request.chooseFolders && request.nameFilters.isEmpty()) {
    dialog->setFileMode(QFileDialog::Directory);
  } else {
    dialog->setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilters(request.nameFilters);
  }
  if (const QString folder = panelStartFolder(request.directory); !folder.isEmpty())
    dialog->setDirectory(folder);
  // The accessory needs the grid layout of Qt's own dialog, so the native one is switched off
  // before addBelowFileDialog runs.
  if (request.accessory) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    addBelowFileDialog(dialog, nullptr, request.accessory(dialog));
  }
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
    chosen(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
  });
  dialog->open();
}

void DesktopPrompter::savePanel(QWidget* parent, const SavePanelRequest& request,
                                std::function<void(const QUrl&)> chosen) {
  // Relies on savePanelWithTags being overridden in this class: the base version calls savePanel,
  // and the two would recurse without end.
  savePanelWithTags(parent, request, [chosen](const QUrl& url, const QStringList&) { chosen(url); });
}

void DesktopPrompter::savePanelWithTags(QWidget* parent, const SavePanelRequest& request,
                                        std::function<void(const QUrl&, const QStringList&)> chosen) {
  auto* dialog = new SavePanel(parent, request);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
    const QList<QUrl> urls = dialog->selectedUrls();
    // An accepted dialog without a selection is reported like a cancelled one, so chosen runs
    // either way.
    if (result == QDialog::Accepted && !urls.isEmpty())
      chosen(urls.first(), dialog->tags());
    else
      chosen(QUrl(), {});
  });
  dialog->open();
}

void DesktopPrompter::beep() {
  QApplication::beep();
}

bool DesktopPrompter::openUrl(const QUrl& url) {
  // True means that the desktop was asked to open the URL, not that an application has shown it.
  return QDesktopServices::openUrl(url);
}

}  // namespace shell
