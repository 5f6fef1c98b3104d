// What an action answers: a code, its result files and, beyond the definition, which inputs
// failed, so that a failure answer still tells what was made.
#pragma once

#include "intents/IntentFile.h"
#include "intents/IntentResponseCode.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace intents {

// One input the action could not handle, and why.
struct FailedFile {
  QString path;  // empty for a file without a URL
  QString error;
  bool operator==(const FailedFile& other) const = default;
};

class IntentResponse {
 public:
  // Code 0 and no files.
  IntentResponse() = default;
  // init(code:userActivity:) with no user activity (this system never passes one).
  explicit IntentResponse(IntentResponseCode code) { setCode(code); }

  IntentResponseCode code() const { return static_cast<IntentResponseCode>(m_code); }
  void setCode(IntentResponseCode code) { m_code = rawValue(code); }

  const std::optional<QList<IntentFile>>& files() const { return m_files; }
  void setFiles(QList<IntentFile> files) { m_files = std::move(files); }

  const QList<FailedFile>& failedFiles() const { return m_failedFiles; }
  void setFailedFiles(QList<FailedFile> failed) { m_failedFiles = std::move(failed); }
  // Why a failure answer has neither results nor failed files ("No image was found …").
  QString message() const { return m_message; }
  void setMessage(const QString& message) { m_message = message; }

  // {"code": 4, "codeName": "success", "files": [{"path", "url", "filename", "typeIdentifier"}],
  // "failedFiles": [{"path", "error"}], "message": …}; absent parts are left out.
  QJsonObject toJson() const;

 protected:
  // success(files:) of each response class.
  template <class Response>
  static Response successResponse(QList<IntentFile> files) {
    Response response;
    response.setCode(IntentResponseCode::success);
    response.setFiles(std::move(files));
    return response;
  }

 private:
  qint64 m_code = 0;  // kept as the signed 64-bit integer the definition stores
  std::optional<QList<IntentFile>> m_files;
  QList<FailedFile> m_failedFiles;
  QString m_message;
};

}  // namespace intents
