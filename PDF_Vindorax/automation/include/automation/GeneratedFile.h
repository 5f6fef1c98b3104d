// A file the automation pane writes for another program (a desktop entry, a script): written
// atomically, signed with a checksum line, so that a later install or removal can tell its own
// untouched file from one the user edited or one that is not ours at all.
#pragma once

#include <platform/Result.h>

#include <QFileDevice>
#include <QString>

namespace automation {

enum class Overwrite {
  OnlyOurs,   // leave an edited or foreign file alone (the caller asks the user first)
  Confirmed,  // the user agreed to replace or remove it
};

class GeneratedFile {
 public:
  enum class State {
    Absent,
    Ours,     // written by us and unchanged since
    Edited,   // written by us, changed since
    Foreign,  // not written by us
  };

  explicit GeneratedFile(QString path) : m_path(std::move(path)) {}

  QString path() const { return m_path; }
  State state() const;
  // The text as written now (the checksum line included); empty when absent.
  QString text() const;

  // Writes body (text lines, each ending in a line break) and the checksum line, with the given
  // permissions, through a temporary file renamed into place; the folder is made when missing.
  // An edited or foreign file is replaced only when confirmed; unchanged content is not rewritten.
  platform::Result<> write(const QString& body, QFileDevice::Permissions permissions, Overwrite overwrite);
  // Removes the file: ours always, an edited or foreign one only when confirmed.
  platform::Result<> remove(Overwrite overwrite);

  // The checksum line that ends every file we write.
  static QString signedText(const QString& body);

 private:
  QString m_path;
};

}  // namespace automation
