// The action's log lines go to the system log layer, never through a format string.
#include "action/RVLog.h"

#include <platform/Log.h>

namespace action {

void RVLog(const QString& message, const QVariant&) {
  platform::log(QStringLiteral("(PDF Vindorax Action) ") + message);
}

}  // namespace action
