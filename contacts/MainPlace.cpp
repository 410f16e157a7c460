#include "contacts/MainPlace.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace mainplace {
namespace {

const char* const kDesign = "ombrexDesignRect";
const char* const kScaleX = "ombrexScaleX";
const char* const kScaleY = "ombrexScaleY";

double factor(const QWidget* w, const char* name) {
  const QVariant v = w->window()->property(name);
  return v.isValid() ? v.toDouble() : 1.0;
}

int scaled(int v, double f) { return static_cast<int>(std::lround(v * f)); }

void apply(QWidget* w, const QRect& d, double sx, double sy) {
  const int left = scaled(d.x(), sx);
  const int top = scaled(d.y(), sy);
  const int right = scaled(d.x() + d.width(), sx);
  const int bottom = scaled(d.y() + d.height(), sy);
  w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

}  // namespace

void place(QWidget* w, const QRect& design) {
  w->setProperty(kDesign, design);
  apply(w, design, factor(w, kScaleX), factor(w, kScaleY));
}

void place(QWidget* w, int x, int y, int width, int height) { place(w, QRect(x, y, width, height)); }

QRect designRect(const QWidget* w) { return w->property(kDesign).toRect(); }

double scaleX(const QWidget* anyControl) { return factor(anyControl, kScaleX); }
double scaleY(const QWidget* anyControl) { return factor(anyControl, kScaleY); }

void rescale(QWidget* root, double sx, double sy) {
  root->window()->setProperty(kScaleX, sx);
  root->window()->setProperty(kScaleY, sy);
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children) {
    const QVariant d = w->property(kDesign);
    if (d.isValid()) apply(w, d.toRect(), sx, sy);
  }
}

}  // namespace mainplace
