// The quoting rules of desktop entries, of key files and of the shell.
#include "automation/CommandQuoting.h"

namespace automation {

namespace {

// The string-value escapes of desktop entries and key files: a backslash is written as two.
QString stringValueEscaped(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return escaped;
}

// Words made only of these need no quotes in a shell.
bool plainWord(const QString& word) {
  if (word.isEmpty()) return false;
  for (const QChar c : word)
    if (!c.isLetterOrNumber() && !QStringLiteral("_-./+=:,@").contains(c)) return false;
  return true;
}

}  // namespace

QString desktopExecArgument(const QString& argument) {
  QString quoted;
  quoted.reserve(argument.size() + 2);
  quoted.append(QLatin1Char('"'));
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted.append(QLatin1Char('\\'));
    if (c == QLatin1Char('%')) quoted.append(QLatin1Char('%'));  // a field code otherwise
    quoted.append(c);
  }
  quoted.append(QLatin1Char('"'));
  return stringValueEscaped(quoted);
}

QString shellQuoted(const QString& argument) {
  QString quoted = argument;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellCommand(const QStringList& words, const QString& trailer) {
  QStringList quoted;
  for (const QString& word : words) {
    QString w = plainWord(word) ? word : shellQuoted(word);
    w.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.append(w);
  }
  if (!trailer.isEmpty()) quoted.append(trailer);
  return quoted.join(QLatin1Char(' '));
}

QString keyFileShellCommand(const QStringList& words, const QString& trailer) {
  return stringValueEscaped(shellCommand(words, trailer));
}

bool programUsableInDesktopEntry(const QString& program) {
  return !program.contains(QLatin1Char('%'));
}

QString programWithPercentMessage(const QString& program) {
  return QStringLiteral(
             "%1 holds a %, which desktop entries cannot start; install PDF Vindorax in a folder "
             "without one to use this entry.")
      .arg(program);
}

bool hasControlCharacters(const QString& text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

}  // namespace automation
