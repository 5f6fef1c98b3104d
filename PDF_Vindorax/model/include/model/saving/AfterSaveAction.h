// What follows a save that made a new file: nothing, the file manager showing the files, or the
// default PDF application opening them (after a question when that would open many files).
#pragma once

#include "model/settings/Settings.h"

#include <QList>
#include <QUrl>

namespace model {

// More copies than this are opened only after the user agreed.
inline constexpr int kMostFilesOpenedWithoutAsking = 10;

// Which command wrote the files.
enum class SavedFiles {
  one,       // save as of one result, restore of one original
  copies,    // copies of several results
  restores,  // several originals restored into a folder
};

struct AfterSavePlan {
  enum class Step { nothing, reveal, open, askThenOpen };
  Step step = Step::nothing;
  QList<QUrl> files;  // in the order they are revealed or opened
};

// The plan for files written by saved, by the setting's value at the time the writes ended.
// Nothing is done for no files.
AfterSavePlan afterSavePlan(AfterSaveActionType action, SavedFiles saved, const QList<QUrl>& files);

}  // namespace model
