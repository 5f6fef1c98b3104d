// The questions, alerts and file panels the application shows. The windows use the desktop's
// dialogs; tests put in a scripted prompter that answers at once.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace shell {

struct AlertRequest {
  enum class Style { informational, warning, critical };
  Style style = Style::warning;
  QString message;
  QString informativeText;
  QStringList buttons;       // empty: "OK"; the last one is also the answer to Escape
  QString suppressionTitle;  // a "do not show again" check box when not empty
  int defaultButton = 0;     // the button Enter presses (not a destructive one)
};

// A view a panel shows below its own controls (the after-save choice), made with the panel as
// parent when the panel is made.
using AccessoryFactory = std::function<QWidget*(QWidget* parent)>;

struct OpenPanelRequest {
  QString title;
  QString prompt;
  QStringList nameFilters;  // e.g. "PDF files (*.pdf *.PDF)"
  bool chooseFolders = false;
  bool multipleSelection = true;
  QUrl directory;  // where the panel starts (a file: its folder); empty: where the last panel was
  AccessoryFactory accessory;
};

struct SavePanelRequest {
  QString title;
  QString message;
  QString proposedName;
  QString nameFilter;     // with a suffix (e.g. "*.pdf"), a name typed with another one gets it
  QString defaultSuffix;  // e.g. "pdf", added to a name typed without one
  QUrl directory;         // where the panel starts (a file: its folder); empty: where the last panel was
  QString prompt;         // the accept button's title; empty: "Save"
  bool showsTagField = false;
  QStringList tags;  // the tag field's first value
  AccessoryFactory accessory;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows the alert over parent (no parent: on its own) without blocking the main thread; answer
  // gets the index of the chosen button and whether the suppression box was ticked.
  virtual void alert(QWidget* parent, const AlertRequest& request,
                     std::function<void(int button, bool suppress)> answer) = 0;
  // Files (and with chooseFolders also folders) to open; chosen gets none when cancelled.
  virtual void openPanel(QWidget* parent, const OpenPanelRequest& request,
                         std::function<void(const QList<QUrl>& chosen)> chosen) = 0;
  // Where to save; chosen gets an empty URL when cancelled.
  virtual void savePanel(QWidget* parent, const SavePanelRequest& request,
                         std::function<void(const QUrl& chosen)> chosen) = 0;
  // The same, with the tags of the panel's tag field (request.showsTagField).
  virtual void savePanelWithTags(QWidget* parent, const SavePanelRequest& request,
                                 std::function<void(const QUrl& chosen, const QStringList& tags)> chosen);
  virtual void beep() = 0;
  // Opens a web page or a file with the desktop's default application.
  virtual bool openUrl(const QUrl& url) = 0;
};

// The desktop's dialogs (window-modal where there is a parent) and QDesktopServices.
class DesktopPrompter : public Prompter {
 public:
  void alert(QWidget* parent, const AlertRequest& request,
             std::function<void(int button, bool suppress)> answer) override;
  void openPanel(QWidget* parent, const OpenPanelRequest& request,
                 std::function<void(const QList<QUrl>& chosen)> chosen) override;
  void savePanel(QWidget* parent, const SavePanelRequest& request,
                 std::function<void(const QUrl& chosen)> chosen) override;
  void savePanelWithTags(QWidget* parent, const SavePanelRequest& request,
                         std::function<void(const QUrl& chosen, const QStringList& tags)> chosen) override;
  void beep() override;
  bool openUrl(const QUrl& url) override;
};

}  // namespace shell
