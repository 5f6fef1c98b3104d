/*
 * Presents the profiles of a store context as a list that follows the store. Each objectsChanged
 * signal leads to reload, which brings the rows in line with a fresh fetch instead of rebuilding
 * them, and title changes of single profiles refresh just their own row. The accessors narrow the
 * base class's plain objects to profiles.
 */
#include "model/profiles/CompressionProfilesArrayController.h"

#include "model/profiles/CompressionProfile.h"
#include "model/profiles/ProfileStoreContext.h"

namespace model {

namespace {

// Objects that are no profiles are left out, so the result can be shorter than the list passed in.
template <typename T>
QList<CompressionProfile*> asProfiles(const QList<T*>& objects) {
  QList<CompressionProfile*> profiles;
  for (QObject* object : objects)
    if (auto* profile = qobject_cast<CompressionProfile*>(object)) profiles.append(profile);
  return profiles;
}

}  // namespace

CompressionProfilesArrayController::CompressionProfilesArrayController(ProfileStoreContext* context,
                                                                       QObject* parent)
    : ExtendedArrayController(parent), m_context(context) {
  Q_ASSERT(context);
  connect(context, &ProfileStoreContext::objectsChanged, this, &CompressionProfilesArrayController::reload);
  // The signal covers later changes only; the profiles already in the store are fetched here.
  reload();
}

CompressionProfilesArrayController::~CompressionProfilesArrayController() = default;

QList<CompressionProfile*> CompressionProfilesArrayController::profiles() const {
  return asProfiles(arrangedObjects());
}

QList<CompressionProfile*> CompressionProfilesArrayController::selectedProfiles() const {
  return asProfiles(selectedObjects());
}

QList<CompressionProfile*> CompressionProfilesArrayController::targetProfiles() const {
  return asProfiles(targetObjects());
}

CompressionProfile* CompressionProfilesArrayController::firstTargetProfile() const {
  const QList<CompressionProfile*> targets = targetProfiles();
  return targets.isEmpty() ? nullptr : targets.first();
}

CompressionProfile* CompressionProfilesArrayController::profileAt(int row) const {
  return qobject_cast<CompressionProfile*>(objectAt(row));
}

void CompressionProfilesArrayController::reload() {
  if (!m_context) return;
  const QList<CompressionProfile*> fetched = m_context->fetchProfiles();
  const QList<QObject*> order(fetched.cbegin(), fetched.cend());
  QList<QObject*> gone;
  // Collected first and removed together, so the list is not altered while it is walked.
  for (QObject* object : arrangedObjects())
    if (!order.contains(object)) gone.append(object);
  removeObjects(gone);
  for (QObject* object : order)
    if (rowOf(object) < 0) addObject(object);
  // Comes last, when the rows hold the fetched profiles, since newly added ones need not have
  // landed in their fetched position.
  arrangeInOrder(order);
}

void CompressionProfilesArrayController::objectAdded(QObject* object) {
  auto* profile = qobject_cast<CompressionProfile*>(object);
  if (!profile) return;
  connect(profile, &CompressionProfile::titleChanged, this, [this, profile] {
    // Looked up when the signal arrives, because a row remembered at connection time goes stale
    // once profiles are added, removed or reordered.
    const int row = rowOf(profile);
    if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole});
  });
}

void CompressionProfilesArrayController::objectRemoved(QObject* object) {
  // Matches the connection made in objectAdded, whose context object is this controller; other
  // receivers of the profile's signals stay connected.
  disconnect(object, nullptr, this, nullptr);
}

}  // namespace model
