// Holds back each smaller result until the engine's next call shows it was written.
#include "WrittenResultTracker.h"

namespace pdvx {

void WrittenResultTracker::progressed(double originalSize, double compressedSize) {
  confirmPending();
  // A result that is not smaller is left alone by the engine: nothing to wait for.
  if (originalSize > compressedSize) m_pending = Sizes{originalSize, compressedSize};
}

void WrittenResultTracker::completed(int writtenCount) {
  if (!m_pending) return;
  if (writtenCount > m_recorded)
    confirmPending();
  else
    m_pending.reset();  // the completion reports that this result could not be put in place
}

void WrittenResultTracker::finished() {
  confirmPending();
}

void WrittenResultTracker::confirmPending() {
  if (!m_pending) return;
  const Sizes sizes = *m_pending;
  m_pending.reset();
  ++m_recorded;
  if (m_record) m_record(sizes.original, sizes.compressed);
}

}  // namespace pdvx
