// What the actions ask of the engine, as one seam: the real engine by default, a fake in tests.
#pragma once

#include <engine/ProfileRun.h>

#include <QString>

#include <functional>
#include <optional>

namespace intents {

struct IntentEngine {
  // Batch compression (ProfileRun::sharedCompressor() when empty).
  engine::ProfileRun::BatchCompress batchCompress;

  // Writes the images of the PDF at inputPath into outputFolder (both absolute) and gives the
  // reason when the document could not be opened. Runs on the calling thread; the real one
  // serialises extractions and leaves the working directory as it was.
  using ExtractImages =
      std::function<std::optional<QString>(const QString& inputPath, const QString& outputFolder)>;
  ExtractImages extractImages;

  // Writes the PDF of page images of inputPath at resolution (dots per inch), the pages encoded
  // at quality (1 to 100), to outputPath; gives the reason when it did not. Calling thread.
  using ConvertToBitmap = std::function<std::optional<QString>(const QString& inputPath, int resolution,
                                                               int quality, const QString& outputPath)>;
  ConvertToBitmap convertToBitmap;

  // Where each request makes its private folder of results (empty: AppPaths' results folder).
  QString resultsFolder;

  // This engine with every empty part filled with the real one.
  IntentEngine completed() const;
};

}  // namespace intents
