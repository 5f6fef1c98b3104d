// The action's diagnostic lines: "(PDF Vindorax Action) " and the message, written as it is.
#pragma once

#include <QString>
#include <QVariant>

namespace action {

// argument is kept for the callers' sake; it adds nothing to the line. Any thread.
void RVLog(const QString& message, const QVariant& argument = QString());

}  // namespace action
