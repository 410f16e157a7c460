/*
 * Keeps each placed widget's design rectangle and anchor as properties on the widget, and the
 * width factor and extra height as properties on its window, so every fit starts again from design
 * values. apply turns a design rectangle into geometry: both horizontal edges scale by the factor,
 * while top and height stay in design pixels and take the extra height only as the anchor says.
 * rescale stores the window values first and then reapplies every placed descendant. After that,
 * each caption column widens its captions and squeezes its fields. place and anchor may come in
 * either order, since each reapplies from what is stored.
 */
#include "contacts/MainPlace.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace mainplace {
namespace {

// The first two properties live on each placed widget, the last two on its top-level window.
const char* const kDesign = "ombrexDesignRect";
const char* const kAnchor = "ombrexAnchor";
const char* const kScaleX = "ombrexScaleX";
const char* const kExtraHeight = "ombrexExtraHeight";

// Without a stored factor (no rescale yet) this gives 1.0, so a control placed early gets its
// design width.
double factor(const QWidget* w) {
  const QVariant v = w->window()->property(kScaleX);
  return v.isValid() ? v.toDouble() : 1.0;
}

Anchor anchorOf(const QWidget* w) {
  const QVariant v = w->property(kAnchor);
  return v.isValid() ? static_cast<Anchor>(v.toInt()) : Anchor::Top;
}

// The height `parent` has beyond its design height: the window's, passed
// down through the controls that take it (and the unplaced pages inside
// them); a control of fixed height passes none on.
int extraHeight(const QWidget* parent) {
  for (const QWidget* p = parent; p; p = p->parentWidget()) {
    if (p->isWindow()) return p->property(kExtraHeight).toInt();
    if (p->property(kDesign).isValid() && anchorOf(p) != Anchor::TopBottom) return 0;
  }
  return 0;
}

int scaled(int v, double f) { return static_cast<int>(std::lround(v * f)); }

void apply(QWidget* w, const QRect& d, double sx) {
  // The two edges are scaled, not the width, so neighbours sharing an edge stay flush: x 10, width
  // 100 at factor 1.5 give edges 15 and 165, width 150.
  const int left = scaled(d.x(), sx);
  const int right = scaled(d.x() + d.width(), sx);
  // A widget with no parent gets no extra height.
  const int extra = w->parentWidget() ? extraHeight(w->parentWidget()) : 0;
  int top = d.y();
  int height = d.height();
  switch (anchorOf(w)) {
    case Anchor::Top:
      break;
    case Anchor::TopBottom:
      height += extra;
      break;
    case Anchor::Bottom:
      top += extra;
      break;
  }
  // Clamped so a negative extra height or rounding never yields a negative size.
  w->setGeometry(left, top, std::max(0, right - left), std::max(0, height));
}

// The width a caption needs to show its words whole in its font.
int wordsWidth(const QLabel* l) {
  const QMargins m = l->contentsMargins();
  const int indent = std::max(0, l->indent());
  // One pixel of slack beyond the larger of the label's own hint and its text's advance plus
  // margins and indent.
  return std::max(l->sizeHint().width(), l->fontMetrics().horizontalAdvance(l->text()) + m.left() + m.right() +
                                             2 * l->margin() + indent) +
         1;
}

class CaptionColumn : public QObject {
 public:
  CaptionColumn(QWidget* parent, const QList<QLabel*>& captions, const QList<QWidget*>& fields)
      : QObject(parent) {
    for (QLabel* c : captions) {
      captions_ << c;
      c->installEventFilter(this);
    }
    for (QWidget* f : fields) fields_ << f;
    // Words set on a shown caption ask its parent to lay it out again; a
    // hidden header is fitted as it is shown.
    parent->installEventFilter(this);
  }

