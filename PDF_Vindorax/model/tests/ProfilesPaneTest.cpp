// The profiles pane's commands on a real store: the list in rank order, duplicate, add, remove,
// move, reset, export and import, their button states, and the rows where the store refuses.
#include "ModelTestSupport.h"

#include <model/preferences/ProfilesPaneController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>
#include <model/profiles/ProfileFile.h>
#include <model/profiles/ProfileStore.h>
#include <model/profiles/ProfileStoreContext.h>

#include <platform/NotificationCenter.h>
#include <platform/PropertyList.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QFile>

#include <functional>
#include <memory>

using model::CompressionProfile;
using model::PaneOutcome;
using Status = model::PaneOutcome::Status;

namespace {

const QString kMedium = QStringLiteral("Medium Compression");
const QString kStrong = QStringLiteral("Strong Compression");
const QString kLight = QStringLiteral("Light Compression");

// Reads title, not storedTitle as the store's test does, and keeps the order of the list.
QStringList titlesOf(const QList<CompressionProfile*>& profiles) {
  QStringList titles;
  for (const auto* p : profiles) titles << p->title();
  return titles;
}

QList<qint64> ranksOf(const QList<CompressionProfile*>& profiles) {
  QList<qint64> ranks;
  for (const auto* p : profiles) ranks << p->rank();
  return ranks;
}

// A store with the factory profiles (Medium, Strong, Light), the pane's list and its commands.
class Pane {
 public:
  // The factory profiles are created and saved before the list controller exists, so each test
  // starts with three stored rows and nothing pending.
  Pane()
      : storePath(folder.path(QStringLiteral("PDF_Vindorax.sqlite"))),
        context(std::make_unique<model::ProfileStoreContext>(storePath)) {
    EXPECT_TRUE(model::createFactoryProfiles(*context).ok);
    list = std::make_unique<model::CompressionProfilesArrayController>(context.get());
    pane = std::make_unique<model::ProfilesPaneController>(list.get());
  }

  // Rows are positions in the list at the time of the call, not ranks. They are turned into
  // objects first, so the selection follows the profiles when a command reorders them. An empty
  // list clears the selection.
  void select(const QList<int>& rows) {
    QList<QObject*> objects;
    for (int row : rows) objects << list->objectAt(row);
    list->setSelectedObjects(objects);
  }
  QStringList titles() const { return titlesOf(list->profiles()); }
  QList<qint64> ranks() const { return ranksOf(list->profiles()); }
  // The titles another context reads from the file: what was saved.
  QStringList storedTitles() const {
    // A new context for each call sees only the file, never the pending changes of the pane's own
    // context. That is how a removal can show two titles in the list and still three here.
    model::ProfileStoreContext other(storePath);
    return titlesOf(other.fetchProfiles());
  }
  // From here on every write to the store fails.
  void refuseWrites() {
    // The triggers block writing but not reading, so storedTitles still works afterwards. Both
    // places marked %1 take the event's name, for example refuse_INSERT BEFORE INSERT. The text
    // given to RAISE is what the failing cases look for in the user's message.
    QStringList triggers;
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
      triggers << QStringLiteral(
                      "CREATE TRIGGER refuse_%1 BEFORE %1 ON CompressionProfile "
                      "BEGIN SELECT RAISE(ABORT, 'the store refuses'); END")
                      .arg(QLatin1String(event));
    ASSERT_EQ(modeltest::executeSql(storePath, triggers), QString());
  }

