/*
 * Paints a cell as its mapped picture over the usual item background, or as plain text when its
 * text names no picture.
 */
#include "platform/ui/data/PictureDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace ui::data {

void PictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto it = pictures.constFind(index.data().toString());
  if (it == pictures.constEnd()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // Text cleared so the style draws only the background and selection.
  opt.text.clear();
  QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
  painter->save();
  painter->setClipRect(option.rect);
  painter->drawPixmap(option.rect.topLeft(), *it);
  painter->restore();
}

}  // namespace ui::data
