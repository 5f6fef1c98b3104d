// The workflow action that compresses the PDF files of a workflow's input with its own parameters
// as the profile, shows the progress, hands on the written paths and adds the sizes to "aa.plist".
#pragma once

#include "action/BundleAction.h"
#include "action/PDFVindoraxAutomatorError.h"

#include <engine/ProfileRun.h>

namespace action {

// The parameters the run reads besides the profile keys.
namespace ActionKey {
inline constexpr char replaceExistingFiles[] = "replaceExistingFiles";
inline constexpr char saveOutputAtInputLocation[] = "saveOutputAtInputLocation";
inline constexpr char outputPath[] = "outputPath";
inline constexpr char postfix[] = "postfix";
}  // namespace ActionKey

class PDF_Vindorax_Action : public BundleAction {
  Q_OBJECT
 public:
  // compressor: the engine's batch compression (the shared compressor when empty).
  explicit PDF_Vindorax_Action(QVariantMap definition = bundleDefinition(),
                               engine::ProfileRun::BatchCompress compressor = {}, QObject* parent = nullptr);

  // The action's own definition, with its default parameters.
  static QVariantMap bundleDefinition();

  void opened() override;
  void activated() override;
  void closed() override;
  void parametersUpdated() override;
  void updateParameters() override;

  // Every parameter the action holds takes its default again; one the defaults lack is removed.
  void resetToDefaultParameters();

  // The engine's callbacks: the progress with the sizes of one compressed file, and the end of the
  // run with what became of every input.
  void reportProgress(double fraction, double originalSize, double compressedSize);
  void actionDidFinish(const engine::ProfileRunSummary& summary);

  // Adds one pair of sizes (bytes, fractions dropped) to "aa.plist" under its lock.
  static void addToStatisticsFile(double originalSize, double compressedSize);

 protected:
  void run(const QVariant& input) override;

 private:
  void finishWithError(const PDFVindoraxAutomatorError& error);

  engine::ProfileRun::BatchCompress m_compressor;
};

}  // namespace action