  // The order of these members matters. Each is built from the ones above it, and destruction runs
  // backwards: the controllers hold plain pointers, so pane must go before list, list before
  // context, and the folder last.
  modeltest::ScratchFolder folder;
  QString storePath;
  std::unique_ptr<model::ProfileStoreContext> context;
  std::unique_ptr<model::CompressionProfilesArrayController> list;
  std::unique_ptr<model::ProfilesPaneController> pane;
};

// One row of the table: the state before the command, the command itself, and four things to
// compare afterwards. Keeping titles and stored apart lets a row say that a change is visible in
// the list but not yet in the file.
struct PaneCase {
  const char* name;
  QList<int> selectedRows;
  bool storeRefuses;
  std::function<PaneOutcome(model::ProfilesPaneController&)> command;
  Status status;
  QStringList titles;    // the list afterwards
  QList<qint64> ranks;   // its ranks
  QStringList stored;    // what the store file holds afterwards
  QStringList selected;  // the selection afterwards
};

// GoogleTest finds this function by its name and prints the case's name in messages; without it
// the parameter would be shown as raw bytes.
void PrintTo(const PaneCase& c, std::ostream* os) {
  *os << c.name;
}

const QString kMediumCopy = QStringLiteral("Medium Compression copy");
const QString kStrongCopy = QStringLiteral("Strong Compression copy");
const QString kUntitled = QStringLiteral("untitled");

// This and the following functions give all commands one signature, so that a row of the table can
// name its command directly.
PaneOutcome duplicate(model::ProfilesPaneController& p) {
  return p.duplicateSelectedProfiles();
}
PaneOutcome add(model::ProfilesPaneController& p) {
  return p.addCompressionProfile();
}
PaneOutcome removeSelected(model::ProfilesPaneController& p) {
  return p.removeCompressionProfile();
}
// The direction is fixed here because the table's command takes only the controller.
PaneOutcome moveUp(model::ProfilesPaneController& p) {
  return p.moveSelectedProfile(model::MoveDirection::up);
}
PaneOutcome moveDown(model::ProfilesPaneController& p) {
  return p.moveSelectedProfile(model::MoveDirection::down);
}
PaneOutcome reset(model::ProfilesPaneController& p) {
  return p.resetCompressionProfiles();
}

// Built from the three titles above during static initialisation. Within one file that runs from
// top to bottom, so this line must stay below them.
const QStringList kFactory{kMedium, kStrong, kLight};

class PaneCommands : public ::testing::TestWithParam<PaneCase> {};

TEST_P(PaneCommands, ChangeTheListAndTheStoreAsTheySay) {
  const PaneCase& c = GetParam();
  // A Pane for each row: the commands change both list and file, and no row may depend on the one
  // before.
  Pane pane;
  pane.select(c.selectedRows);
  // Must come after the Pane is built, since its constructor has to write the factory profiles.
  // Selecting first is fine because it only touches the controller.
  if (c.storeRefuses) pane.refuseWrites();
  modeltest::LogCapture log;
  const PaneOutcome outcome = c.command(*pane.pane);
  EXPECT_EQ(outcome.status, c.status) << outcome.message.toStdString();
  // The word comes from the triggers' own text, so this proves that the database's reason reaches
  // the message and is not replaced by a general one.
  if (c.status == Status::failed) {
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("refuses")));
  }
  EXPECT_EQ(pane.titles(), c.titles);
  EXPECT_EQ(pane.ranks(), c.ranks);
  // The selection is compared by title. After adding or duplicating it has moved to the new
  // profiles; after a move it stays with the moved one.
  EXPECT_EQ(titlesOf(pane.list->selectedProfiles()), c.selected);
  EXPECT_EQ(pane.storedTitles(), c.stored);
}

