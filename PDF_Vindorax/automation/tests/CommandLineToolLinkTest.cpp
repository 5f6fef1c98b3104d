// The command-line link in every state it can find at its place, in folders with odd names.
#include "automation/CommandLineToolLink.h"

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using automation::CommandLineToolLink;
using State = automation::CommandLineToolLink::State;

namespace {

// The members are public because the prepare functions of the table are not part of the class and
// call path() and makeProgram() through a reference.
class LinkTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A failed assertion here keeps the test body from running without a folder.
    ASSERT_TRUE(m_dir.isValid());
    // Our programs, in a folder a user might well have.
    m_tool = makeProgram(QStringLiteral("install dir $HOME 'q' \"d\"/bin/pdvx"));
    makeProgram(QStringLiteral("install dir $HOME 'q' \"d\"/bin/pdf-vindorax-action"));
  }
  QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  // Makes the parent folders as needed and returns the full path. A second call for the same name
  // writes the same content again, so the path can be asked for twice.
  QString makeProgram(const QString& name) const {
    const QString p = path(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile file(p);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner);
    return p;
  }
  // Gives the target as an absolute path, so it can be compared with m_tool directly.
  static QString target(const QString& link) { return QFile::symLinkTarget(link); }

  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/link-XXXXXX")};
  QString m_tool;
};

// One row of the table: prepare sets up what stands at the link's place, before is the state this
// must give, and ok is what install() must report.
struct LinkCase {
  const char* name;
  std::function<void(const QString& link, LinkTest& test)> prepare;
  State before;
  bool ok;
  bool linkIsOurs;  // afterwards the link points to our tool
};

