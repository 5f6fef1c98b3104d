// The result of compressing one original with one compression profile, with its state machine,
// the notifications the rest of the application follows and the texts the windows show.
#pragma once

#include "model/documents/CompressionState.h"
#include "model/documents/PDFFile.h"
#include "model/profiles/CompressionProfile.h"

#include <engine/EngineError.h>

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

Q_MOC_INCLUDE("model/documents/OriginalPDFFile.h")

namespace model {

class OriginalPDFFile;

// Posted on the default centre, on the main thread, with the variant as object: after every
// change of state (the file removals post it with the removed original), when a compression is
// handed to the engine, and every time hasBeenSuccessfulyCompressed is set to true.
inline constexpr char RVCompressionStateHasChangedNotification[] = "RVCompressionStateHasChangedNotification";
inline constexpr char RVCompressionHasStartedNotification[] = "RVCompressionHasStartedNotification";
inline constexpr char RVCompressionHasBeenSuccessfullNotification[] =  // sic
    "RVCompressionHasBeenSuccessfullNotification";

// The number of compressions since the completion notification last announced them: one more
// for every variant that starts compressing, one less for every variant stopped while
// compressing; never below 0. Main thread; the completion notification resets it.
int compressionsSinceLastNotification();
void setCompressionsSinceLastNotification(int count);

// One variant, owned by its original (its QObject parent). Everything runs on the main thread;
// only the compression itself runs on the engine's queue. Every compression carries a job
// number and a working file of its own; a result is applied only to the job that is current,
// so a stopped, restarted or removed variant never takes a stale result.
class CompressedPDFFile : public PDFFile {
  Q_OBJECT
  // The raw value of the state (-1, 0, 1, 2 or 3), as bindings and the file list see it.
  Q_PROPERTY(int state READ stateRawValue WRITE setStateRawValue NOTIFY stateChanged)
  Q_PROPERTY(bool isCompressing READ isCompressing WRITE setIsCompressing NOTIFY isCompressingChanged)
  Q_PROPERTY(bool hasBeenSuccessfulyCompressed READ hasBeenSuccessfulyCompressed WRITE
                 setHasBeenSuccessfulyCompressed NOTIFY hasBeenSuccessfulyCompressedChanged)
  Q_PROPERTY(
      bool originalHasBeenOverwrittenSinceLastCompression READ originalHasBeenOverwrittenSinceLastCompression
          WRITE setOriginalHasBeenOverwrittenSinceLastCompression NOTIFY
              originalHasBeenOverwrittenSinceLastCompressionChanged)
  Q_PROPERTY(QString savedFileSizeString READ savedFileSizeString NOTIFY resultChanged)
  Q_PROPERTY(double percentValue READ percentValue NOTIFY resultChanged)
  Q_PROPERTY(QString procentualReductionString READ procentualReductionString NOTIFY resultChanged)
  Q_PROPERTY(QString percentReductionString READ percentReductionString NOTIFY resultChanged)
  Q_PROPERTY(QString sizeAndReductionString READ sizeAndReductionString NOTIFY resultChanged)
  Q_PROPERTY(QString originalToCompressedSizeString READ originalToCompressedSizeString NOTIFY resultChanged)
  Q_PROPERTY(QString menuTitle READ menuTitle NOTIFY resultChanged)
  Q_PROPERTY(QString shareText READ shareText NOTIFY resultChanged)
  Q_PROPERTY(model::CompressionProfile* compressionProfile READ compressionProfile CONSTANT)
  Q_PROPERTY(model::OriginalPDFFile* originalFile READ originalFile CONSTANT)

 public:
  // A variant in state waitingForCompressionToBegin, moved to passwordProtected (with the
  // setter's effects) when the original is protected.
  CompressedPDFFile(CompressionProfile* profile, OriginalPDFFile* original);
  ~CompressedPDFFile() override;

  CompressionState state() const { return m_state; }
  void setState(CompressionState state);
  int stateRawValue() const { return rawValue(m_state); }
  void setStateRawValue(int value);  // values that are no state are ignored

