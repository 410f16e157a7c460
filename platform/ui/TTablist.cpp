/*
 * Draws list items whose text holds TABs as columns: the style draws background, selection and
 * focus, then the delegate asks the box for the item's columns (columnsOf) both to paint them and
 * to size the item. columnsOf turns the stops, kept in dialog units, into pixels with the box's
 * current font, so a font change moves the columns too. SetTabStops stores the stops and lays the
 * items out again.
 */
#include "platform/ui/TTablist.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Draws an item's text in columns at the box's tab stops; background,
// selection and focus are drawn by the style as for any list item.
class TabColumnDelegate : public QStyledItemDelegate {
 public:
  explicit TabColumnDelegate(TTabListBox* box) : QStyledItemDelegate(box), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Cleared so that the style draws the item without its text; otherwise the raw text, tabs
    // included, would show beneath the columns.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    for (const TTabListBox::Column& column : box_->columnsOf(text)) {
      painter->drawText(textRect.adjusted(column.x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        column.text);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QList<TTabListBox::Column> columns = box_->columnsOf(index.data(Qt::DisplayRole).toString());
    if (!columns.isEmpty()) {
      // Example: a last column at x 100 whose text is 40 pixels wide ends at 140; with a focus
      // frame margin of 2 the width is 140 + 2 × 3 = 146.
      const int end = columns.last().x + box_->fontMetrics().horizontalAdvance(columns.last().text);
      size.setWidth(end + 2 * (box_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, box_) + 1));
    }
    return size;
  }

 private:
  TTabListBox* box_;
};

// The first multiple of `step` beyond x.
int nextMultiple(int x, int step) { return (x / step + 1) * step; }

}  // namespace

TTabListBox::TTabListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TabColumnDelegate(this));
  setUniformItemSizes(true);
}

void TTabListBox::SetTabStops(const QList<int>& stops) {
  stops_ = stops;
  doItemsLayout();
  viewport()->update();
}

void TTabListBox::setTabWidth(int dialogUnits) {
  SetTabStops(dialogUnits > 0 ? QList<int>{dialogUnits} : QList<int>{});
}

int TTabListBox::dialogUnitsToPixels(int dialogUnits) const {
  static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Half the mean letter width, rounded: a 364-pixel alphabet gives 364 / 26 = 14, then (14 + 1) /
  // 2 = 7, and 32 dialog units become (32 × 7 + 2) / 4 = 56 pixels.
  const int averageCharWidth = (fontMetrics().horizontalAdvance(alphabet) / 26 + 1) / 2;
  return (dialogUnits * averageCharWidth + 2) / 4;
}

QList<TTabListBox::Column> TTabListBox::columnsOf(const QString& text) const {
  const QFontMetrics metrics = fontMetrics();
  // At least 1, so nextMultiple never divides by zero with a tiny font.
  const int defaultStep = std::max(1, dialogUnitsToPixels(kDefaultTabStop));

  QList<int> stopsPx;
  for (int stop : stops_) stopsPx.append(dialogUnitsToPixels(stop));
  auto nextStop = [&](int x) {
    // A single stop of 0 or less falls through to the default step. With several stops the first
    // one in list order beyond x wins; past them all, default multiples take over.
    if (stopsPx.size() == 1 && stopsPx.first() > 0) return nextMultiple(x, stopsPx.first());
    if (stopsPx.size() > 1) {
      for (int stop : stopsPx) {
        if (stop > x) return stop;
      }
    }
    return nextMultiple(x, defaultStep);
  };

  QList<Column> columns;
  int x = 0;
  const QStringList parts = text.split(QLatin1Char('\t'));
  for (int i = 0; i < parts.size(); ++i) {
    // Strictly beyond the text so far: with 56-pixel steps, "ab\tcd" with a 14-pixel "ab" puts
    // "cd" at 56, but a 60-pixel first part pushes it to 112.
    if (i > 0) x = nextStop(x);
    columns.append({x, parts.at(i)});
    x += metrics.horizontalAdvance(parts.at(i));
  }
  return columns;
}
