// The SQLite profile store and its context: opening (with setting aside unusable files), schema,
// loading, and saving pending changes in one transaction.
#include "model/profiles/ProfileStoreContext.h"

#include "model/profiles/CompressionProfile.h"

#include <platform/FileOperations.h>
#include <platform/Log.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace model {

namespace {

const QString kTable = QStringLiteral("CompressionProfile");

// SQLite result codes that mean the file itself is not a usable database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Reduces an extended SQLite result code to its primary code, which is the low byte: 267 & 0xff is
// 11, so a special case of corruption counts as corruption. An error without a numeric code gives
// false, and the file then stays where it is.
bool meansUnusableFile(const QSqlError& error) {
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
  return ok && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

// The result is never empty. save() depends on that, because there an empty error string stands
// for success.
QString describe(const QSqlError& error) {
  const QString text = error.text().trimmed();
  return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

QString quoted(const char* name) {
  return QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"');
}

// Lists the columns in the order of profileAttributes(). The placeholders, the bound values and
// the column numbers in loadProfiles() follow the same order, so they have to change together.
QString columnList() {
  QStringList columns;
  for (const auto& info : profileAttributes()) columns << quoted(info.name);
  return columns.join(QStringLiteral(", "));
}

// The column types mirror what bindValue() produces: only a text may be NULL, each of the numeric
// types must have a value.
QString sqlType(AttributeType type) {
  switch (type) {
    case AttributeType::Boolean:
    case AttributeType::UnsignedInteger32:
    case AttributeType::Integer64:
      return QStringLiteral("INTEGER NOT NULL");
    case AttributeType::Float:
      return QStringLiteral("REAL NOT NULL");
    case AttributeType::String:
      return QStringLiteral("TEXT");
  }
  return QStringLiteral("BLOB");
}

// The value as bound to a statement: integers, reals, text or NULL for a text without value.
QVariant bindValue(const ProfileAttributeInfo& info, const QVariant& canonical) {
  switch (info.type) {
    case AttributeType::Boolean:
      return QVariant::fromValue(qint64{canonical.toBool() ? 1 : 0});
    case AttributeType::UnsignedInteger32:
    case AttributeType::Integer64:
      return QVariant::fromValue(canonical.toLongLong());
    case AttributeType::Float:
      // Widening a float to a double is exact, so the REAL column holds a value such as 0.8f
      // without further rounding.
      return QVariant::fromValue(static_cast<double>(canonical.toFloat()));
    case AttributeType::String: {
      const QString text = canonical.toString();
      // A null string becomes SQL NULL while an empty one stays an empty text. rollback() for a
      // single profile tells the two apart as well.
      if (text.isNull()) return QVariant(QMetaType::fromType<QString>());
      return text;
    }
  }
  return {};
}

// Runs a prepared statement with the given bound values.
bool run(QSqlQuery& query, const QString& sql, const QVariantList& values = {}) {
  // Values are bound by position, so the list must match the order of the question marks in the
  // statement. On false, the reason is in query.lastError().
  if (!query.prepare(sql)) return false;
  for (const QVariant& value : values) query.addBindValue(value);
  return query.exec();
}

// Qt registers database connections by name for the whole process, so each context takes a number
// of its own and cannot replace the connection of another one.
int connectionCounter = 0;

}  // namespace

// Construction succeeds even if the store cannot be opened. The context then works on an empty set
// in memory, and m_openError is kept for save() to report.
ProfileStoreContext::ProfileStoreContext(const QString& storePath, QObject* parent)
    : QObject(parent),
      m_storePath(storePath),
      m_connectionName(QStringLiteral("vindorax-profile-store-%1").arg(++connectionCounter)) {
  const platform::Result<> opened = openStore();
  m_open = opened.ok;
  if (!opened) {
    m_openError = opened.error;
    platform::log(QStringLiteral("ERROR: #4t3iuf - The profile store ") + m_storePath +
                  QStringLiteral(" could not be opened: ") + opened.error +
                  QStringLiteral(". Profiles are kept in memory only and cannot be saved."));
  }
}

ProfileStoreContext::~ProfileStoreContext() {
  closeConnection();
}

// Opens, checks and loads the store, with one second try. Only a failure that sets `unusable`
// leads to that try; others, such as a folder that cannot be made or a file that cannot be opened,
// leave the file untouched. After setAside() the same three steps run on a path that is now free,
// so they create an empty store.
platform::Result<> ProfileStoreContext::openStore() {
  const QString folder = QFileInfo(m_storePath).absolutePath();
  if (!QDir().mkpath(folder))
    return platform::Result<>::failure(QStringLiteral("cannot create the folder ") + folder);

  bool unusable = false;
  platform::Result<> result = openConnection();
  if (result) result = prepareSchema(&unusable);
  if (result) result = loadProfiles(&unusable);
  if (result || !unusable) return result;

  // The file is there but is no store we can use: keep it aside for inspection and start afresh.
  if (!setAside(result.error)) return result;
  unusable = false;
  result = openConnection();
  if (result) result = prepareSchema(&unusable);
  if (result) result = loadProfiles(&unusable);
  return result;
}

platform::Result<> ProfileStoreContext::openConnection() {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
  if (!db.isValid()) {
    QSqlDatabase::removeDatabase(m_connectionName);
    return platform::Result<>::failure(QStringLiteral("the SQLite driver of Qt is not available"));
  }
  // SQLite reads a file lazily, so opening succeeds even for one that is no database. The first
  // statement in prepareSchema() is what finds that out.
  db.setDatabaseName(m_storePath);
  if (!db.open()) return platform::Result<>::failure(describe(db.lastError()));
  return platform::Result<>::success();
}

void ProfileStoreContext::closeConnection() {
  // Does nothing if there is no connection, so the destructor may call it whatever became of
  // openStore().
  if (!QSqlDatabase::contains(m_connectionName)) return;
  {
    // The handle must be gone before removeDatabase() runs, since Qt warns of a connection still
    // in use otherwise; the inner block ends its life in time. The `false` keeps the lookup from
    // opening the database again.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(m_connectionName);
}

// Accepts a store of the current schema, turns an empty database into one and refuses anything
// else. `unusable` becomes true if the content of the file is the cause, which allows openStore()
// to move it away; a passing error, such as a locked database, leaves it false.
platform::Result<> ProfileStoreContext::prepareSchema(bool* unusable) {
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  QSqlQuery query(db);
  auto failed = [&](const QSqlError& error) {
    *unusable = meansUnusableFile(error);
    return platform::Result<>::failure(describe(error));
  };

  // As the first statement that reads the file, this also meets files that are not SQLite at all.
  // A sound database answers with the single row "ok", a damaged one with a description of the
  // damage.
  if (!run(query, QStringLiteral("PRAGMA quick_check")) || !query.next()) return failed(query.lastError());
  const QString check = query.value(0).toString();
  if (check != QLatin1String("ok")) {
    *unusable = true;
    return platform::Result<>::failure(QStringLiteral("the database is damaged (") + check +
                                       QLatin1Char(')'));
  }

  if (!run(query, QStringLiteral("PRAGMA user_version")) || !query.next()) return failed(query.lastError());
  const int version = query.value(0).toInt();
  // A higher schema number may mean a layout this code cannot read or would spoil by writing, so
  // such a store is set aside and not opened.
  if (version > schemaVersion) {
    *unusable = true;
    return platform::Result<>::failure(
        QStringLiteral("the store was written by a newer version (schema %1)").arg(version));
  }

  // SQLite reports 0 for a database in which no version was ever set.
  if (version == 0) {
    // A new file, or one that is not ours: only an empty database becomes a store.
    if (!run(query, QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
      return failed(query.lastError());
    }
    if (query.value(0).toLongLong() != 0) {
      *unusable = true;
      return platform::Result<>::failure(QStringLiteral("the database holds no profile store"));
    }
    // AUTOINCREMENT keeps SQLite from reusing the id of a deleted row. A later row thus has a
    // higher id, and the ids can serve as ages in fetchProfiles().
    QStringList columns{QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const auto& info : profileAttributes())
      columns << quoted(info.name) + QLatin1Char(' ') + sqlType(info.type);
    // The table and the version number belong in one transaction. A table left behind with version
    // 0 would be taken for a foreign database at the next start and be set aside.
    if (!db.transaction()) return failed(db.lastError());
    const bool created = run(query, QStringLiteral("CREATE TABLE ") + kTable + QStringLiteral(" (") +
                                        columns.join(QStringLiteral(", ")) + QLatin1Char(')')) &&
                         run(query, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    if (!created) {
      const QSqlError error = query.lastError();
      db.rollback();
      return failed(error);
    }
    if (!db.commit()) {
      // Taken before the rollback, which could replace the last error of the connection.
      const QSqlError error = db.lastError();
      db.rollback();
      return failed(error);
    }
    return platform::Result<>::success();
  }

  // Later schema versions migrate step by step from `version` here.

  if (!run(query, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {kTable}))
    return failed(query.lastError());
  // A table that does not exist gives no rows here, so it is reported as lacking every column.
  // Columns beyond the expected ones do no harm, because the statements name the ones they use.
  QSet<QString> present;
  while (query.next()) present.insert(query.value(0).toString());
  QStringList missing;
  for (const auto& info : profileAttributes()) {
    if (!present.contains(QString::fromLatin1(info.name))) missing << QString::fromLatin1(info.name);
  }
  if (!present.contains(QStringLiteral("id"))) missing << QStringLiteral("id");
  if (!missing.isEmpty()) {
    *unusable = true;
    return platform::Result<>::failure(QStringLiteral("the profile table lacks the columns ") +
                                       missing.join(QStringLiteral(", ")));
  }
  return platform::Result<>::success();
}

// Builds the profiles in a local list and hands them to m_stored only when the last row has been
// read, so a failure halfway leaves no partial set behind.
platform::Result<> ProfileStoreContext::loadProfiles(bool* unusable) {
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  QSqlQuery query(db);
  query.setForwardOnly(true);
  QList<CompressionProfile*> loaded;
  if (!run(query, QStringLiteral("SELECT \"id\", ") + columnList() + QStringLiteral(" FROM ") + kTable +
                      QStringLiteral(" ORDER BY \"id\""))) {
    *unusable = meansUnusableFile(query.lastError());
    return platform::Result<>::failure(describe(query.lastError()));
  }
  while (query.next()) {
    CompressionProfile* profile = makeProfile();
    profile->m_rowId = query.value(0).toLongLong();
    profile->m_age = profile->m_rowId;
    for (const auto& info : profileAttributes()) {
      // Column 0 is the id, so the attribute with index 0 is in column 1, and so on.
      const int column = attributeIndex(info.attribute) + 1;
      const QVariant raw = query.isNull(column) ? QVariant() : query.value(column);
      auto value = canonicalValue(info.attribute, raw);
      if (!value) {
        // Only an outside edit of the file can put such a value there; the profile keeps working.
        platform::log(
            QStringLiteral("WARNING: #ldPv7q - Stored profile %1 has an unusable value for %2; using the "
                           "value of a new profile.")
                .arg(profile->m_rowId)
                .arg(QString::fromLatin1(info.name)));
        value = newProfileValue(info.attribute);
      }
      profile->m_values[CompressionProfile::index(info.attribute)] = *value;
    }
    // A value replaced above counts as committed too, so it does not make the profile changed. The
    // file keeps the unusable value until another edit of this profile is saved, since an UPDATE
    // writes all attributes.
    profile->setCommittedValues(profile->currentValues());
    loaded.append(profile);
  }
  // next() also returns false when reading fails, so the end of the loop alone does not prove that
  // all rows were seen.
  if (query.lastError().isValid()) {
    qDeleteAll(loaded);
    *unusable = meansUnusableFile(query.lastError());
    return platform::Result<>::failure(describe(query.lastError()));
  }
  m_stored = loaded;
  return platform::Result<>::success();
}

// The connection is closed first, so that SQLite no longer holds the file when it is moved. On
// false, openStore() gives up with its first error and creates no new store.
bool ProfileStoreContext::setAside(const QString& reason) {
  closeConnection();
  const platform::Result<QString> aside = platform::moveAside(m_storePath);
  if (!aside) return false;
  const QString& target = aside.value;
  // Journal files belong to the old file: they go with it and never meet the new store.
  for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
    if (QFileInfo::exists(m_storePath + suffix) && !QFile::rename(m_storePath + suffix, target + suffix)) {
      platform::log(QStringLiteral("ERROR: #4t3iuf - Could not move ") + m_storePath + suffix +
                    QStringLiteral(" aside with the unusable profile store."));
      return false;
    }
  }
  m_setAsidePath = target;
  platform::log(QStringLiteral("ERROR: #4t3iuf - The profile store ") + m_storePath +
                QStringLiteral(" could not be opened (") + reason + QStringLiteral("); it was moved to ") +
                target + QStringLiteral(" and a new store is created."));
  return true;
}

CompressionProfile* ProfileStoreContext::makeProfile() {
  auto* profile = new CompressionProfile(this);
  // A retired profile may still be held and edited by someone, but its edits no longer concern the
  // context and are not announced.
  connect(profile, &CompressionProfile::attributeChanged, this, [this, profile] {
    if (!isDeleted(profile)) Q_EMIT objectsChanged();
  });
  return profile;
}

CompressionProfile* ProfileStoreContext::insertProfile() {
  CompressionProfile* profile = makeProfile();
  // Unsaved insertions are newer than every row; a save gives them row ids in this same order.
  profile->m_age = (qint64{1} << 62) + ++m_insertionCount;
  // Listed before awakeFromInsert(), so that code run from there already finds the profile in the
  // context.
  m_inserted.append(profile);
  profile->awakeFromInsert();
  Q_EMIT objectsChanged();
  return profile;
}

// Takes the profile out of use without destroying it, so pointers held elsewhere stay valid and
// isDeleted() can answer for them.
void ProfileStoreContext::retire(CompressionProfile* profile) {
  m_retired.insert(profile);
}

// Null, a profile of another context and one already deleted are ignored. An unsaved profile
// simply leaves the list, as it has no row; a stored one waits in m_deleted until save() removes
// its row or rollback() brings it back.
void ProfileStoreContext::deleteProfile(CompressionProfile* profile) {
  if (!profile || profile->context() != this || isDeleted(profile)) return;
  if (m_inserted.removeOne(profile)) {
    retire(profile);
  } else if (m_stored.removeOne(profile)) {
    m_deleted.append(profile);
    retire(profile);
  } else {
    return;
  }
  Q_EMIT objectsChanged();
}

// Sorts by rank, and among equal ranks puts the newest first: of two unsaved copies that both have
// rank 999, the one inserted later comes before the other. A negative limit returns all profiles,
// 0 returns none.
QList<CompressionProfile*> ProfileStoreContext::fetchProfiles(int limit) const {
  QList<CompressionProfile*> profiles = m_stored + m_inserted;
  std::stable_sort(profiles.begin(), profiles.end(),
                   [](const CompressionProfile* a, const CompressionProfile* b) {
                     if (a->rank() != b->rank()) return a->rank() < b->rank();
                     return a->m_age > b->m_age;
                   });
  if (limit >= 0 && profiles.size() > limit) profiles.resize(limit);
  return profiles;
}

bool ProfileStoreContext::isInserted(const CompressionProfile* profile) const {
  return m_inserted.contains(const_cast<CompressionProfile*>(profile));
}

bool ProfileStoreContext::isDeleted(const CompressionProfile* profile) const {
  return m_retired.contains(profile);
}

// Compares values and keeps no dirty flag, so an edit that is undone by hand leaves the profile
// unchanged and costs no write.
bool ProfileStoreContext::isChanged(const CompressionProfile* profile) const {
  const QVariantMap& committed = profile->m_committed;
  for (const auto& info : profileAttributes()) {
    const QVariant& current = profile->m_values[CompressionProfile::index(info.attribute)];
    if (!sameCanonicalValue(current, committed.value(QString::fromLatin1(info.name)))) return true;
  }
  return false;
}

bool ProfileStoreContext::hasChanges() const {
  if (!m_inserted.isEmpty() || !m_deleted.isEmpty()) return true;
  return std::any_of(m_stored.cbegin(), m_stored.cend(), [this](const auto* p) { return isChanged(p); });
}

// Writes insertions, updates and deletions in one transaction and touches the lists in memory only
// after the commit. After a failure all changes are thus still pending, and a further call tries
// them again.
platform::Result<> ProfileStoreContext::save() {
  // Comes before the check of m_open, so saving without changes succeeds even if the store could
  // not be opened.
  if (!hasChanges()) return platform::Result<>::success();
  if (!m_open) {
    return platform::Result<>::failure(QStringLiteral("The profile store could not be opened: ") +
                                       m_openError);
  }

  QList<CompressionProfile*> changed;
  for (CompressionProfile* profile : std::as_const(m_stored)) {
    if (isChanged(profile)) changed.append(profile);
  }

  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  if (!db.transaction()) return platform::Result<>::failure(describe(db.lastError()));

  QList<qint64> newRowIds;
  QString error;
  {
    auto valuesOf = [](const CompressionProfile* profile) {
      QVariantList values;
      for (const auto& info : profileAttributes()) {
        values << bindValue(info, profile->m_values[CompressionProfile::index(info.attribute)]);
      }
      return values;
    };
    QStringList placeholders;
    QStringList assignments;
    for (const auto& info : profileAttributes()) {
      placeholders << QStringLiteral("?");
      assignments << quoted(info.name) + QStringLiteral(" = ?");
    }
    const QString insertSql = QStringLiteral("INSERT INTO ") + kTable + QStringLiteral(" (") + columnList() +
                              QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) +
                              QLatin1Char(')');
    const QString updateSql = QStringLiteral("UPDATE ") + kTable + QStringLiteral(" SET ") +
                              assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE \"id\" = ?");
    const QString deleteSql = QStringLiteral("DELETE FROM ") + kTable + QStringLiteral(" WHERE \"id\" = ?");

    // The query lives in this block only, so it is gone before the commit or rollback below.
    QSqlQuery query(db);
    for (const CompressionProfile* profile : std::as_const(m_inserted)) {
      if (!run(query, insertSql, valuesOf(profile))) break;
      newRowIds.append(query.lastInsertId().toLongLong());
    }
    // A failed insertion ends the loop early and leaves fewer ids than profiles. That skips the
    // updates and deletions and keeps the error of the insertion as the last one.
    bool ok = newRowIds.size() == m_inserted.size();
    for (int i = 0; ok && i < changed.size(); ++i) {
      ok = run(query, updateSql, valuesOf(changed[i]) << QVariant::fromValue(changed[i]->m_rowId));
    }
    for (int i = 0; ok && i < m_deleted.size(); ++i) {
      ok = run(query, deleteSql, {QVariant::fromValue(m_deleted[i]->m_rowId)});
    }
    if (!ok) error = describe(query.lastError());
  }
  if (error.isEmpty() && !db.commit()) error = describe(db.lastError());
  if (!error.isEmpty()) {
    db.rollback();
    return platform::Result<>::failure(error);
  }

  for (int i = 0; i < m_inserted.size(); ++i) {
    CompressionProfile* profile = m_inserted[i];
    profile->m_rowId = newRowIds[i];
    // The row id replaces the provisional age. Ids were given in insertion order, so the new
    // profiles keep their order among themselves.
    profile->m_age = newRowIds[i];
    profile->setCommittedValues(profile->currentValues());
    m_stored.append(profile);
  }
  m_inserted.clear();
  for (CompressionProfile* profile : std::as_const(changed))
    profile->setCommittedValues(profile->currentValues());
  m_deleted.clear();
  Q_EMIT saved();
  return platform::Result<>::success();
}

// Deleted profiles return to m_stored before the loop over it, so their values are reset as well.
// Their place in the list does not matter, as fetchProfiles() sorts.
void ProfileStoreContext::rollback() {
  for (CompressionProfile* profile : std::as_const(m_inserted)) retire(profile);
  m_inserted.clear();
  for (CompressionProfile* profile : std::as_const(m_deleted)) {
    m_retired.remove(profile);
    m_stored.append(profile);
  }
  m_deleted.clear();
  for (CompressionProfile* profile : std::as_const(m_stored)) {
    const QVariantMap committed = profile->committedValues();
    for (const auto& info : profileAttributes()) {
      profile->storeValue(info.attribute, committed.value(QString::fromLatin1(info.name)));
    }
  }
  Q_EMIT objectsChanged();
}

void ProfileStoreContext::rollback(CompressionProfile* profile) {
  if (!profile || !m_stored.contains(profile)) return;
  const QVariantMap committed = profile->committedValues();
  for (const auto& info : profileAttributes()) {
    const QVariant value = committed.value(QString::fromLatin1(info.name));
    if (info.attribute == ProfileAttribute::title) {
      // QString treats a null and an empty string as equal, hence the second comparison.
      // setTitle() is called only for a real difference, unlike storeValue() for the other
      // attributes.
      if (profile->storedTitle() != value.toString() || profile->storedTitle().isNull() != value.isNull())
        profile->setTitle(value.toString());
    } else {
      profile->storeValue(info.attribute, value);
    }
  }
}

}  // namespace model