// The commands treat ranks differently. A copy gets 999 and so lands at the end, while an added
// profile gets the next number, 3. Removing Strong leaves the gap 0, 2. A move numbers the list
// anew: Strong moved up from position 1 gives Strong 0, Medium 1, Light 2. A refused command
// leaves list, ranks, file and selection as they were. When the store refuses, the list shows the
// change and the file keeps the factory profiles.
INSTANTIATE_TEST_SUITE_P(
    Table, PaneCommands,
    ::testing::Values(
        PaneCase{"DuplicateOne",
                 {0},
                 false,
                 duplicate,
                 Status::done,
                 kFactory + QStringList{kMediumCopy},
                 {0, 1, 2, 999},
                 kFactory + QStringList{kMediumCopy},
                 {kMediumCopy}},
        // Copies share rank 999; among equal ranks the newer comes first.
        PaneCase{"DuplicateTwo",
                 {0, 1},
                 false,
                 duplicate,
                 Status::done,
                 kFactory + QStringList{kStrongCopy, kMediumCopy},
                 {0, 1, 2, 999, 999},
                 kFactory + QStringList{kStrongCopy, kMediumCopy},
                 {kStrongCopy, kMediumCopy}},
        PaneCase{"Add",
                 {},
                 false,
                 add,
                 Status::done,
                 kFactory + QStringList{kUntitled},
                 {0, 1, 2, 3},
                 kFactory + QStringList{kUntitled},
                 {kUntitled}},
        // Removing is stored by the next save.
        PaneCase{
            "RemoveOne", {1}, false, removeSelected, Status::done, {kMedium, kLight}, {0, 2}, kFactory, {}},
        PaneCase{"RemoveEveryProfileIsRefused",
                 {0, 1, 2},
                 false,
                 removeSelected,
                 Status::refused,
                 kFactory,
                 {0, 1, 2},
                 kFactory,
                 kFactory},
        PaneCase{"MoveSecondUp",
                 {1},
                 false,
                 moveUp,
                 Status::done,
                 {kStrong, kMedium, kLight},
                 {0, 1, 2},
                 {kStrong, kMedium, kLight},
                 {kStrong}},
        PaneCase{"MoveSecondDown",
                 {1},
                 false,
                 moveDown,
                 Status::done,
                 {kMedium, kLight, kStrong},
                 {0, 1, 2},
                 {kMedium, kLight, kStrong},
                 {kStrong}},
        PaneCase{"MoveFirstUpStaysWithRanksInOrder",
                 {0},
                 false,
                 moveUp,
                 Status::done,
                 kFactory,
                 {0, 1, 2},
                 kFactory,
                 {kMedium}},
        PaneCase{"MoveLastDownStaysWithRanksInOrder",
                 {2},
                 false,
                 moveDown,
                 Status::done,
                 kFactory,
                 {0, 1, 2},
                 kFactory,
                 {kLight}},
        PaneCase{"MoveWithoutTargetIsRefused",
                 {},
                 false,
                 moveUp,
                 Status::refused,
                 kFactory,
                 {0, 1, 2},
                 kFactory,
                 {}},
        PaneCase{"Reset", {}, false, reset, Status::done, kFactory, {0, 1, 2}, kFactory, {}},
        // The store refuses: the change stays pending and the user is told.
        PaneCase{"DuplicateWhenTheStoreRefuses",
                 {0},
                 true,
                 duplicate,
                 Status::failed,
                 kFactory + QStringList{kMediumCopy},
                 {0, 1, 2, 999},
                 kFactory,
                 {kMediumCopy}},
        PaneCase{"AddWhenTheStoreRefuses",
                 {},
                 true,
                 add,
                 Status::failed,
                 kFactory + QStringList{kUntitled},
                 {0, 1, 2, 3},
                 kFactory,
                 {kUntitled}},
        PaneCase{
            "ResetWhenTheStoreRefuses", {}, true, reset, Status::failed, kFactory, {0, 1, 2}, kFactory, {}},
        // A move whose save fails is only logged; the new order stays for the next save.
        PaneCase{"MoveWhenTheStoreRefuses",
                 {1},
                 true,
                 moveUp,
                 Status::done,
                 {kStrong, kMedium, kLight},
                 {0, 1, 2},
                 kFactory,
                 {kStrong}}),
    testsupport::CaseName());

