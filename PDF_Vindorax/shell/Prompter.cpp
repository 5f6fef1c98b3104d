#include "shell/Prompter.h"

#include "shell/SavePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace shell {

void Prompter::savePanelWithTags(QWidget* parent, const SavePanelSpec& spec,
                                 std::function<void(const QUrl&, const QStringList&)> chosen) {
  savePanel(parent, spec, [chosen](const QUrl& url) { chosen(url, {}); });
}

void DesktopPrompter::alert(QWidget* parent, const AlertSpec& spec, std::function<void(int, bool)> answer) {
  auto* box = new QMessageBox(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(spec.style == AlertSpec::Style::informational ? QMessageBox::Information
               : spec.style == AlertSpec::Style::warning     ? QMessageBox::Warning
                                                             : QMessageBox::Critical);
  box->setText(spec.message);
  box->setInformativeText(spec.informativeText);
  const QStringList titles = spec.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : spec.buttons;
  QList<QAbstractButton*> buttons;
  for (qsizetype i = 0; i < titles.size(); ++i)
    buttons << box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
  box->setDefaultButton(qobject_cast<QPushButton*>(buttons.value(
      spec.defaultButton >= 0 && spec.defaultButton < buttons.size() ? spec.defaultButton : 0)));
  if (titles.size() > 1) box->setEscapeButton(buttons.last());
  if (!spec.suppressionTitle.isEmpty()) box->setCheckBox(new QCheckBox(spec.suppressionTitle, box));
  QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer] {
    const int index = int(buttons.indexOf(box->clickedButton()));
    answer(index < 0 ? int(buttons.size()) - 1 : index, box->checkBox() && box->checkBox()->isChecked());
  });
  box->open();
}

void DesktopPrompter::openPanel(QWidget* parent, const OpenPanelSpec& spec,
                                std::function<void(const QList<QUrl>&)> chosen) {
  auto* dialog = new QFileDialog(parent, spec.title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (!spec.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, spec.prompt);
  if (spec.chooseFolders && spec.nameFilters.isEmpty()) {
    dialog->setFileMode(QFileDialog::Directory);
  } else {
    dialog->setFileMode(spec.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilters(spec.nameFilters);
  }
  if (const QString folder = panelStartFolder(spec.directory); !folder.isEmpty())
    dialog->setDirectory(folder);
  if (spec.accessory) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    addBelowFileDialog(dialog, nullptr, spec.accessory(dialog));
  }
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
    chosen(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
  });
  dialog->open();
}

void DesktopPrompter::savePanel(QWidget* parent, const SavePanelSpec& spec,
                                std::function<void(const QUrl&)> chosen) {
  savePanelWithTags(parent, spec, [chosen](const QUrl& url, const QStringList&) { chosen(url); });
}

void DesktopPrompter::savePanelWithTags(QWidget* parent, const SavePanelSpec& spec,
                                        std::function<void(const QUrl&, const QStringList&)> chosen) {
  auto* dialog = new SavePanel(parent, spec);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
    const QList<QUrl> urls = dialog->selectedUrls();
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
  return QDesktopServices::openUrl(url);
}

}  // namespace shell
