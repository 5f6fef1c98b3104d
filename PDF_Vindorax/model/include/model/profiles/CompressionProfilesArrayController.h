// The stored compression profiles as a list with a selection: the list the profile editor, the
// profiles pane and their tables show, always in the store's rank order.
#pragma once

#include "model/filelist/ExtendedArrayController.h"
#include "model/profiles/ProfileStoreContext.h"

#include <QList>
#include <QPointer>

namespace model {

class CompressionProfile;

// Main thread. Follows its context: profiles inserted, deleted or rolled back appear and go, and
// the order is the context's fetch order (rank, equal ranks newest first) after every change. The
// profiles belong to the context; the list only shows them. The display role is the shown title.
class CompressionProfilesArrayController : public ExtendedArrayController {
  Q_OBJECT
 public:
  explicit CompressionProfilesArrayController(ProfileStoreContext* context, QObject* parent = nullptr);
  ~CompressionProfilesArrayController() override;

  ProfileStoreContext* context() const { return m_context; }
  QList<CompressionProfile*> profiles() const;  // arranged order
  QList<CompressionProfile*> selectedProfiles() const;
  QList<CompressionProfile*> targetProfiles() const;
  // The first of targetProfiles(), or none.
  CompressionProfile* firstTargetProfile() const;
  CompressionProfile* profileAt(int row) const;

  // Takes the context's profiles and order again (done on every change of the context).
  void reload();

 protected:
  void objectAdded(QObject* object) override;
  void objectRemoved(QObject* object) override;

 private:
  QPointer<ProfileStoreContext> m_context;
};

}  // namespace model
