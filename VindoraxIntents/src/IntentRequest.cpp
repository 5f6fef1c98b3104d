// Reading a request from the command line or from JSON.
#include "intents/IntentRequest.h"

#include "intents/CreateBitmapPDFIntent.h"
#include "intents/CreateCompressedPDFIntent.h"
#include "intents/RunImageExtractionIntent.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

#include <cmath>
#include <limits>
#include <optional>

namespace intents {

namespace {

// The command of the command line and the intent of the definition name the same thing.
struct IntentName {
  const char* command;
  const char* intent;
};
// makeIntent accepts either spelling wherever it is called, so a JSON request may say "compress"
// and the command line may say "CreateCompressedPDF".
constexpr IntentName kIntentNames[] = {
    {"compress", "CreateCompressedPDF"},
    {"extract-images", "RunImageExtraction"},
    {"bitmap", "CreateBitmapPDF"},
};

std::shared_ptr<Intent> makeIntent(const QString& name) {
  for (const IntentName& known : kIntentNames) {
    if (name != QLatin1String(known.command) && name != QLatin1String(known.intent)) continue;
    const QLatin1String intent(known.intent);
    if (intent == QLatin1String("CreateCompressedPDF")) return std::make_shared<CreateCompressedPDFIntent>();
    if (intent == QLatin1String("RunImageExtraction")) return std::make_shared<RunImageExtractionIntent>();
    // Reached by the one row not tested above. A further row in the table needs its own branch
    // before this line, or it would make a bitmap intent.
    return std::make_shared<CreateBitmapPDFIntent>();
  }
  return nullptr;
}

// Surrounding spaces are allowed, so " 60 " gives 60. Empty text, "60.5" and numbers beyond 64
// bits give nothing. Ranges are not checked here, so "-5" is a valid number at this point.
std::optional<qint64> wholeNumber(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Sets the parameter of an image-settings intent; false when the intent takes no such parameter.
bool setSetting(Intent& intent, const QString& key, qint64 value) {
  auto* settings = dynamic_cast<ImageSettingsIntent*>(&intent);
  // The callers treat this differently: the command line reports an error, while a JSON request
  // simply has the value ignored.
  if (!settings) return false;
  (key == QLatin1String("imageQuality") ? settings->imageQuality : settings->imageResolution) = value;
  return true;
}

IntentRequestParse failed(const QString& error) {
  IntentRequestParse parse;
  parse.error = error;
  return parse;
}

// Returns the error text, empty when the file was set. A plain string is a path; in an object,
// "path" is tried before "url", so the URL is ignored when both are strings.
QString readFile(const QJsonValue& value, const QString& workingDirectory, IntentFile* file) {
  if (value.isString()) {
    *file = intentFileAtPath(value.toString(), workingDirectory);
    return {};
  }
  if (!value.isObject()) return QStringLiteral("Every entry of \"files\" must be a path or an object.");
  const QJsonObject object = value.toObject();
  // toString gives an empty string for a key that is absent or not a string, which IntentFile
  // takes as no name or no type.
  const QString filename = object.value(QStringLiteral("filename")).toString();
  const QString type = object.value(QStringLiteral("typeIdentifier")).toString();
  if (object.value(QStringLiteral("path")).isString()) {
    const IntentFile atPath =
        intentFileAtPath(object.value(QStringLiteral("path")).toString(), workingDirectory);
    *file = IntentFile::fileWithFileURL(*atPath.fileURL(), filename.isEmpty() ? atPath.filename() : filename,
                                        type);
    return {};
  }
  if (object.value(QStringLiteral("url")).isString()) {
    const QUrl url(object.value(QStringLiteral("url")).toString());
    // A valid web address is refused too, because the handlers work on local paths.
    if (!url.isValid() || !url.isLocalFile())
      return QStringLiteral("The URL %1 does not name a local file.")
          .arg(object.value(QStringLiteral("url")).toString());
    *file = IntentFile::fileWithFileURL(url, filename, type);
    return {};
  }
  *file = IntentFile::withoutURL(filename);
  // An object with neither a path nor a URL is accepted as a file known by name. The compression
  // and bitmap handlers later list it as failed with "The file has no path."
  return {};
}

// The request comes in with what the command line already set, such as gui and copyToFolder, and
// the intent from the JSON is added to it.
IntentRequestParse parseJson(const QByteArray& json, const QString& workingDirectory, IntentRequest request) {
  if (json.trimmed().isEmpty())
    return failed(QStringLiteral("No command was given, and standard input holds no JSON request."));
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    return failed(QStringLiteral("The JSON request cannot be read: %1 (at byte %2).")
                      .arg(parseError.errorString())
                      .arg(parseError.offset));
  if (!document.isObject()) return failed(QStringLiteral("The JSON request must be an object."));
  const QJsonObject object = document.object();
  const QString name = object.value(QStringLiteral("intent")).toString();
  request.intent = makeIntent(name);
  if (!request.intent)
    return failed(name.isEmpty() ? QStringLiteral("The JSON request names no \"intent\".")
                                 : QStringLiteral("Unknown intent \"%1\".").arg(name));

  for (const char* key : {"imageQuality", "imageResolution"}) {
    const QJsonValue value = object.value(key);
    // Absent and null both leave the parameter unset, so that it counts as missing and can be
    // asked for, instead of being an error here.
    if (value.isUndefined() || value.isNull()) continue;
    const double number = value.toDouble(std::nan(""));
    // A value that is not a number fails the isDouble test, so "150" in quotes is refused, as is
    // 150.5, while 150.0 passes. The limit of 1e15 lies below 2^53, where doubles still hold each
    // whole number exactly, and it keeps the cast to qint64 in range.
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 1e15)
      return failed(QStringLiteral("\"%1\" must be a whole number.").arg(key));
    setSetting(*request.intent, key, static_cast<qint64>(number));  // extraction has no settings
  }

  const QJsonValue files = object.value(QStringLiteral("files"));
  // An absent list leaves files unset, which counts as missing. An empty list is set as given, and
  // the compression and bitmap handlers answer it with "No file was given."
  if (!files.isUndefined() && !files.isNull()) {
    if (!files.isArray()) return failed(QStringLiteral("\"files\" must be a list."));
    QList<IntentFile> list;
    for (const QJsonValue& entry : files.toArray()) {
      IntentFile file;
      const QString error = readFile(entry, workingDirectory, &file);
      // One unusable entry refuses the whole request, before any file is worked on.
      if (!error.isEmpty()) return failed(error);
      list.append(file);
    }
    request.intent->files = list;
  }
  IntentRequestParse parse;
  parse.request = std::move(request);
  return parse;
}

}  // namespace

IntentFile intentFileAtPath(const QString& path, const QString& workingDirectory) {
  // Resolves the path as text, without asking whether the file exists: "../b.pdf" in /home/u/docs
  // becomes /home/u/b.pdf. The result has a URL in each case, which readFile relies on when it
  // dereferences fileURL().
  const QString absolute = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
  return IntentFile::fileWithFileURL(QUrl::fromLocalFile(absolute), QFileInfo(absolute).fileName());
}

IntentRequestParse parseIntentRequest(const QStringList& arguments, const QString& workingDirectory,
                                      const std::function<QByteArray()>& readStandardInput) {
  IntentRequest request;
  QStringList files;
  // Settings are collected first because an option may stand before the command, when there is no
  // intent yet to put them in.
  QList<std::pair<QString, qint64>> settings;  // key, value, in the order given
  bool afterSeparator = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    // A lone "-" counts as a plain argument, not as an option, and after "--" everything does.
    if (afterSeparator || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      // The first plain argument before "--" is the command and later ones are files. In "compress
      // -- -a.pdf" the file is "-a.pdf". After "--" no command is looked for, so "-- compress"
      // gives a file and is refused below.
      if (!request.intent && !afterSeparator) {
        request.intent = makeIntent(argument);
        if (!request.intent) return failed(QStringLiteral("Unknown command \"%1\".").arg(argument));
      } else {
        files.append(argument);
      }
      continue;
    }
    if (argument == QLatin1String("--")) {
      afterSeparator = true;
      continue;
    }
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      // The loop goes on after this, so an unknown option elsewhere in the arguments is still
      // reported instead of the help.
      request.help = true;
      continue;
    }
    if (argument == QLatin1String("--gui")) {
      request.gui = true;
      continue;
    }
    // Splits at the first equals sign, so "--copy-to=a=b" names the folder "a=b".
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const QString option = equals < 0 ? argument : argument.left(equals);
    const bool takesValue = option == QLatin1String("--copy-to") || option == QLatin1String("--quality") ||
                            option == QLatin1String("--resolution");
    // The switches without a value were matched in full above, so "--gui=1" ends here as unknown.
    if (!takesValue) return failed(QStringLiteral("Unknown option \"%1\".").arg(argument));
    QString value;
    if (equals >= 0) {
      value = argument.mid(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument whatever it looks like and steps over it. "--quality -5" therefore
      // reads -5 as the value and not as an option.
      value = arguments.at(++i);
    } else {
      return failed(QStringLiteral("%1 needs a value.").arg(option));
    }
    if (option == QLatin1String("--copy-to")) {
      // An empty folder would otherwise resolve to the working directory itself.
      if (value.isEmpty()) return failed(QStringLiteral("--copy-to needs a folder."));
      request.copyToFolder = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(value));
      continue;
    }
    const std::optional<qint64> number = wholeNumber(value);
    if (!number) return failed(QStringLiteral("%1 must be a whole number, not \"%2\".").arg(option, value));
    settings.append({option == QLatin1String("--quality") ? QStringLiteral("imageQuality")
                                                          : QStringLiteral("imageResolution"),
                     *number});
  }
  // Comes before the check for a command, so help needs neither a command nor standard input.
  if (request.help) return {request, {}};

  if (!request.intent) {
    // Refused instead of ignored, because the JSON request brings its own files and settings and
    // these would be lost without notice.
    if (!files.isEmpty() || !settings.isEmpty())
      return failed(
          QStringLiteral("--quality, --resolution and files go with a command; a JSON request on "
                         "standard input holds them itself."));
    // Standard input is read at this point alone, after the arguments have proved usable, so a run
    // with a command does not wait for input. Without a reader the empty text leads to the error
    // for a missing request.
    return parseJson(readStandardInput ? readStandardInput() : QByteArray(), workingDirectory, request);
  }
  // Applied in the order given, so the last one counts: "--quality 60 --quality 80" gives 80. An
  // intent without image settings fails at the first of them.
  for (const auto& [key, value] : settings) {
    if (!setSetting(*request.intent, key, value))
      return failed(QStringLiteral("%1 takes no --quality or --resolution.").arg(request.intent->name()));
  }
  // Without files the parameter stays unset, not an empty list, so that it is seen as missing and
  // can be asked for.
  if (!files.isEmpty()) {
    QList<IntentFile> list;
    for (const QString& path : files) list.append(intentFileAtPath(path, workingDirectory));
    request.intent->files = list;
  }
  return {request, {}};
}

