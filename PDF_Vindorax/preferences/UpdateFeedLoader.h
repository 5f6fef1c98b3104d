// Fetches the update feed over HTTPS: the one network request of the application, made only when
// a feed address is set.
#pragma once

#include <platform/Result.h>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace preferences {

// Main thread. One load at a time: a new load aborts the one before (its completion does not run).
// Only https addresses are fetched, redirects never lead to a less safe address, the certificate
// is checked against the system's authorities, and a feed larger than maximumSize or slower than
// timeoutMilliseconds fails. What is fetched is only handed back, never stored or run.
class UpdateFeedLoader : public QObject {
  Q_OBJECT
 public:
  using Completion = std::function<void(const platform::Result<QByteArray>& feed)>;

  static constexpr qint64 maximumSize = 1024 * 1024;
  static constexpr int timeoutMilliseconds = 30000;

  explicit UpdateFeedLoader(QObject* parent = nullptr);
  ~UpdateFeedLoader() override;

  // Calls completion once, later, on the main thread (also for an address that is refused).
  void load(const QUrl& url, Completion completion);
  void abort();
  bool isLoading() const { return m_reply != nullptr; }

  // Tests: certificates trusted besides the system's (a local server's own). Connections and
  // sessions made under the trust before are not used again.
  void setAdditionalTrustedCertificates(const QList<QSslCertificate>& certificates);

 private:
  void finish(const platform::Result<QByteArray>& result);

  QNetworkAccessManager* m_network = nullptr;
  QPointer<QNetworkReply> m_reply;
  Completion m_completion;
  QList<QSslCertificate> m_trusted;
};

}  // namespace preferences
