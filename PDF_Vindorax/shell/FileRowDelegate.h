// Draws a row of the files sidebar: the file's icon, its title, its sizes and its status mark.
#pragma once

#include <QHash>
#include <QObject>
#include <QStyledItemDelegate>

namespace model {
class OriginalPDFFile;
}

namespace shell {

class FileRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 52;
  static constexpr int iconSize = 40;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // A row that is being removed fades out (1 = opaque).
  void setOpacity(const model::OriginalPDFFile* file, qreal opacity);
  void clearOpacity(const model::OriginalPDFFile* file) { m_opacity.remove(file); }

 private:
  QHash<const model::OriginalPDFFile*, qreal> m_opacity;
};

}  // namespace shell