QString intentsHelpText() {
  // The commands, options and ranges are written out by hand here. A change to kIntentNames, to
  // the options parsed above or to the limits in ParameterResolution.h has to be repeated in this
  // text.
  return QStringLiteral(
      "Usage:\n"
      "  pdf-vindorax-intents compress --quality N --resolution DPI [options] FILE.pdf...\n"
      "  pdf-vindorax-intents extract-images [options] FILE.pdf...\n"
      "  pdf-vindorax-intents bitmap --resolution DPI --quality N [options] FILE.pdf...\n"
      "  pdf-vindorax-intents [options] < request.json\n"
      "\n"
      "Runs one of PDF Vindorax's actions on PDF files and prints its response as JSON.\n"
      "  compress        compresses the files with an image quality (1-100) and resolution (1-1000 dpi)\n"
      "  extract-images  writes the images of every file into a folder of its own\n"
      "  bitmap          turns every page into an image at the resolution, encoded at the quality\n"
      "\n"
      "A JSON request names the intent (CreateCompressedPDF, RunImageExtraction or CreateBitmapPDF),\n"
      "its files (paths, or objects with \"path\" or a file \"url\", \"filename\", \"typeIdentifier\")\n"
      "and imageQuality and imageResolution, for example:\n"
      "  {\"intent\": \"CreateCompressedPDF\", \"imageQuality\": 60, \"imageResolution\": 150,\n"
      "   \"files\": [\"report.pdf\"]}\n"
      "\n"
      "Options:\n"
      "  --gui            asks in a dialog for a value that is missing\n"
      "  --copy-to DIR    copies the result files into DIR, never overwriting a file there\n"
      "  --help           shows this text\n"
      "Files after -- are taken as files even when they begin with a hyphen.\n"
      "\n"
      "Exit status: 0 when the response is a success, 1 when it is not, 2 when the arguments or the\n"
      "request cannot be used.");
}

}  // namespace intents