TEST(ProfilesPane, ResetLeavesExactlyTheFactoryProfilesAndAnnouncesEachDeletion) {
  Pane pane;
  pane.select({0});
  // The copy lands last and is now the selection, so the move below acts on it and gives Medium,
  // Strong, copy, Light. The reset therefore meets an extra profile and a changed order.
  ASSERT_TRUE(pane.pane->duplicateSelectedProfiles().ok());
  ASSERT_TRUE(pane.pane->moveSelectedProfile(model::MoveDirection::up).ok());
  // Four plain pointers. The reset deletes these profiles, so afterwards the list serves only for
  // comparing addresses and must not be followed.
  const QList<CompressionProfile*> before = pane.list->profiles();
  QList<QObject*> announced;
  // Declared after the list that the handler fills, so it is destroyed before that list.
  QObject observer;
  platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::CompressionProfileWillBeDeletedNotification), &observer,
      [&](QObject* object) {
        // Announced while it still exists.
        EXPECT_FALSE(pane.context->isDeleted(qobject_cast<CompressionProfile*>(object)));
        // Only the address is kept, in the order of arrival.
        announced << object;
      });

  ASSERT_TRUE(pane.pane->resetCompressionProfiles().ok());
  // One announcement for each of the four profiles, in list order. The factory profiles are
  // deleted and announced too, even though profiles with the same titles take their place.
  EXPECT_EQ(announced, (QList<QObject*>(before.cbegin(), before.cend())));
  EXPECT_EQ(pane.titles(), kFactory);
  EXPECT_EQ(pane.ranks(), (QList<qint64>{0, 1, 2}));
  // One save holds both the deletions and the new profiles.
  EXPECT_FALSE(pane.context->hasChanges());
  // Read through a second context, so neither the copy nor a doubled factory profile has been left
  // behind in the file.
  EXPECT_EQ(pane.storedTitles(), kFactory);
}

TEST(ProfilesPane, ButtonStatesFollowThePositionNotTheRank) {
  Pane pane;
  pane.select({0, 1});
  // Two copies are needed to get equal ranks: rows 3 and 4 both have 999. A check that compared
  // ranks could not tell that row 3 can still move down while row 4 cannot.
  ASSERT_TRUE(pane.pane->duplicateSelectedProfiles().ok());  // ranks 0, 1, 2, 999, 999
  struct Case {
    QList<int> rows;
    bool up, down, remove;
  };
  // With all five rows selected the move states are the same as for row 0 alone, and removing is
  // off because it would leave no profile. Without a selection all three are off.
  for (const Case& c : {Case{{0}, false, true, true}, Case{{2}, true, true, true},
                        Case{{3}, true, true, true}, Case{{4}, true, false, true},
                        Case{{}, false, false, false}, Case{{0, 1, 2, 3, 4}, false, true, false}}) {
    pane.select(c.rows);
    // Names the selected rows in a failure message. They are copied into a std::vector, which
    // GoogleTest can print element by element.
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.rows.cbegin(), c.rows.cend())));
    EXPECT_EQ(pane.pane->canMoveUp(), c.up);
    EXPECT_EQ(pane.pane->canMoveDown(), c.down);
    EXPECT_EQ(pane.pane->canRemove(), c.remove);
    EXPECT_EQ(pane.pane->hasSelection(), !c.rows.isEmpty());
  }
}

