// The updater and its pane against a feed that the test serves over HTTPS on 127.0.0.1 with a
// certificate of its own: a newer version offered and its page opened, betas only when asked
// for, failures that leave the button usable, addresses that are refused, the background check
// after launch, and the pane's mail and release-notes addresses.
#include "UiTestSupport.h"

#include "preferences/AppSettingsWindowController.h"
#include "preferences/PDVXPreferencesTabViewController.h"
#include "preferences/StandardUpdaterController.h"
#include "preferences/UpdatesPreferencesViewController.h"

#include <model/settings/Settings.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

namespace {

using preferences::StandardUpdaterController;
using preferences::UpdatesPreferencesViewController;
using uitest::AppHarness;

// A certificate for 127.0.0.1 and its key, made once with openssl.
struct LocalIdentity {
  QSslCertificate certificate;
  QSslKey key;
  // Empty when the certificate and key are usable, otherwise the reason, which SetUp prints as it
  // skips the test.
  QString problem;
};

// The static local runs openssl at most once per process, and later calls get the same identity or
// the same problem. Server and client therefore agree on one certificate throughout.
const LocalIdentity& localIdentity() {
  static const LocalIdentity identity = [] {
    LocalIdentity made;
    static QTemporaryDir folder;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
      made.problem = QStringLiteral("openssl is not installed");
      return made;
    }
    QProcess process;
    // The key is written without a passphrase so that it can be loaded unattended. The address
    // stands in subjectAltName as an IP entry because a TLS client compares the address it
    // connected to with the names in the certificate.
    process.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                            QStringLiteral("-keyout"), folder.filePath(QStringLiteral("key.pem")),
                            QStringLiteral("-out"), folder.filePath(QStringLiteral("cert.pem"))});
    // A run longer than 30 seconds counts as a failure, like a non-zero exit code.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
      made.problem = QString::fromUtf8(process.readAllStandardError());
      return made;
    }
    QFile cert(folder.filePath(QStringLiteral("cert.pem"))), key(folder.filePath(QStringLiteral("key.pem")));
    if (cert.open(QIODevice::ReadOnly)) made.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    if (key.open(QIODevice::ReadOnly)) made.key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    // Catches the case where openssl reports success but a file cannot be opened or parsed, which
    // leaves a null certificate or key.
    if (made.certificate.isNull() || made.key.isNull())
      made.problem = QStringLiteral("no certificate was made");
    return made;
  }();
  return identity;
}

// Answers every request with one response over TLS on 127.0.0.1.
class LocalFeedServer : public QObject {
 public:
  // The TLS configuration is set before listening starts. Port 0 lets the system pick a free port,
  // so parallel runs do not collide and url() has to ask for the number.
  LocalFeedServer() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(localIdentity().certificate);
    tls.setPrivateKey(localIdentity().key);
    m_server.setSslConfiguration(tls);
    // Counted when the handshake starts, so a client that rejects the certificate still raises
    // this number while requests stays the same.
    connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++connections; });
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (m_server.hasPendingConnections()) serve(m_server.nextPendingConnection());
    });
    // An expectation rather than an assertion, because the assertion macros return from the
    // function and cannot be used in a constructor.
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
  }
  // Only the scheme in the text changes; with "http" the address still points to this server's
  // port, so an attempt to use it would arrive here.
  QUrl url(const char* scheme = "https") const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/pdf-vindorax/feed.xml")
                    .arg(QLatin1String(scheme))
                    .arg(m_server.serverPort()));
  }
  // Replaces the answer for all later requests until the next call, so it has to come before the
  // check it is meant for. The length is counted in bytes of the body, and any status but 200 gets
  // the reason "Error".
  void respond(int status, const QByteArray& body) {
    response = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
               "\r\nContent-Type: application/rss+xml\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
  }

  QByteArray response;
  int connections = 0;
  int requests = 0;

 private:
  void serve(QTcpSocket* socket) {
    // The buffer is shared with the handler and lives as long as the connection does, because a
    // request may arrive in several pieces.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
      *received += socket->readAll();
      // A blank line ends the request's header. Until it has arrived nothing is counted or
      // answered.
      if (!received->contains("\r\n\r\n")) return;
      ++requests;
      socket->write(response);
      // Closing this way first sends what is still waiting to be written, so the response is not
      // cut off.
      socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  QSslServer m_server;
};

