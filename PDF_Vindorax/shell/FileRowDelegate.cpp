/*
 * Paints one file row by layering the style's own item background, the document icon, a round
 * status mark and two lines of elided text. The file comes from the model's ObjectRole, and its
 * state is read afresh on each paint, so nothing about it is cached here except an opacity. That
 * opacity is set from outside and applies to the whole row, background included. Changing it does
 * not repaint the view; the caller has to do that.
 */
#include "shell/FileRowDelegate.h"

#include "shell/DocumentIconPixmap.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/ExtendedArrayController.h>

#include <QApplication>
#include <QPainter>

namespace shell {

namespace {

constexpr int kMargin = 6;
constexpr int kMarkSize = 10;

// A running compression takes precedence over the status of earlier results.
QColor markColor(const model::OriginalPDFFile* file, const QPalette& palette) {
  if (file->isCompressing()) return palette.color(QPalette::PlaceholderText);
  switch (file->bestCompressedFileStatusImage()) {
    case model::PDFFile::StatusImage::NSStatusAvailable:
      return QColor(0x2e, 0xa0, 0x43);
    case model::PDFFile::StatusImage::NSStatusPartiallyAvailable:
      return QColor(0xe0, 0xa8, 0x00);
    case model::PDFFile::StatusImage::none:
      break;
  }
  // The invalid colour tells paint() to draw no mark.
  return {};
}

}  // namespace

// The key is the bare address and is never dereferenced here. An entry stays until clearOpacity(),
// so it should be cleared before the file goes away, or a new file at the same address would
// inherit the fade.
void FileRowDelegate::setOpacity(const model::OriginalPDFFile* file, qreal opacity) {
  m_opacity.insert(file, opacity);
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  Q_UNUSED(index);
  return {option.rect.width(), rowHeight};
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const auto* file = qobject_cast<const model::OriginalPDFFile*>(
      index.data(model::ExtendedArrayController::ObjectRole).value<QObject*>());
  // Returns before save(), so save() and restore() stay paired.
  if (!file) return;
  painter->save();
  painter->setOpacity(m_opacity.value(file, 1.0));
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // initStyleOption() has filled in the model's text and icon; without them the style draws just
  // the background and selection.
  background.text.clear();
  background.icon = QIcon();
  QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

  const bool selected = option.state & QStyle::State_Selected;
  const QPalette::ColorGroup group =
      option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
  const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  const QColor secondary = selected ? text : option.palette.color(group, QPalette::PlaceholderText);

  const QRect row = option.rect.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
  // In a row 52 high the margins leave 46, so the 40-point icon starts 3 below the top of the
  // inner rectangle.
  const QRect iconRect(row.left(), row.top() + (row.height() - iconSize) / 2, iconSize, iconSize);
  const QPixmap icon =
      documentIconPixmap(file->icon(), iconSize, option.widget ? option.widget->devicePixelRatioF() : 1.0);
  // A thumbnail keeps its proportions and may be narrower or lower than the square, so it is
  // centred in it.
  const QRect iconTarget =
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                          icon.deviceIndependentSize().toSize().boundedTo(iconRect.size()), iconRect);
  painter->drawPixmap(iconTarget, icon);

  const QRect markRect(row.right() - kMarkSize, row.top() + (row.height() - kMarkSize) / 2, kMarkSize,
                       kMarkSize);
  if (const QColor mark = markColor(file, option.palette); mark.isValid()) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(mark);
    painter->drawEllipse(markRect);
  }

  // QRect::right() is left + width - 1. For an item 200 wide at x = 0, the icon ends at 45 and the
  // mark starts at 183, which gives a text rectangle at 51 with width 126.
  const QRect textRect(iconRect.right() + kMargin, row.top(),
                       markRect.left() - kMargin - iconRect.right() - kMargin, row.height());
  QFont titleFont = option.font;
  titleFont.setBold(true);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics detailMetrics(option.font);
  // Centres both lines as one block: heights of 18 and 16 in a 46-high row leave 12, so the title
  // starts 6 down.
  const int top = textRect.top() + (textRect.height() - titleMetrics.height() - detailMetrics.height()) / 2;
  painter->setFont(titleFont);
  painter->setPen(text);
  painter->drawText(QRect(textRect.left(), top, textRect.width(), titleMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(file->fullTitle(), Qt::ElideMiddle, textRect.width()));
  QString detail = file->originalFileSizeCompressedFileSizeString();
  if (file->isCompressing()) detail = file->fileSizeString() + QStringLiteral(" · ") + tr("compressing…");
  painter->setFont(option.font);
  painter->setPen(secondary);
  painter->drawText(
      QRect(textRect.left(), top + titleMetrics.height(), textRect.width(), detailMetrics.height()),
      Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideRight, textRect.width()));
  painter->restore();
}

}  // namespace shell
