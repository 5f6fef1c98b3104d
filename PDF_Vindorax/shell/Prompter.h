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

struct AlertSpec {
  enum class Style { informational, warning, critical };
  Style style = Style::warning;
  QString message;
  QString informativeText;
  QStringList buttons;       // first is the default; empty: "OK"
  QString suppressionTitle;  // a "do not show again" check box when not empty
};

struct OpenPanelSpec {
  QString title;
  QString prompt;
  QStringList nameFilters;  // e.g. "PDF files (*.pdf *.PDF)"
  bool chooseFolders = false;
  bool multipleSelection = true;
};

struct SavePanelSpec {
  QString title;
  QString message;
  QString proposedName;
  QString nameFilter;
  QString defaultSuffix;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows the alert over parent (no parent: on its own) without blocking the main thread; answer
  // gets the index of the chosen button and whether the suppression box was ticked.
  virtual void alert(QWidget* parent, const AlertSpec& spec,
                     std::function<void(int button, bool suppress)> answer) = 0;
  // Files (and with chooseFolders also folders) to open; chosen gets none when cancelled.
  virtual void openPanel(QWidget* parent, const OpenPanelSpec& spec,
                         std::function<void(const QList<QUrl>& chosen)> chosen) = 0;
  // Where to save; chosen gets an empty URL when cancelled.
  virtual void savePanel(QWidget* parent, const SavePanelSpec& spec,
                         std::function<void(const QUrl& chosen)> chosen) = 0;
  virtual void beep() = 0;
  // Opens a web page or a file with the desktop's default application.
  virtual bool openUrl(const QUrl& url) = 0;
};

// The desktop's dialogs (window-modal where there is a parent) and QDesktopServices.
class DesktopPrompter : public Prompter {
 public:
  void alert(QWidget* parent, const AlertSpec& spec,
             std::function<void(int button, bool suppress)> answer) override;
  void openPanel(QWidget* parent, const OpenPanelSpec& spec,
                 std::function<void(const QList<QUrl>& chosen)> chosen) override;
  void savePanel(QWidget* parent, const SavePanelSpec& spec,
                 std::function<void(const QUrl& chosen)> chosen) override;
  void beep() override;
  bool openUrl(const QUrl& url) override;
};

}  // namespace shell
