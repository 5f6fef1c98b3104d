// The documents an export reads: each working copy under a second name of its own in a private
// folder, named after its original. The second name keeps the content while the export runs,
// also when the file leaves the list meanwhile, and the image files the optimiser library names
// after its input carry the original's name instead of the working copy's.
#pragma once

#include <QString>

namespace model {

// Made on the main thread, then handed to the export's worker; the last owner removes the folder.
class ExportInputs {
 public:
  ExportInputs();
  ~ExportInputs();
  ExportInputs(const ExportInputs&) = delete;
  ExportInputs& operator=(const ExportInputs&) = delete;

  // A name for workingCopy that ends in title + ".pdf": a hard link where the file system allows
  // one, else a symbolic link. Empty when none can be made.
  QString add(const QString& workingCopy, const QString& title);

 private:
  QString m_folder;
  int m_count = 0;
};

}  // namespace model
