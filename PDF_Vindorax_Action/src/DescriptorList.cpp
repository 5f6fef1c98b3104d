// Items of a workflow's input.
#include "action/DescriptorList.h"

#include <QDir>

namespace action {

// Carries the files of a run to the action as a list of items. Paths become absolute, cleaned file
// URLs, and the reader goes through the list by index and asks each item for its URL; text items
// and URLs that are not local give none.
Descriptor Descriptor::withFileURL(const QUrl& url) {
  Descriptor item;
  item.m_url = url;
  return item;
}

Descriptor Descriptor::withText(const QString& text) {
  Descriptor item;
  item.m_text = text;
  return item;
}

std::optional<QUrl> Descriptor::fileURLValue() const {
  if (m_url && m_url->isLocalFile()) return m_url;
  return std::nullopt;
}

DescriptorList DescriptorList::ofPaths(const QStringList& paths, const QString& workingDirectory) {
  DescriptorList list;
  for (const QString& path : paths)
    list.append(Descriptor::withFileURL(
        QUrl::fromLocalFile(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path)))));
  return list;
}

std::optional<Descriptor> DescriptorList::descriptorAtIndex(int index) const {
  // Indexes start at 1: with three items 1 to 3 are valid, while 0 and 4 give no value.
  if (index < 1 || index > numberOfItems()) return std::nullopt;
  return m_items.at(index - 1);
}

QString DescriptorList::description() const {
  QStringList items;
  for (const Descriptor& item : m_items) {
    const std::optional<QUrl> url = item.fileURLValue();
    items.append(QLatin1Char('"') +
                 (url ? QString::fromUtf8(url->toEncoded()) : QStringLiteral("(no file)")) +
                 QLatin1Char('"'));
  }
  return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace action
