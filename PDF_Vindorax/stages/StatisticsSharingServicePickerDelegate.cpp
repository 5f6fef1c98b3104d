/*
 * Fills a menu whose entries each hold their own copy of the text. The two web entries and the
 * e-mail entry build a URL from it and hand it to open, which goes through the shared application
 * delegate's prompter; the copy entry writes straight to the clipboard.
 */
#include "stages/StatisticsSharingServicePickerDelegate.h"

#include "shell/AppDelegate.h"

#include <model/application/SharingLinks.h>

#include <platform/Log.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

namespace stages {

namespace {

// The checks run left to right, so a null delegate is not dereferenced. An invalid URL, an absent
// delegate and a refused opening all end in the same warning.
void open(const QUrl& url) {
  shell::AppDelegate* delegate = shell::AppDelegate::shared();
  if (!url.isValid() || !delegate || !delegate->prompter().openUrl(url))
    platform::log(QStringLiteral("WARNING: #shr7Opn - The share page could not be opened."));
}

}  // namespace

QMenu* StatisticsSharingServicePickerDelegate::makeMenu(const QString& text, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("sharingServicePicker"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QIcon web = QIcon::fromTheme(QStringLiteral("internet-web-browser"));
  // The text is captured by value because the entry fires after makeMenu has returned.
  menu->addAction(web, QStringLiteral("Twitter"), this, [text] { open(model::tweetUrl(text)); })
      ->setObjectName(QStringLiteral("shareTwitter"));
  menu->addAction(web, QStringLiteral("Facebook"), this, [text] { open(model::facebookShareUrl(text)); })
      ->setObjectName(QStringLiteral("shareFacebook"));
  menu->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), tr("Copy Text"), this,
                  [text] { QGuiApplication::clipboard()->setText(text); })
      ->setObjectName(QStringLiteral("shareCopy"));
  menu->addAction(QIcon::fromTheme(QStringLiteral("mail-send")), tr("Send by E-Mail…"), this,
                  [text] { open(model::mailUrl(text)); })
      ->setObjectName(QStringLiteral("shareMail"));
  return menu;
}

}  // namespace stages
