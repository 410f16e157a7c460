#include "contacts/MainPlace.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace mainplace {
namespace {

const char* const kDesign = "ombrexDesignRect";
const char* const kAnchor = "ombrexAnchor";
const char* const kScaleX = "ombrexScaleX";
const char* const kExtraHeight = "ombrexExtraHeight";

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
  const int left = scaled(d.x(), sx);
  const int right = scaled(d.x() + d.width(), sx);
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
  w->setGeometry(left, top, std::max(0, right - left), std::max(0, height));
}

}  // namespace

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
  root->window()->setProperty(kScaleX, sx);
  root->window()->setProperty(kExtraHeight, extraHeight);
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children) {
    const QVariant d = w->property(kDesign);
    if (d.isValid()) apply(w, d.toRect(), sx);
  }
}

}  // namespace mainplace
