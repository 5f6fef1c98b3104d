// A request to the intents host, read from its command line or from a JSON document: the intent
// with its parameters, and what the host does around it.
#pragma once

#include "intents/Intent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace intents {

struct IntentRequest {
  std::shared_ptr<Intent> intent;  // none for --help
  bool help = false;
  bool gui = false;      // ask for missing values in dialogs
  QString copyToFolder;  // copy the result files there (absolute), never overwriting
};

struct IntentRequestParse {
  IntentRequest request;
  QString error;  // why the arguments cannot be used; empty when they can
};

// Reads the arguments (without the program path). With a command ("compress", "extract-images",
// "bitmap") the parameters come from options and the files from the remaining arguments; without
// one, standardInput holds the JSON request. Relative paths are resolved in workingDirectory.
IntentRequestParse parseIntentRequest(const QStringList& arguments, const QString& workingDirectory,
                                      const std::function<QByteArray()>& readStandardInput);

// A file given by its path (relative ones resolved in workingDirectory), named as the path names it.
IntentFile intentFileAtPath(const QString& path, const QString& workingDirectory);

// The text of --help.
QString intentsHelpText();

}  // namespace intents
