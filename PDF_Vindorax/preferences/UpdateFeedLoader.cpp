/*
 * Loads the update feed with one GET at a time and hands the bytes, or a translated failure, to
 * the completion given to load(). A reply counts only while m_reply still points to it: abort()
 * and finish() clear that pointer first, so later signals from the same reply are ignored. Both
 * the progress and the finished handler end in finish(), which gives up the completion before
 * calling it, so it runs at most once.
 */
#include "preferences/UpdateFeedLoader.h"

#include <platform/MainQueue.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace preferences {

namespace {
constexpr int kMaximumRedirects = 5;
}  // namespace

UpdateFeedLoader::UpdateFeedLoader(QObject* parent) : QObject(parent) {}

UpdateFeedLoader::~UpdateFeedLoader() {
  abort();
}

void UpdateFeedLoader::setAdditionalTrustedCertificates(const QList<QSslCertificate>& certificates) {
  abort();
  m_trusted = certificates;
  delete m_network;
  m_network = nullptr;
}

// The order matters: QNetworkReply::abort() emits finished at once, and the handler ignores it
// only because m_reply is already null. The completion is dropped, not called.
void UpdateFeedLoader::abort() {
  m_completion = nullptr;
  if (QNetworkReply* reply = m_reply) {
    m_reply = nullptr;
    reply->abort();
    reply->deleteLater();
  }
}

// State is cleared before the completion runs, so isLoading() is already false there and the
// completion may start a new load().
void UpdateFeedLoader::finish(const platform::Result<QByteArray>& result) {
  Completion completion = std::move(m_completion);
  m_completion = nullptr;
  if (QNetworkReply* reply = m_reply) {
    m_reply = nullptr;
    reply->deleteLater();
  }
  if (completion) completion(result);
}

void UpdateFeedLoader::load(const QUrl& url, Completion completion) {
  abort();
  m_completion = std::move(completion);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    // Told later, as every other outcome.
    platform::MainQueue::async(
        [this] {
          finish(platform::Result<QByteArray>::failure(
              tr("The update feed's address must be an https:// address.")));
        },
        this);
    return;
  }
  if (!m_network) m_network = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaximumRedirects);
  // This limits the time without any transfer, not the whole download. m_reply is still set when
  // it expires, so the finished handler reports the failure.
  request.setTransferTimeout(timeoutMilliseconds);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("PDF Vindorax"));
  if (!m_trusted.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_trusted);
    request.setSslConfiguration(tls);
  }
  QNetworkReply* reply = m_network->get(request);
  m_reply = reply;
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
    // An unknown length arrives as total -1 and passes, which leaves the count of received bytes
    // to stop the download.
    if (reply != m_reply || (received <= maximumSize && total <= maximumSize)) return;
    finish(
        platform::Result<QByteArray>::failure(tr("The update feed is larger than an update feed can be.")));
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    if (reply != m_reply) return;
    if (reply->error() != QNetworkReply::NoError) {
      finish(platform::Result<QByteArray>::failure(
          tr("The update feed could not be loaded: %1").arg(reply->errorString())));
      return;
    }
    // A redirect the policy refused ends here without an error.
    if (reply->url().scheme() != QLatin1String("https")) {
      finish(platform::Result<QByteArray>::failure(
          tr("The update feed's address must be an https:// address.")));
      return;
    }
    // One byte beyond the limit is enough to tell: a feed of 1048576 bytes passes, while a longer
    // one yields 1048577 and fails.
    const QByteArray feed = reply->read(maximumSize + 1);
    if (feed.size() > maximumSize) {
      finish(
          platform::Result<QByteArray>::failure(tr("The update feed is larger than an update feed can be.")));
      return;
    }
    finish(platform::Result<QByteArray>::success(feed));
  });
}

}  // namespace preferences