  bool isCompressing() const { return m_isCompressing; }
  void setIsCompressing(bool compressing);
  bool hasBeenSuccessfulyCompressed() const { return m_hasBeenSuccessfulyCompressed; }  // sic
  void setHasBeenSuccessfulyCompressed(bool successful);
  bool originalHasBeenOverwrittenSinceLastCompression() const { return m_originalHasBeenOverwritten; }
  void setOriginalHasBeenOverwrittenSinceLastCompression(bool overwritten);
  bool compressionHasBeenStopped() const { return m_compressionHasBeenStopped; }
  void setCompressionHasBeenStopped(bool stopped) { m_compressionHasBeenStopped = stopped; }
  // Working files of superseded compressions; results written there are ignored.
  QList<QUrl> oldTmpFileURLs() const { return m_oldTmpFileURLs; }
  // True while the engine has a job of this variant that it has not answered yet (also a stopped
  // one): the engine may still read the original's working copy.
  bool engineHasRunningJobs() const { return !m_runningOutputs.isEmpty(); }

  CompressionProfile* compressionProfile() const { return m_compressionProfile; }
  void setCompressionProfile(CompressionProfile* profile) { m_compressionProfile = profile; }
  OriginalPDFFile* originalFile() const { return m_originalFile; }

  // The two ways the windows drive a variant. start(): from waiting, sets compressing, clears
  // the stop flag and starts the compression; in other states nothing happens. stop(): while
  // compressing, sets the stop flag, clears isCompressing and sets the state back to waiting.
  void start();
  void stop();

  // Hands the variant to the engine once the original's working copy is ready (retried every
  // 0.5 s until then, unless the variant was stopped in between).
  void startCompression();
  // Judges the result of the current job: successful when there was no error and the output is
  // smaller than the original; otherwise failed, and the next profile may be tried.
  void evaluateCompressionResult(const std::optional<engine::EngineError>& error);
  // Copies the original's tags (and hidden-extension flag, where the platform has one) onto the
  // working file; failures are logged.
  void applyOriginalAttributes();
  // Sets the original's status mark from this variant, when it is the one the mark shows.
  void updateStatusImage();

  // Texts and values the windows show.
  double percentValue() const;
  QString percentReductionString() const;
  QString sizeAndReductionString() const;
  QString savedFileSizeString() const;
  QString originalToCompressedSizeString() const;
  QString menuTitle() const;
  // "Size reduced by …", or the advice to try a stronger profile when nothing was reduced.
  QString procentualReductionString() const;
  // The text the share command offers; empty (nothing to offer) when nothing was reduced.
  QString shareText() const;
  // The size text of this variant: its file-style byte count, or "reading file…".
  QString sizeText() const;

  // Makes a readable copy of the working file named like the original, in a folder of this
  // variant's own inside the private temporary folder (replacing the previous copy), on the
  // shared file queue; completion runs once on the main thread with the copy's URL, or an empty
  // URL and the reason.
  void temporaryFileURLWithOriginalName(
      std::function<void(const QUrl& url, const QString& error)> completion);

  // The address of the product's web page that shareText names.
  static QString productWebPage();

 Q_SIGNALS:
  void stateChanged();
  void isCompressingChanged();
  void hasBeenSuccessfulyCompressedChanged();
  void originalHasBeenOverwrittenSinceLastCompressionChanged();
  // The size, the state or the original's size changed: the derived texts may read differently.
  void resultChanged();

 protected:
  QString documentPassword() const override;

 private:
  friend class OriginalPDFFile;

  void handleCompressionResult(quint64 job, const QString& outputPath,
                               const std::optional<engine::EngineError>& error);
  void tryNextProfile();
  // Gives the variant a new working-file name; the old one is kept in oldTmpFileURLs, and its
  // file deleted at once unless a running job may still write it.
  void retireWorkingFile();
  // Called by the original when it lets go of this variant: a running compression is stopped.
  void detachFromOriginal();
  void failWithoutCompressing(const QString& reason);

  bool m_compressionHasBeenStopped = false;
  QList<QUrl> m_oldTmpFileURLs;
  CompressionState m_state = CompressionState::waitingForCompressionToBegin;
  bool m_isCompressing = false;
  bool m_hasBeenSuccessfulyCompressed = false;
  QPointer<CompressionProfile> m_compressionProfile;
  OriginalPDFFile* m_originalFile;
  bool m_originalHasBeenOverwritten = false;

  bool m_detached = false;
  bool m_tmpFileNameUsed = false;   // a job has written (or writes) the current working file
  quint64 m_currentJob = 0;         // the job whose result counts; 0: none
  quint64 m_lastJob = 0;            // the last job number handed out
  quint64 m_startRequest = 0;       // the latest start; older pending retries give way to it
  QList<QString> m_runningOutputs;  // outputs of jobs the engine has not answered yet
  QString m_shareFolder;
};

}  // namespace model