// Builds a feed with one item per pair of title and version. The version also ends the item's
// link, so "4.3" leads to a page ending in /4.3. Nothing is escaped, so the texts must be free of
// XML's special characters.
QByteArray feed(std::initializer_list<std::pair<const char*, const char*>> items) {
  QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>PDF Vindorax</title>";
  for (const auto& [title, version] : items)
    xml += QByteArray("<item><title>") + title + "</title><version>" + version +
           "</version><link>https://www.vindorax.org/pdf-vindorax/" + version + "</link></item>";
  return xml + "</channel></rss>";
}

class UpdatesTest : public ::testing::Test {
 protected:
  // Skipping returns before the harness and the server exist. The application version is set
  // before the harness is built, and it is the one the feeds are measured against: 4.3 is newer
  // than 4.2.0, 4.1 is older.
  void SetUp() override {
    if (!localIdentity().problem.isEmpty()) GTEST_SKIP() << localIdentity().problem.toStdString();
    QCoreApplication::setApplicationVersion(QStringLiteral("4.2.0"));
    harness = std::make_unique<AppHarness>();
    server = std::make_unique<LocalFeedServer>();
  }
  void TearDown() override {
    // The application goes first, so it never outlives the server it may still be talking to. Left
    // to the members' own order, the server would be destroyed first. After a skipped set-up both
    // pointers are null and the resets do nothing.
    harness.reset();
    server.reset();
  }
  StandardUpdaterController* updater() { return harness->app().standardUpdaterController(); }
  // Sets both things a successful check needs: the address, and trust in the server's own
  // certificate, without which the connection is refused.
  void useLocalFeed(const QUrl& url) {
    model::Settings().setUpdateFeedURL(url);
    updater()->loader()->setAdditionalTrustedCertificates({localIdentity().certificate});
  }
  UpdatesPreferencesViewController* openPane() {
    harness->app().showPreferences();
    harness->app().appSettingsWindowController()->selectTab(QStringLiteral("SoftwareUpdate"));
    return harness->app().appSettingsWindowController()->tabView()->updatesPane();
  }
  // Waits until the running check has ended and gives false if that takes more than 20 seconds.
  // Call it after a check was started, since an idle updater satisfies it at once.
  bool checked() {
    return harness->settle([this] { return !updater()->isChecking(); }, std::chrono::seconds(20));
  }
  // The prompter keeps its alerts in order and does not forget them between checks, so a test with
  // several checks looks at the last one or clears the list.
  QStringList alertMessages() const {
    QStringList messages;
    for (const shell::AlertRequest& alert : harness->prompter().alerts) messages << alert.message;
    return messages;
  }

  std::unique_ptr<AppHarness> harness;
  std::unique_ptr<LocalFeedServer> server;
};

TEST_F(UpdatesTest, WithoutAFeedNothingIsFetchedAndThePaneSaysSo) {
  harness->launch();
  UpdatesPreferencesViewController* pane = openPane();
  EXPECT_TRUE(pane->packagesNotice()->isVisible());
  EXPECT_FALSE(pane->checkForUpdateButton()->isEnabled());
  // Thirty seconds pass the moment at which the background check would run. The only alert must
  // come from the manual check that follows, and the server must see no connection at all.
  harness->clock().advance(30);
  updater()->checkForUpdates();
  EXPECT_EQ(alertMessages(),
            QStringList{QStringLiteral("Updates of PDF Vindorax come with your system's packages.")});
  EXPECT_EQ(server->connections, 0);
}

