/*
 * Tests a tab-stop list box and a frame-strip animation widget. TTabListBox splits each item's
 * text at tabs into columns and places each column at a tab stop given in dialog units, falling
 * back to a default distance when the stops run out. TAnimated steps a frame index on a timer,
 * emits OnChangeFrame on every change and paints the matching slice of a horizontal bitmap strip.
 * framesSeen records the frames one run reports, and several tests trace expected frame numbers
 * through looping, reversing and wrapping.
 */
#include "core/windows/Animate.h"
#include "platform/ui/TTablist.h"

#include "TestEnv.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// ---- tab list box ----------------------------------------------------------------

TEST(TabListBox, ColumnsStartAtTheTabStops) {
  TTabListBox box;
  const QFontMetrics fm = box.fontMetrics();
  // The expected x values go through the box's own font, so the rows hold whatever font the
  // platform supplies.
  auto du = [&](int n) { return box.dialogUnitsToPixels(n); };
  // Four dialog units are one average character.
  EXPECT_NEAR(du(4), fm.averageCharWidth(), 1);
  const QString wide = QStringLiteral("WWWWWWWWWW");  // well past 4 dialog units

  struct Row {
    const char* what;
    QList<int> stops;
    QString text;
    QList<int> expectedX;
  };
  // Each row gives the x of every column. With one stop of 4 and wide text, the next column is the
  // first multiple of du(4) past the text's end: an advance of 100 with du(4) = 7 gives (100 / 7 +
  // 1) * 7 = 105. Past the last stop the same rule uses the default distance du(32), starting from
  // du(20) plus the width of "c".
  const QList<Row> rows = {
      {"explicit stops", {40, 100}, QStringLiteral("a\tbb\tccc"), {0, du(40), du(100)}},
      {"text runs past a stop", {4, 100}, wide + QStringLiteral("\tb"), {0, du(100)}},
      {"one distance repeats", {25}, QStringLiteral("a\tb\tc"), {0, du(25), du(50)}},
      {"wide text takes the next multiple", {4}, wide + QStringLiteral("\tb"),
       {0, (fm.horizontalAdvance(wide) / du(4) + 1) * du(4)}},
      {"no stops: default distance", {}, QStringLiteral("a\tb"), {0, du(32)}},
      {"past the last stop: default distance", {10, 20}, QStringLiteral("a\tb\tc\td"),
       {0, du(10), du(20), ((du(20) + fm.horizontalAdvance(QStringLiteral("c"))) / du(32) + 1) * du(32)}},
      {"empty columns", {40, 100}, QStringLiteral("\t\tx"), {0, du(40), du(100)}},
      {"no tab", {40}, QStringLiteral("plain"), {0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    box.SetTabStops(row.stops);
    const QList<TTabListBox::Column> columns = box.columnsOf(row.text);
    // Splitting "\t\tx" gives two empty strings before "x", so empty columns keep their slots and
    // their x positions.
    const QStringList texts = row.text.split(QLatin1Char('\t'));
    // An ASSERT here ends the test before texts[i] or expectedX[i] could be read out of range.
    ASSERT_EQ(columns.size(), row.expectedX.size());
    for (int i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i].x, row.expectedX[i]) << "column " << i;
      EXPECT_EQ(columns[i].text, texts[i]);
    }
  }

  // The tab width is kept as a single stop, and 0 clears the stops, which brings back the default
  // distance of the "no stops" row.
  box.setTabWidth(30);
  EXPECT_EQ(box.TabStops(), QList<int>{30});
  EXPECT_EQ(box.TabWidth(), 30);
  box.setTabWidth(0);
  EXPECT_TRUE(box.TabStops().isEmpty());
}

TEST(TabListBox, KeepsItemTextsAndDraws) {
  TTabListBox box;
  box.SetTabStops({40, 100});
  box.addItems({QStringLiteral("Smith\tJohn\t555-1234"), QStringLiteral("Doe\tJane\t555-9876")});
  box.setCurrentRow(1);
  box.resize(300, 100);
  box.show();
  EXPECT_EQ(box.item(0)->text(), QStringLiteral("Smith\tJohn\t555-1234"));
  EXPECT_FALSE(box.grab().isNull());
  // The item is wide enough for its last column.
  const int end = box.dialogUnitsToPixels(100) + box.fontMetrics().horizontalAdvance(QStringLiteral("555-1234"));
  EXPECT_GE(box.sizeHintForColumn(0), end);
}

// ---- animation ---------------------------------------------------------------------

