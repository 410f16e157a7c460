#pragma once
// The texts and rules of recorded pages drawn again, straight onto a new page
// recorder with a bare painter: what laying out pages costs at the least.
#include "bench/Timing.h"
#include "platform/ui/print/PageRecorder.h"

#include <QLineF>
#include <QPainter>

namespace bench {

// The milliseconds the drawing took.
inline double drawStraight(const ui::print::PageRecorder& recorded) {
  namespace print = ui::print;
  const auto t0 = Clock::now();
  print::PageRecorder pages;
  QPainter& p = pages.painter();
  bool first = true;
  for (const print::RecordedPage& page : recorded.pages()) {
    if (!first) pages.newPage();
    first = false;
    for (const print::PageItem& item : page.items) {
      const print::PageStyle& s = page.styleOf(item);
      if (p.font() != s.font) p.setFont(s.font);
      if (item.kind == print::PageItem::Kind::Text) {
        p.drawText(page.placeOf(item), page.textOf(item));
      } else if (item.kind == print::PageItem::Kind::Line) {
        p.setPen(s.pen);
        p.drawLine(QLineF(item.rect.topLeft(), item.rect.bottomRight()));
      }
    }
  }
  pages.finish();
  return msSince(t0);
}

}  // namespace bench
