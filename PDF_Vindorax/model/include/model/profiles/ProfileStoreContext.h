// The profile store: an SQLite file (Qt SQL, QSQLITE) holding the entity "CompressionProfile", and
// the context through which the application inserts, deletes, fetches, saves and rolls back profiles.
#pragma once

#include <platform/Result.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace model {

class CompressionProfile;

// One context over one store file, on the main thread. The context reads every stored profile
// when it opens and keeps one object per profile; fetches answer from those objects together with
// the unsaved insertions, so they never touch the file. save() writes every pending insertion,
// change and deletion in one transaction: all of them or, on failure, none (the pending state then
// stays as it was). Every SQL statement is prepared, with the values bound.
//
// Opening: a file that is not a usable store (not SQLite, damaged, a foreign or a newer schema) is
// renamed aside ("<file>.corrupt-<timestamp>", with its journal files) and replaced by a new,
// empty store, with a logged error. When even that fails (or the file cannot be reached at all),
// the context still works in memory, isOpen() is false and every save fails with openError().
//
// Profiles are children of the context and stay alive until it is destroyed, also once deleted or
// rolled back out, so a pointer kept elsewhere never dangles; isDeleted() tells whether it still counts.
class ProfileStoreContext : public QObject {
  Q_OBJECT
 public:
  // The schema this code writes; kept in PRAGMA user_version so later versions can migrate.
  static constexpr int schemaVersion = 1;

  // Opens the store at storePath, creating it (and its folder) when missing. Each context uses a
  // database connection of its own.
  explicit ProfileStoreContext(const QString& storePath, QObject* parent = nullptr);
  ~ProfileStoreContext() override;

  QString storePath() const { return m_storePath; }
  bool isOpen() const { return m_open; }
  QString openError() const { return m_openError; }
  // Where an unusable store file was moved while opening; empty when none was.
  QString setAsidePath() const { return m_setAsidePath; }

  // Inserts a new profile with the values of a new object, and runs its awakeFromInsert().
  CompressionProfile* insertProfile();
  // Deletes a profile: an unsaved insertion is simply dropped, a stored one is removed at the next
  // save. A profile of another context, or one already deleted, is ignored.
  void deleteProfile(CompressionProfile* profile);

  // The profiles of the context sorted by rank, lowest first, unsaved insertions included and
  // deleted ones left out. Profiles of equal rank come newest first. limit < 0: all.
  QList<CompressionProfile*> fetchProfiles(int limit = -1) const;

  bool isInserted(const CompressionProfile* profile) const;  // unsaved insertion
  bool isDeleted(const CompressionProfile* profile) const;   // deleted, dropped or rolled back out
  // Any pending insertion, deletion or changed value.
  bool hasChanges() const;

  // Writes all pending changes in one transaction. Without changes it does nothing and succeeds.
  platform::Result<> save();
  // Forgets all pending changes: insertions are dropped, deletions undone, values set back to the
  // last saved ones.
  void rollback();
  // Sets one saved profile's values back to those of its last save, its title included, and
  // leaves every other pending change (insertions, deletions, other profiles' edits) as it is. An
  // unsaved insertion or a deleted profile is left alone. A title that changes back posts the
  // rename notification, as every title change does.
  void rollback(CompressionProfile* profile);

 Q_SIGNALS:
  // A profile was inserted or deleted, a value changed, or a rollback happened.
  void objectsChanged();
  // A save wrote the pending changes.
  void saved();

 private:
  platform::Result<> openStore();
  platform::Result<> openConnection();
  void closeConnection();
  // Both set *unusable when the failure means the file is no store we can use (then set aside).
  platform::Result<> prepareSchema(bool* unusable);
  platform::Result<> loadProfiles(bool* unusable);
  bool setAside(const QString& reason);
  bool isChanged(const CompressionProfile* profile) const;
  CompressionProfile* makeProfile();
  void retire(CompressionProfile* profile);

  QString m_storePath;
  QString m_connectionName;
  bool m_open = false;
  QString m_openError;
  QString m_setAsidePath;

  QList<CompressionProfile*> m_stored;    // saved profiles, not deleted
  QList<CompressionProfile*> m_inserted;  // unsaved insertions, in insertion order
  QList<CompressionProfile*> m_deleted;   // saved profiles deleted since the last save
  QSet<const CompressionProfile*> m_retired;
  qint64 m_insertionCount = 0;
};

}  // namespace model
