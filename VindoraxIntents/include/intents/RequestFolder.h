// The private folder of one request's results, and a folder of its own inside it for each input,
// so that inputs with one name, or two requests at once, never meet on one path.
#pragma once

#include <QMutex>
#include <QString>

namespace intents {

class RequestFolder {
 public:
  // Nothing is made until the first input folder is asked for.
  explicit RequestFolder(QString root) : m_root(std::move(root)) {}

  // Makes (on first use) the request's folder, a new UUID under the root with mode 0700, and in
  // it a new folder named by another UUID; returns its path, or empty with error set. Any thread.
  QString makeInputFolder(QString* error);

  // The request's folder; empty until an input folder was made.
  QString path() const;

 private:
  QString m_root;
  mutable QMutex m_mutex;
  QString m_path;
};

}  // namespace intents