TEST_F(UpdatesTest, ANewerVersionIsOfferedAndItsPageOpened) {
  harness->launch();
  useLocalFeed(server->url());
  // Of the three, the 4.9 beta is passed over because betas were not asked for and 4.1 is older
  // than 4.2.0, which leaves 4.3 although it is not first in the feed.
  server->respond(
      200, feed({{"Version 4.9 BETA 1", "4.9 Beta 1"}, {"Version 4.3", "4.3"}, {"Version 4.1", "4.1"}}));
  UpdatesPreferencesViewController* pane = openPane();
  EXPECT_FALSE(pane->packagesNotice()->isVisible());
  ASSERT_TRUE(pane->checkForUpdateButton()->isEnabled());
  pane->checkForUpdateButton()->click();
  // The check goes on in the event loop, so its busy state can be seen right after the click,
  // before checked() lets events run.
  EXPECT_FALSE(pane->checkForUpdateButton()->isVisible());
  EXPECT_TRUE(pane->progressIndicator()->isVisible());
  ASSERT_TRUE(checked());
  EXPECT_EQ(server->requests, 1);
  EXPECT_TRUE(pane->checkForUpdateButton()->isVisible());
  EXPECT_FALSE(pane->progressIndicator()->isVisible());
  ASSERT_EQ(alertMessages(), QStringList{QStringLiteral("A new version of PDF Vindorax is available.")});
  EXPECT_TRUE(harness->prompter().alerts.first().informativeText.contains(QStringLiteral("4.3")));
  // The page opened is the link of the chosen item itself.
  EXPECT_EQ(harness->prompter().opened,
            QList<QUrl>{QUrl(QStringLiteral("https://www.vindorax.org/pdf-vindorax/4.3"))});
}

TEST_F(UpdatesTest, BetasOnlyForUsersWhoAskAndNothingOlderOrEqual) {
  harness->launch();
  useLocalFeed(server->url());
  // 4.2 counts as equal to the running 4.2.0, so a missing last part does not make a version
  // differ.
  server->respond(200, feed({{"Version 4.9 BETA 1", "4.9 Beta 1"}, {"Version 4.2", "4.2"}}));
  updater()->checkForUpdates();
  ASSERT_TRUE(checked());
  EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("PDF Vindorax is up to date.")});
  // A feed with nothing but a beta is no error: the user is told that the program is up to date.
  server->respond(200, feed({{"Version 4.9 BETA 1", "4.9 Beta 1"}}));
  updater()->checkForUpdates();
  ASSERT_TRUE(checked());
  EXPECT_EQ(alertMessages().last(), QStringLiteral("PDF Vindorax is up to date."));
  // The server still gives the same answer as before, so the changed setting alone turns the beta
  // into an offer.
  model::Settings().setDownloadBetaVersions(true);
  updater()->checkForUpdates();
  ASSERT_TRUE(checked());
  EXPECT_EQ(alertMessages().last(), QStringLiteral("A new version of PDF Vindorax is available."));
  EXPECT_EQ(updater()->offeredUpdate()->versionString, QStringLiteral("4.9 Beta 1"));
}

