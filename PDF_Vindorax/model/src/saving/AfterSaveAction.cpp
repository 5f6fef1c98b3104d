/*
 * Decides what follows a save without doing it: the chosen action becomes a plan for the caller,
 * and an empty file list returns the default plan.
 */
#include "model/saving/AfterSaveAction.h"

namespace model {

AfterSavePlan afterSavePlan(AfterSaveActionType action, SavedFiles saved, const QList<QUrl>& files) {
  AfterSavePlan plan;
  if (files.isEmpty()) return plan;
  plan.files = files;
  switch (action) {
    case AfterSaveActionType::nothing:
      plan.step = AfterSavePlan::Step::nothing;
      break;
    case AfterSaveActionType::revealInFileManager:
      plan.step = AfterSavePlan::Step::reveal;
      break;
    case AfterSaveActionType::openInDefaultViewer:
      // Only copies can lead to a question, and only above the limit; exactly that many still open
      // directly.
      plan.step = saved == SavedFiles::copies && files.size() > kMostFilesOpenedWithoutAsking
                      ? AfterSavePlan::Step::askThenOpen
                      : AfterSavePlan::Step::open;
      break;
  }
  return plan;
}

}  // namespace model
