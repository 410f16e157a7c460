/*
 * TPickList is a QListWidget whose delegate draws items in one of several looks chosen by style_.
 * Standard and owner-draw items go to Qt's styled delegate. Checkbox items get a box with a drawn
 * check mark when selected, and any other style shows the selected text in bold. Item text can be
 * spaced at tab characters using stops. The stops are kept as text pieces from a semicolon list,
 * checked when set, and turned into pixels by the font's average character width each time items
 * are painted. A mouse release emits OnChange when the current row has moved since the last
 * emission.
 */
#include "schedule/Picklist.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws `text` from `x` on the baseline `y`, a tab character moving on to the
// next stop right of the pen (stops beyond the last continue every eight
// average characters).
void drawTabbed(QPainter& p, const QFontMetrics& fm, const QString& text, int x, int y, const QList<int>& stops,
                bool tabs) {
  if (!tabs) {
    p.drawText(x, y, text);
    return;
  }
  const int origin = x;
  // The default step is 8 average characters, at least 1 pixel so the division below is defined.
  const int step = qMax(1, 8 * fm.averageCharWidth());
  const QStringList pieces = text.split(QLatin1Char('\t'));
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      const int at = x - origin;
      int next = -1;
      for (int s : stops) {
        // Takes the first stop, in list order, that lies right of the pen; stops are offsets from
        // the text's start.
        if (s > at) {
          next = s;
          break;
        }
      }
      // Past all stops, the pen moves to the next multiple of step. For example, with step 56 and
      // the pen at 70, it moves to 112.
      if (next < 0) next = (at / step + 1) * step;
      x = origin + next;
    }
    p.drawText(x, y, pieces[i]);
    x += fm.horizontalAdvance(pieces[i]);
  }
}

}  // namespace

class TPickList::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(TPickList* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // style_ is read on every paint, so setSelectedStyle takes effect at the viewport repaint.
    const TSelectedStyle style = list_->style_;
    if (style == psStandard || style == psOwnerDraw) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    const QList<int> stops = list_->tabPixels();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = list_->palette().color(QPalette::Text);
    p->save();
    // Every row is filled with the base colour, so selection shows only as a check mark or bold
    // text, never as a highlight.
    p->fillRect(r, list_->palette().color(QPalette::Base));
    p->setPen(ink);
    QFont font = list_->font();
    const QString text = index.data(Qt::DisplayRole).toString();
    int x = r.left() + 2;
    if (style == psCheckbox) {
      const int h = r.height();
      p->setBrush(list_->palette().color(QPalette::Base));
      // The box is about as wide as the row is high: from 2 px in, one pixel inside the row's top
      // and bottom.
      p->drawRect(QRect(QPoint(r.left() + 2, r.top() + 1), QPoint(r.left() + h, r.top() + h - 1)));
      p->setBrush(Qt::NoBrush);
      if (selected) {
        for (const QLine& s : checkMarkStrokes(h)) p->drawLine(s.translated(r.topLeft()));
      }
      // Text starts 4 px after the box.
      x = r.left() + h + 4;
    } else {
      font.setBold(selected);
    }
    p->setFont(font);
    const QFontMetrics fm(font);
    // The baseline centres the font's height in the row.
    drawTabbed(*p, fm, text, x, r.top() + (r.height() - fm.height()) / 2 + fm.ascent(), stops, list_->useTabStops_);
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least one font height plus 2 px, leaving room for the checkbox border.
    s.setHeight(qMax(s.height(), QFontMetrics(list_->font()).height() + 2));
    return s;
  }

 private:
  TPickList* list_;
};

TPickList::TPickList(QWidget* parent) : QListWidget(parent) {
  // Every row takes the first row's height, which matches this delegate's single-height sizeHint.
  setUniformItemSizes(true);
  setItemDelegate(new Delegate(this));
}

void TPickList::setSelectedStyle(TSelectedStyle style) {
  style_ = style;
  viewport()->update();
}

void TPickList::setUseTabStops(bool on) {
  if (on == useTabStops_) return;
  useTabStops_ = on;
  viewport()->update();
}

void TPickList::setTabStops(const QString& text) {
  // The old stops are cleared before parsing, so a throw below leaves only the pieces parsed
  // before the bad one.
  stops_.clear();
  viewport()->update();
  if (text.isEmpty()) return;
  // A separator in the very first place belongs to the first stop.
  qsizetype start = 0;
  while (start <= text.size()) {
    // The search starts at index 1 when start is 0, so a separator in the first position stays in
    // the first piece. A trailing separator leaves an empty last piece, which does not parse and
    // throws.
    qsizetype end = text.indexOf(QLatin1Char(';'), start == 0 ? 1 : start);
    if (end < 0) end = text.size();
    const QString piece = text.mid(start, end - start);
    bool ok = false;
    piece.toInt(&ok);
    if (!ok) throw InvalidTabStop((piece + QStringLiteral(" is an invalid tab stop")).toStdString());
    // Pieces are kept as text and converted again by tabPixels.
    stops_.append(piece);
    if (end >= text.size()) break;
    start = end + 1;
  }
}

QList<int> TPickList::tabPixels() const {
  QList<int> out;
  const int avg = QFontMetrics(font()).averageCharWidth();
  for (const QString& s : stops_) {
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok) throw InvalidTabStop((s + QStringLiteral(" is an invalid tab stop")).toStdString());
    // A stop counts average characters; for example, stop 10 with a 7 px average is 70 px.
    out.append(n * avg);
  }
  return out;
}

void TPickList::SelectAll() {
  // Nothing happens in single-selection modes, where selectAll has no multi-row meaning.
  if (selectionMode() != MultiSelection && selectionMode() != ExtendedSelection) return;
  selectAll();
}

// An empty list counts as all selected.
bool TPickList::allSelected() const {
  for (int i = 0; i < count(); ++i) {
    if (!item(i)->isSelected()) return false;
  }
  return true;
}

QList<QLine> TPickList::checkMarkStrokes(int itemHeight) {
  QList<QLine> strokes;
  // Even heights are reduced to odd. Example with height 16: h is 15 and third is 5; x 2 to 5
  // gives four strokes going down from y 8 to 11, then y drops back to 10. up is 15 − 6 − 2 = 7,
  // so x 6 to 12 gives strokes rising from y 10 to 4. Each stroke is a 4 px vertical line at x +
  // 1.
  const int h = itemHeight % 2 == 0 ? itemHeight - 1 : itemHeight;
  const int third = h / 3;
  int y = h / 2 + 1;
  int x = 2;
  auto stroke = [&strokes](int sx, int sy) { strokes.append(QLine(sx + 1, sy, sx + 1, sy + 3)); };
  for (; x <= third; ++x, ++y) stroke(x, y);
  y -= 2;
  const int up = h - (third + 1) - 2;
  x = third + 1;
  for (int i = 0; i < up; ++i, ++x, --y) stroke(x, y);
  return strokes;
}

void TPickList::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  // Fires only after a mouse release that changed the current row; a keyboard move is reported at
  // the next release that finds a different row.
  if (currentRow() != lastIndex_) {
    lastIndex_ = currentRow();
    emit OnChange();
  }
}
