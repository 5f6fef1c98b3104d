// A small tmpfs of a test's own, for full disks and for a second file system. Mounting needs the
// right to mount (root, as CI runs); where that is missing, tests skip with reason().
#pragma once

#include <QString>

namespace testsupport {

class SmallTmpfs {
 public:
  // Mounts a tmpfs of sizeBytes on a new folder under parent.
  SmallTmpfs(const QString& parent, qint64 sizeBytes);
  // Unmounts it (lazily, should a file still be open) and removes the folder.
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return m_mounted; }
  QString reason() const { return m_reason; }  // why it is not mounted
  QString path() const { return m_path; }

  // Fills the file system with one file until only about freeBytes are left; false on failure.
  bool fillLeaving(qint64 freeBytes) const;
  qint64 freeBytes() const;

 private:
  QString m_path;
  QString m_reason;
  bool m_mounted = false;
};

}  // namespace testsupport
