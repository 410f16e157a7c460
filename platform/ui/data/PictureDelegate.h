#pragma once
// Draws a picture, unscaled at the cell's top-left, in place of a cell whose
// text names one (event kinds in the event grids); other cells show their text.
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

namespace ui::data {

class PictureDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QHash<QString, QPixmap> pictures;   // by cell text
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace ui::data