TEST_F(UpdatesTest, AFailedCheckIsToldAndLeavesTheButtonUsable) {
  harness->launch();
  UpdatesPreferencesViewController* pane = openPane();
  struct Case {
    const char* name;
    QUrl url;
    bool trusted;
    int status;
    QByteArray body;
    // A fragment that the alert's explanation must contain, which tells apart failures that share
    // the same message.
    const char* informative;
  };
  const Case cases[] = {
      {"server error", server->url(), true, 500, "broken", "could not be loaded"},
      {"not a feed", server->url(), true, 200, "<html><body>moved</body></html>", "no RSS document"},
      {"certificate nobody vouches for", server->url(), false, 200, feed({{"Version 9", "9"}}),
       "could not be loaded"},
      {"plain http", server->url("http"), true, 200, feed({{"Version 9", "9"}}), "https://"},
  };
  // Set anew in each pass, so after the loop it holds the count from before the last case. The
  // comparison at the end therefore speaks only for the plain http case, which has to stay last in
  // the table.
  int connectionsBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Settings().setUpdateFeedURL(c.url);
    // The list is replaced in every pass, with an empty one where needed, so that trust given for
    // one case does not carry over into the next.
    updater()->loader()->setAdditionalTrustedCertificates(
        c.trusted ? QList<QSslCertificate>{localIdentity().certificate} : QList<QSslCertificate>{});
    server->respond(c.status, c.body);
    harness->prompter().alerts.clear();
    connectionsBefore = server->connections;
    pane->checkForUpdateButton()->click();
    ASSERT_TRUE(checked());
    ASSERT_EQ(alertMessages(), QStringList{QStringLiteral("The check for updates failed.")});
    EXPECT_TRUE(harness->prompter().alerts.first().informativeText.contains(QLatin1String(c.informative)))
        << harness->prompter().alerts.first().informativeText.toStdString();
    EXPECT_TRUE(pane->checkForUpdateButton()->isVisible());
    // Checked in each pass because the next case clicks the same button again.
    EXPECT_TRUE(pane->checkForUpdateButton()->isEnabled());
  }
  // The http address was never asked.
  EXPECT_EQ(server->connections, connectionsBefore);
}

TEST_F(UpdatesTest, TheBackgroundCheckRunsTenAndAHalfSecondsAfterLaunch) {
  // The feed is set before the launch, so that the background check finds an address when its time
  // comes.
  useLocalFeed(server->url());
  server->respond(200, feed({{"Version 4.3", "4.3"}}));
  harness->launch();
  // The clock is moved by hand to 10.4 seconds, just short of the due time, and then by 0.2 to
  // 10.6, just past it.
  harness->clock().advance(10.4);
  QCoreApplication::processEvents();
  EXPECT_EQ(server->requests, 0);
  harness->clock().advance(0.2);
  // The delay runs on the harness's clock, but the request is real network traffic, so its result
  // has to be waited for.
  ASSERT_TRUE(
      harness->settle([this] { return !harness->prompter().alerts.isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(server->requests, 1);
  EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("A new version of PDF Vindorax is available.")});
  // The next one is due in a day, unless automatic checks are turned off.
  EXPECT_EQ(harness->clock().pendingCount(), 1);
  // Turning the setting off must cancel the waiting check at once, not merely ignore it when it
  // comes due.
  model::Settings().setLookForUpdates(false);
  EXPECT_EQ(harness->clock().pendingCount(), 0);
}

TEST(UpdatesPaneTest, BetaNoticeFeedbackMailAndReleaseNotes) {
  // The word is found in any case and without a blank before it, as in "4.3beta".
  EXPECT_TRUE(UpdatesPreferencesViewController::isBetaVersion(QStringLiteral("4.2 Beta 3")));
  EXPECT_TRUE(UpdatesPreferencesViewController::isBetaVersion(QStringLiteral("4.3beta")));
  EXPECT_FALSE(UpdatesPreferencesViewController::isBetaVersion(QStringLiteral("4.2.0")));

  // The subject holds characters with a meaning in an address: a bare & would start another query
  // item and a bare # would end the query. Exactly two items and an unchanged subject show that
  // they were encoded.
  const QString subject = QStringLiteral("PDF Vindorax 4.2 Beta 3 (7) & more?=#");
  const QUrl mail = UpdatesPreferencesViewController::feedbackMail(subject);
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(mail.path(), QStringLiteral("feedback@vindorax.org"));
  const QUrlQuery query(mail);
  EXPECT_EQ(query.queryItems().size(), 2);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
  EXPECT_TRUE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                  .endsWith(QStringLiteral(":) (English or German)")));
  EXPECT_FALSE(mail.toString(QUrl::FullyEncoded).contains(QLatin1Char(' ')));

  // The application's name is put in lower case and loses its blank to form the query value.
  EXPECT_EQ(preferences::releaseNotesPage(QStringLiteral("PDF Vindorax")),
            QUrl(QStringLiteral("https://www.vindorax.org/releasenotes/?app=pdfvindorax")));
}

}  // namespace