TEST(ProfilesPane, ExportWritesWhatTheCommandLineToolAndTheImportRead) {
  Pane pane;
  // Rows 0 and 2 leave out Strong, so the export has to follow the selection rather than take a
  // run of rows from the top.
  pane.select({0, 2});
  // Points to the live profile in the list. The edits below are not saved before the export.
  CompressionProfile* medium = pane.list->profileAt(0);
  medium->setImageQuality(0.42f);     // a pending edit is exported too
  medium->setCustomTitle(QString());  // a text without a value
  const QString path = pane.folder.path(QStringLiteral("two.pdvxcp"));
  // The target already exists, so the export has to replace the old content for the file to be
  // readable as a property list.
  modeltest::writeFile(path, "an older file");

  ASSERT_TRUE(pane.pane->exportCompressionProfiles(path).ok());
  // Read with the general property list reader and not with the import, so an error shared by
  // export and import cannot hide itself.
  const platform::Result<QVariant> read = platform::PropertyList::readFile(path);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  const QVariantList array = read.value.toList();
  ASSERT_EQ(array.size(), 2);
  const QVariantMap first = array.first().toMap();
  // Each attribute has its key, also the custom title that was set to null above; it is written as
  // an empty text instead of being left out.
  EXPECT_EQ(first.size(), model::profileAttributeCount);
  EXPECT_EQ(first.value(QStringLiteral("title")).toString(), kMedium);
  // Widened to double, 0.42f is about 0.419999987, too far from 0.42 for this comparison. It holds
  // only if the file carries the short decimal number.
  EXPECT_DOUBLE_EQ(first.value(QStringLiteral("imageQuality")).toDouble(), 0.42);
  EXPECT_EQ(first.value(QStringLiteral("customTitle")), QVariant(QString(QLatin1String(""))));
  EXPECT_EQ(array.last().toMap().value(QStringLiteral("title")).toString(), kLight);
  // The command-line tool hands the first dictionary to the engine as it is.
  EXPECT_EQ(first, pane.pane->exportDictionaries().first());

  // Importing adds to the list and replaces nothing, even when titles are equal: three profiles
  // and two imported ones make five.
  ASSERT_TRUE(pane.pane->importCompressionProfiles({path}).ok());
  const QList<CompressionProfile*> profiles = pane.list->profiles();
  ASSERT_EQ(profiles.size(), 5);
  EXPECT_EQ(titlesOf(profiles.mid(3)), (QStringList{kMedium, kLight}));
  // The imported profiles do not keep the ranks 0 and 2 of their originals. The higher numbers put
  // them behind Light and keep the order of the file.
  EXPECT_EQ(ranksOf(profiles.mid(3)), (QList<qint64>{1001, 1002}));
  // A new uuid keeps the imported profile apart from its original, which is still in the same
  // store.
  EXPECT_NE(profiles[3]->uuid(), medium->uuid());
  EXPECT_FLOAT_EQ(profiles[3]->imageQuality(), 0.42f);
  // The selection moves to the imported profiles. Their titles equal those exported, but the
  // objects are the new ones.
  EXPECT_EQ(titlesOf(pane.list->selectedProfiles()), (QStringList{kMedium, kLight}));
}

TEST(ProfilesPane, AFailedExportOrImportSaysWhy) {
  Pane pane;
  // A plain file used as a folder makes any path below it impossible to write.
  const QString blocked = pane.folder.path(QStringLiteral("a-file"));
  modeltest::writeFile(blocked, "not a folder");
  const QString path = blocked + QStringLiteral("/profiles.pdvxcp");

  // The path could not be written either, yet the status is refused and not failed: the empty
  // selection is noticed first.
  EXPECT_EQ(pane.pane->exportCompressionProfiles(path).status, Status::refused);  // nothing selected
  pane.select({0});
  modeltest::LogCapture log;
  const PaneOutcome exported = pane.pane->exportCompressionProfiles(path);
  EXPECT_EQ(exported.status, Status::failed);
  EXPECT_FALSE(exported.message.isEmpty());

  const QString broken = pane.folder.path(QStringLiteral("broken.pdvxcp"));
  // The list breaks off after a key, without a value or closing tags, so it cannot be parsed.
  modeltest::writeFile(broken, "<plist><dict><key>imageQuality</key>");
  const PaneOutcome imported = pane.pane->importCompressionProfiles({broken});
  EXPECT_EQ(imported.status, Status::failed);
  EXPECT_FALSE(imported.message.isEmpty());
  // Compared letter by letter, as is the next one: the two differ in the case of "Error", and the
  // second holds a character outside ASCII.
  EXPECT_TRUE(log.contains(QStringLiteral("ERROR: #4i<uer - ")));
  EXPECT_TRUE(log.contains(QStringLiteral("Error: #eIUE§j - ")));
  // Neither failure has changed the list; a broken file adds no half-read profile.
  EXPECT_EQ(pane.titles(), kFactory);
}

}  // namespace
