// The meter bar: its value kept within 0..100 and the used part drawn from
// the bottom (vertical) or the left (horizontal) in the used colour with its
// shadow edge, the rest in the unused colour: a bar is only as long as its
// value.
#include "platform/ui/HintPause.h"
#include "platform/ui/MeterBar.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

TEST(MeterBar, DrawsTheUsedPartInItsColourAndLeavesTheRestEmpty) {
  struct Case {
    Qt::Orientation orientation;
    int value, shown;
    QPoint usedAt, emptyAt;   // in a 40 x 100 (vertical) or 100 x 40 (horizontal) bar
  };
  const Case cases[] = {
      {Qt::Vertical, 25, 25, QPoint(20, 95), QPoint(20, 50)},
      {Qt::Horizontal, 60, 60, QPoint(50, 20), QPoint(70, 20)},
      {Qt::Vertical, 140, 100, QPoint(20, 3), QPoint(-1, -1)},
      {Qt::Horizontal, -5, 0, QPoint(-1, -1), QPoint(3, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MeterBar bar(c.orientation);
    bar.resize(c.orientation == Qt::Vertical ? QSize(40, 100) : QSize(100, 40));
    bar.setColors(Qt::blue, Qt::yellow, Qt::black);
    bar.setValue(c.value);
    EXPECT_EQ(bar.value(), c.shown);
    const QImage image = bar.grab().toImage();
    if (c.usedAt.x() >= 0) {
      EXPECT_EQ(image.pixelColor(c.usedAt), QColor(Qt::blue));
      // The shadow edges the used part.
      const QRect used = bar.usedRect();
      EXPECT_EQ(image.pixelColor(used.topRight()), QColor(Qt::yellow));
    }
    if (c.emptyAt.x() >= 0) {
      EXPECT_EQ(image.pixelColor(c.emptyAt), bar.palette().color(QPalette::Window));
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
  }
  // A white unused colour (printing) leaves the empty part white; an invalid
  // one gives the background back.
  MeterBar bar;
  bar.resize(20, 50);
  bar.setUnusedColor(Qt::white);
  EXPECT_EQ(bar.grab().toImage().pixelColor(10, 25), QColor(Qt::white));
  bar.setUnusedColor(QColor());
  EXPECT_EQ(bar.grab().toImage().pixelColor(10, 25), bar.palette().color(QPalette::Window));
}

// A control given its own hint pause answers with it; the others keep the
// application's.
TEST(HintPause, OnlyTheControlGivenAPauseShowsItsHintThen) {
  MeterBar fast, other;
  ui::setHintPause(&fast, 50);
  EXPECT_EQ(fast.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &fast), 50);
  EXPECT_EQ(other.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &other),
            QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &other));
  EXPECT_NE(other.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &other), 50);
}

}  // namespace