  void fit() {
    // From the placed rectangles each time, so fits never drift.
    for (const auto& c : captions_)
      if (c && designRect(c).isValid()) apply(c, designRect(c), factor(c));
    for (const auto& f : fields_)
      if (f && designRect(f).isValid()) apply(f, designRect(f), factor(f));
    int placed = 0, needed = 0;
    for (const auto& c : captions_) {
      if (!c) continue;
      // The narrowest caption sets the column's placed width; 0 means none has been seen yet.
      placed = placed == 0 ? c->width() : std::min(placed, c->width());
      if (!c->text().isEmpty()) needed = std::max(needed, wordsWidth(c));
    }
    // Each row's fields, by their top: from the column's right edge to the
    // row's right edge.
    std::map<int, QList<QWidget*>> rows;
    // Rows are keyed by top after the reapply above, so fields on one line share a key.
    for (const auto& f : fields_)
      if (f) rows[f->y()] << f.data();
    int narrowest = 0;
    std::map<int, std::pair<int, int>> spans;
    for (const auto& [top, row] : rows) {
      int left = row.front()->x(), right = left;
      for (const QWidget* f : row) {
        left = std::min(left, f->x());
        right = std::max(right, f->x() + f->width());
      }
      spans[top] = {left, right};
      narrowest = narrowest == 0 ? right - left : std::min(narrowest, right - left);
    }
    // Example: placed 80, needed 100, narrowest row 200 gives grow 20. With no fields narrowest
    // stays 0, so nothing grows.
    const int grow = std::min(needed - placed, narrowest / 2);
    if (grow <= 0) return;
    for (const auto& c : captions_)
      if (c) c->resize(c->width() + grow, c->height());
    for (const auto& [top, row] : rows) {
      const auto [left, right] = spans[top];
      // With that example k is 0.9: a row's left edge moves to left+20 and its right edge maps to
      // left+20+180, the old right edge.
      const double k = double(right - left - grow) / (right - left);
      const auto at = [&](int x) { return left + grow + static_cast<int>(std::lround((x - left) * k)); };
      for (QWidget* f : row) {
        const int x = at(f->x());
        f->setGeometry(x, f->y(), at(f->x() + f->width()) - x, f->height());
      }
    }
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    // Font changes come from the captions; layout requests and shows come from the parent band.
    const bool fromCaption = watched != parent() && e->type() == QEvent::FontChange;
    const bool fromParent =
        watched == parent() && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show);
    if (fromCaption || fromParent) fit();
    // Returns false so every event still reaches its widget.
    return false;
  }

 private:
  QList<QPointer<QLabel>> captions_;
  QList<QPointer<QWidget>> fields_;
};

}  // namespace

// The column object is owned by the first caption's parent, so it lives as long as that band.
void captionColumn(const QList<QLabel*>& captions, const QList<QWidget*>& fields) {
  if (captions.isEmpty()) return;
  (new CaptionColumn(captions.front()->parentWidget(), captions, fields))->fit();
}

void fitCaptionColumns(QWidget* root) {
  for (QObject* o : root->findChildren<QObject*>())
    if (auto* c = dynamic_cast<CaptionColumn*>(o)) c->fit();
}

void place(QWidget* w, const QRect& design) {
  w->setProperty(kDesign, design);
  apply(w, design, factor(w));
}

void place(QWidget* w, int x, int y, int width, int height) { place(w, QRect(x, y, width, height)); }

void anchor(QWidget* w, Anchor a) {
  w->setProperty(kAnchor, static_cast<int>(a));
  const QVariant d = w->property(kDesign);
  if (d.isValid()) apply(w, d.toRect(), factor(w));
}

QRect designRect(const QWidget* w) { return w->property(kDesign).toRect(); }

void rescale(QWidget* root, double sx, int extraHeight) {
  // Stored before any apply, since apply reads the extra height back from the window through
  // extraHeight.
  root->window()->setProperty(kScaleX, sx);
  root->window()->setProperty(kExtraHeight, extraHeight);
  // findChildren leaves out root itself, so root's own geometry is not reapplied.
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children) {
    const QVariant d = w->property(kDesign);
    if (d.isValid()) apply(w, d.toRect(), sx);
  }
  fitCaptionColumns(root);
}

}  // namespace mainplace
