// The calendar screen's own controls: the pick list's tab stops, check mark
// and selection, and the two-way splitter's bar, children and dragging.
#include "schedule/Picklist.h"
#include "schedule/Split2.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Each case first sets "5", showing that a failing set does not keep the old stops: the pieces
// before the bad one replace them, and ";10" keeps nothing. The error texts are compared exactly.
TEST(PickList, TabStopsKeepThePiecesBeforeABadOne) {
  struct Case {
    const char* text;
    const char* error;   // nullptr: accepted
    const char* kept;
  };
  const Case cases[] = {
      {"10;25;40", nullptr, "10;25;40"},
      {"", nullptr, ""},
      {"10;abc", "abc is an invalid tab stop", "10"},
      {"10;;20", " is an invalid tab stop", "10"},
      {";10", ";10 is an invalid tab stop", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TPickList list;
    list.setTabStops(QStringLiteral("5"));
    if (c.error) {
      try {
        list.setTabStops(QString::fromLatin1(c.text));
        ADD_FAILURE() << "no error";
      } catch (const TPickList::InvalidTabStop& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    } else {
      list.setTabStops(QString::fromLatin1(c.text));
    }
    EXPECT_EQ(list.tabStops(), QString::fromLatin1(c.kept));
  }
  // Stops are counted in average character widths, so "10;25" becomes 10 and 25 times the font's
  // averageCharWidth.
  TPickList list;
  list.setTabStops(QStringLiteral("10;25"));
  const int avg = QFontMetrics(list.font()).averageCharWidth();
  EXPECT_EQ(list.tabPixels(), (QList<int>{10 * avg, 25 * avg}));
}

TEST(PickList, CheckMarkGoesDownThenUp) {
  // Item height 16: four strokes going down, then seven going up.
  const QList<QLine> strokes = TPickList::checkMarkStrokes(16);
  // Four strokes plus seven strokes make 11.
  ASSERT_EQ(strokes.size(), 11);
  // Each stroke sits one pixel right of the one before and is 3 pixels tall. y1 grows by 1 for i =
  // 1 to 3, then shrinks by 1 from i = 4 on.
  for (int i = 1; i < strokes.size(); ++i) {
    EXPECT_EQ(strokes[i].x1(), strokes[i - 1].x1() + 1);
    EXPECT_EQ(strokes[i].y1() - strokes[i - 1].y1(), i < 4 ? 1 : -1) << i;
    EXPECT_EQ(strokes[i].dy(), 3);
  }
  EXPECT_EQ(strokes.first(), QLine(3, 8, 3, 11));
  // An odd height draws as the even one below it.
  EXPECT_EQ(TPickList::checkMarkStrokes(15), strokes);
}

// Item 1 is selected first: single selection keeps only it, while the other modes select all
// three.
TEST(PickList, SelectAllOnlyWhereSeveralMayBeSelected) {
  for (auto mode : {QAbstractItemView::SingleSelection, QAbstractItemView::MultiSelection,
                    QAbstractItemView::ExtendedSelection}) {
    SCOPED_TRACE(int(mode));
    TPickList list;
    list.setSelectionMode(mode);
    list.addItems({"a", "b", "c"});
    list.item(1)->setSelected(true);
    list.SelectAll();
    EXPECT_EQ(list.selectedItems().size(), mode == QAbstractItemView::SingleSelection ? 1 : 3);
    EXPECT_EQ(list.allSelected(), mode != QAbstractItemView::SingleSelection);
  }
  // An empty list has no unselected item, so it counts as all selected.
  TPickList empty;
  EXPECT_TRUE(empty.allSelected());
}

// PointInRect includes the right and bottom edges. MulDiv rounds to nearest: 200/381 ≈ 0.52 gives
// 1, and 33440/100 = 334.4 gives 334.
TEST(Splitter, RectangleRoutines) {
  using rects::TRect;
  EXPECT_EQ(rects::NormalizeRect({10, 20, 0, 5}), (TRect{0, 5, 10, 20}));
  EXPECT_EQ(rects::IntersectRects({0, 0, 10, 10}, {15, 5, 5, 20}), (TRect{5, 5, 10, 10}));
  EXPECT_EQ(rects::IntersectRects({0, 0, 10, 10}, {11, 0, 20, 10}), (TRect{}));
  EXPECT_TRUE(rects::PointInRect(10, 10, {0, 0, 10, 10}));
  EXPECT_FALSE(rects::PointInRect(11, 10, {0, 0, 10, 10}));
  EXPECT_EQ(rects::MulDiv(2, 100, 381), 1);
  EXPECT_EQ(rects::MulDiv(88, 380, 100), 334);
}

TEST(Splitter, HorizontalBarPlacesBothChildrenAndDragsToOnePercent) {
  // A one-pixel border: the inner area starts at 1 and is 380 high.
  TTwoWaySplitter split;
  split.setFrameStyle(QFrame::Box | QFrame::Plain);
  split.setLineWidth(1);
  QWidget upper, lower;
  split.setSplitDirection(TTwoWaySplitter::sdHorizontal);
  EXPECT_EQ(split.dragCursor(), Qt::SplitVCursor);
  split.setControls(&upper, &lower);
  split.resize(200, 382);
  // 88 is a percentage of the inner height: MulDiv(88, 380, 100) = 334.
  split.setBarPosition(88);
  split.show();
  // The bar spans 333 to 338. The upper child fills rows 1 to 333, and the lower starts at 338 and
  // reaches 381.
  const rects::TRect bar = split.barRect(88);
  EXPECT_EQ(bar.top, 1 + 332);
  EXPECT_EQ(bar.bottom, 1 + 337);
  EXPECT_EQ(upper.geometry(), QRect(1, 1, 198, 333));
  EXPECT_EQ(lower.geometry(), QRect(1, 1 + 337, 198, 381 - (1 + 337) + 1));

  QSignalSpy moved(&split, &TTwoWaySplitter::OnSplitMove);
  QSignalSpy letGo(&split, &TTwoWaySplitter::OnBarPosition);
  // A press two pixels inside the bar's top starts a drag.
  QTest::mousePress(&split, Qt::LeftButton, {}, QPoint(100, bar.top + 2));
  EXPECT_TRUE(split.dragging());
  // Moving far above the widget clamps the bar at 1 percent.
  QMouseEvent move(QEvent::MouseMove, QPointF(100, -40), split.mapToGlobal(QPointF(100, -40)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(&split, &move);
  EXPECT_EQ(split.barPosition(), 1);
  EXPECT_EQ(upper.height(), 333);   // the children move when the bar is let go
  QTest::mouseRelease(&split, Qt::LeftButton, {}, QPoint(100, 0));
  EXPECT_FALSE(split.dragging());
  EXPECT_EQ(moved.size(), 1);
  EXPECT_EQ(letGo.size(), 1);
  // After release, the upper child ends just above the bar's new top.
  EXPECT_EQ(upper.height(), split.barRect(1).top - 1 + 1);

  // A press outside the bar starts nothing.
  QTest::mousePress(&split, Qt::LeftButton, {}, QPoint(100, 200));
  EXPECT_FALSE(split.dragging());
  QTest::mouseRelease(&split, Qt::LeftButton, {}, QPoint(100, 200));
  // A press outside the bar emits nothing, so letGo stays at 1.
  EXPECT_EQ(letGo.size(), 1);
}
