// The link ~/.local/bin/pdvx to the command-line tool: made, renewed and removed without any
// privilege, never over a file or a link that is not ours.
#pragma once

#include <QString>

namespace automation {

class CommandLineToolLink {
 public:
  enum class State {
    Absent,         // nothing there (the folder may be missing too)
    Current,        // our link, to this tool
    OursElsewhere,  // our link to another copy of the tool (an older build or place)
    OursDangling,   // our link, to a tool that is gone
    ForeignLink,    // a link to something else
    File,           // a file or folder, not a link
  };

  struct Outcome {
    bool ok = false;
    QString message;           // what was done, or why not, for the pane
    bool folderOnPath = true;  // false: the shell will not find the link until PATH holds its folder
  };

  // tool: our pdvx; link: where the link goes (AppPaths::commandLineLink() by default);
  // pathVariable: the PATH to check ($PATH by default).
  explicit CommandLineToolLink(QString tool, QString link = QString(), QString pathVariable = QString());

  QString linkPath() const { return m_link; }
  State state() const;

  // Absent: a new link (the folder made when missing). Ours elsewhere or dangling: a new link made
  // beside it and renamed over it. Current: nothing to do. A file or a foreign link: refused.
  Outcome install() const;
  // Removes our link (current, elsewhere or dangling); anything else stays.
  Outcome remove() const;

  // Whether folder is one of the entries of pathVariable (compared as cleaned and resolved paths).
  static bool isOnPath(const QString& folder, const QString& pathVariable);

 private:
  Outcome withPathCheck(Outcome outcome) const;

  QString m_tool;
  QString m_link;
  QString m_path;
};

}  // namespace automation