class LinkTable : public LinkTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTable, InstallTreatsWhatIsThereAsItShould) {
  const LinkCase& c = GetParam();
  const QString link = path("home of 'me' $USER/.local/bin/pdvx");
  QDir().mkpath(QFileInfo(link).absolutePath());
  // Runs after the folder was made, so a case can also take the folder away again.
  c.prepare(link, *this);
  // Stays empty when there is no link, which skips the last check for a plain file.
  const QString targetBefore = QFileInfo(link).isSymLink() ? target(link) : QString();
  // PATH holds just the link's folder, so the result does not depend on the environment of the
  // test run.
  CommandLineToolLink installer(m_tool, link, QFileInfo(link).absolutePath());
  EXPECT_EQ(installer.state(), c.before);
  const CommandLineToolLink::Outcome outcome = installer.install();
  EXPECT_EQ(outcome.ok, c.ok) << qPrintable(outcome.message);
  EXPECT_FALSE(outcome.message.isEmpty());
  if (c.linkIsOurs) {
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(target(link), m_tool);
    EXPECT_EQ(installer.state(), State::Current);
    EXPECT_TRUE(outcome.folderOnPath);
    // No temporary link may be left behind. Their names start with a dot, so they are listed only
    // with QDir::Hidden, and QDir::System brings in broken links as well.
    EXPECT_TRUE(QDir(QFileInfo(link).absolutePath())
                    .entryList({QStringLiteral(".pdvx-*")}, QDir::Hidden | QDir::System)
                    .isEmpty());
  } else if (!targetBefore.isEmpty()) {
    EXPECT_EQ(target(link), targetBefore) << "someone else's link is left as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Automation, LinkTable,
    ::testing::Values(
        LinkCase{"New", [](const QString&, LinkTest&) {}, State::Absent, true, true},
        LinkCase{
            "NoFolder",
            [](const QString& link, LinkTest&) { QDir(QFileInfo(link).absolutePath()).removeRecursively(); },
            State::Absent, true, true},
        LinkCase{"OursAlready",
                 [](const QString& link, LinkTest& fixture) {
                   // The same path as m_tool, so the link is already Current.
                   QFile::link(fixture.makeProgram(QStringLiteral("install dir $HOME 'q' \"d\"/bin/pdvx")),
                               link);
                 },
                 State::Current, true, true},
        LinkCase{"OursFromAnOlderPlace",
                 [](const QString& link, LinkTest& fixture) {
                   // This neighbour is what makes the old folder one of ours; without it the link
                   // would be a ForeignLink, as in SomeoneElsesLink.
                   fixture.makeProgram(QStringLiteral("old build/bin/pdf-vindorax"));
                   QFile::link(fixture.makeProgram(QStringLiteral("old build/bin/pdvx")), link);
                 },
                 State::OursElsewhere, true, true},
        LinkCase{"OursDangling",
                 [](const QString& link, LinkTest& fixture) {
                   // Only the path is built and nothing is created there, so the name pdvx alone
                   // decides.
                   QFile::link(fixture.path(QStringLiteral("gone/pdvx")), link);
                 },
                 State::OursDangling, true, true},
        LinkCase{"SomeoneElsesLink",
                 [](const QString& link, LinkTest& fixture) {
                   // The right name, but none of our other programs beside it.
                   QFile::link(fixture.makeProgram(QStringLiteral("other/pdvx")), link);
                 },
                 State::ForeignLink, false, false},
        LinkCase{"DanglingLinkToSomethingElse",
                 [](const QString& link, LinkTest&) { QFile::link(QStringLiteral("/nowhere/mytool"), link); },
                 State::ForeignLink, false, false},
        LinkCase{"AFile",
                 [](const QString& link, LinkTest&) {
                   QFile file(link);
                   // A failed assertion leaves only this function; the test itself goes on.
                   ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                   file.write("mine");
                 },
                 State::File, false, false}),
    testsupport::CaseName());

TEST_F(LinkTest, AFileInTheWayIsNeverTouched) {
  const QString link = path("bin/pdvx");
  QDir().mkpath(path("bin"));
  QFile file(link);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("mine");
  file.close();
  CommandLineToolLink installer(m_tool, link, path("bin"));
  EXPECT_FALSE(installer.install().ok);
  // remove() has to refuse the file as well, not only install().
  EXPECT_FALSE(installer.remove().ok);
  QFile again(link);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // The content is compared, since a file that was replaced would still exist.
  EXPECT_EQ(again.readAll(), QByteArray("mine"));
}

TEST_F(LinkTest, RemoveTakesOnlyOurLink) {
  const QString link = path("bin/pdvx");
  // The folder bin does not exist yet; install() has to make it.
  CommandLineToolLink installer(m_tool, link, path("bin"));
  ASSERT_TRUE(installer.install().ok);
  EXPECT_TRUE(installer.remove().ok);
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(installer.remove().ok) << "nothing left to remove is no failure";
  // A link under our name to a program that stands alone must survive remove().
  QFile::link(makeProgram(QStringLiteral("other/pdvx")), link);
  EXPECT_FALSE(installer.remove().ok);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(LinkTest, TheUserIsToldWhenTheFolderIsNotOnThePath) {
  const QString link = path("bin/pdvx");
  // Neither entry is the link's folder. The install still succeeds and only the message changes.
  const CommandLineToolLink::Outcome off =
      CommandLineToolLink(m_tool, link, QStringLiteral("/usr/bin:/bin")).install();
  EXPECT_TRUE(off.ok);
  EXPECT_FALSE(off.folderOnPath);
  EXPECT_TRUE(off.message.contains(QLatin1String("not on your PATH"))) << qPrintable(off.message);
  // A slash at the end of a PATH entry makes no difference, as both sides are cleaned before they
  // are compared.
  EXPECT_TRUE(CommandLineToolLink::isOnPath(path("bin"),
                                            QStringLiteral("/usr/bin:") + path("bin") + QStringLiteral("/")));
  // The .. is resolved in the text, so bin/../bin matches bin.
  EXPECT_TRUE(CommandLineToolLink::isOnPath(path("bin"), path("bin/../bin")));
  // A null PATH has no entries, so no folder is on it.
  EXPECT_FALSE(CommandLineToolLink::isOnPath(path("bin"), QString()));
}

}  // namespace
