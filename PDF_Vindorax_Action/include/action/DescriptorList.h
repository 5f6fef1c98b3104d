// The input of a workflow action: a list of items numbered from 1, each of which may carry a
// file URL (items without one are passed over by the action).
#pragma once

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace action {

class Descriptor {
 public:
  Descriptor() = default;
  static Descriptor withFileURL(const QUrl& url);
  static Descriptor withText(const QString& text);  // an item that is no file

  std::optional<QUrl> fileURLValue() const;

 private:
  std::optional<QUrl> m_url;
  QString m_text;
};

class DescriptorList {
 public:
  DescriptorList() = default;
  // One file item per path (made absolute in workingDirectory).
  static DescriptorList ofPaths(const QStringList& paths, const QString& workingDirectory);

  void append(const Descriptor& item) { m_items.append(item); }
  int numberOfItems() const { return static_cast<int>(m_items.size()); }
  // The item at index 1 to numberOfItems(); nothing for any other index.
  std::optional<Descriptor> descriptorAtIndex(int index) const;

  // The items as the log shows them: ["file:///a.pdf", …].
  QString description() const;

 private:
  QList<Descriptor> m_items;
};

}  // namespace action

Q_DECLARE_METATYPE(action::DescriptorList)