namespace {

// The lambda captures the local list, so the connection is removed before returning; otherwise
// frame changes made later by the caller would write to a destroyed list. The wait stops once Play
// turns false or after 3 s.
QList<int> framesSeen(TAnimated& an) {
  QList<int> seen;
  QObject::connect(&an, &TAnimated::OnChangeFrame, &an, [&] { seen.append(an.Frame()); });
  an.setInterval(1);
  an.setPlay(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !an.Play(); }, 3000));
  QObject::disconnect(&an, &TAnimated::OnChangeFrame, &an, nullptr);
  return seen;
}

}  // namespace

TEST(Animated, NonLoopingRunStopsOnTheEndFrame) {
  struct Row {
    bool reverse;
    int start;
    QList<int> frames;
  };
  // The start frame is not reported. Forward from 0 with 8 frames yields 1 to 7 and stops on frame
  // 7; reverse from 7 yields 6 down to 0.
  const Row rows[] = {
      {false, 0, {1, 2, 3, 4, 5, 6, 7}},
      {true, 7, {6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Row& row : rows) {
    TAnimated an;
    an.setFrameCount(8);
    an.setLoop(false);
    an.setReverse(row.reverse);
    an.setFrame(row.start);
    EXPECT_EQ(framesSeen(an), row.frames) << "reverse " << row.reverse;
    EXPECT_FALSE(an.Play());
    EXPECT_EQ(an.Frame(), row.frames.last());
  }
}

TEST(Animated, PlayWaitsForAnIntervalAndLoopingWraps) {
  TAnimated an;
  an.setFrameCount(3);
  QList<int> seen;
  QObject::connect(&an, &TAnimated::OnChangeFrame, [&] { seen.append(an.Frame()); });

  // With an interval of 0 the play flag is set, but no frame step happens.
  an.setPlay(true);  // interval 0: playing, but nothing runs
  QTest::qWait(30);
  EXPECT_TRUE(an.Play());
  EXPECT_TRUE(seen.isEmpty());

  an.setInterval(1);  // now it runs, and wraps from the last frame to 0
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 5; }, 3000));
  // With 3 frames starting at 0, looping gives 1, 2, then wraps to 0, 1, 2.
  EXPECT_EQ(seen.mid(0, 5), (QList<int>{1, 2, 0, 1, 2}));
  EXPECT_TRUE(an.Play());

  an.setPlay(false);
  // Taking the count right after stopping and waiting 30 ms shows that no later tick changes the
  // frame.
  const qsizetype count = seen.size();
  QTest::qWait(30);
  EXPECT_EQ(seen.size(), count);
}

TEST(Animated, FrameSelection) {
  TAnimated an;
  an.setFrameCount(8);
  QSignalSpy changed(&an, &TAnimated::OnChangeFrame);
  struct Row {
    int set;
    int frame;
  };
  // Out-of-range values wrap modulo the frame count: -1 becomes 7, 9 becomes 1 and 16 becomes 0.
  // Setting 1 while 1 is already shown emits nothing, so only 3 of the 4 sets signal.
  for (const Row& row : {Row{-1, 7}, Row{9, 1}, Row{1, 1}, Row{16, 0}}) {
    an.setFrame(row.set);
    EXPECT_EQ(an.Frame(), row.frame) << row.set;
  }
  EXPECT_EQ(changed.count(), 3);  // setting the frame shown changes nothing
}

TEST(Animated, DrawsTheCurrentFrameOfTheStrip) {
  TAnimated an;
  EXPECT_EQ(an.size(), QSize(30, 30));
  EXPECT_EQ(an.grab().toImage().pixelColor(5, 5), QColor(Qt::white));  // no picture

  // Two 10 x 20 frames: red, then blue with a green square in the middle.
  QImage strip(20, 20, QImage::Format_RGB32);
  strip.fill(Qt::red);
  QPainter(&strip).fillRect(10, 0, 10, 20, Qt::blue);
  QPainter(&strip).fillRect(13, 8, 4, 4, Qt::green);
  // The 20-pixel strip with 2 frames gives 10-pixel-wide frames. The width of 10 is set by hand,
  // while the height follows the strip.
  an.resize(10, 30);
  an.setBitMap(QPixmap::fromImage(strip));
  an.setFrameCount(2);
  EXPECT_EQ(an.height(), 20);
  EXPECT_EQ(an.grab().toImage().pixelColor(5, 10), QColor(Qt::red));

  an.setFrame(1);
  QImage shown = an.grab().toImage();
  EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(5, 10), QColor(Qt::green));

  // Green pixels of the frame now show the widget's background colour, while the blue ones still
  // show.
  an.setTransparentColor(Qt::green);
  shown = an.grab().toImage();
  EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(5, 10), an.palette().color(an.backgroundRole()));
}
