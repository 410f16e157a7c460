// The planning grid on March 2024 of the delivered data: slot rows per
// interval, kinds and conflicts, the filter, the floating list and the
// window's settings.
#include "schedule/Grtask.h"

#include "DataFolder.h"
#include "FullFolder.h"
#include "PdfText.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Monday 4 March 2024, 10:20.
const QDateTime kNow(QDate(2024, 3, 4), QTime(10, 20));
constexpr const char* kMeg = "ALBRIGHT2206205032060";      // Megan Albright, FITNESS
constexpr const char* kFenwick = "KEYSFENW2402067327083";  // Michael Fenwick of Keystone Print & Copy, LEADS

// These colours are compared with pixels grabbed from the grid. Grey marks weekend days and lime
// marks today.
const QColor kRed(0xFF, 0, 0), kBlue(0, 0, 0xFF), kWhite(0xFF, 0xFF, 0xFF), kGrey(0xE1, 0xE1, 0xE1),
    kLime(0, 0xFF, 0);

struct PlanningTest : ::testing::Test {
  void SetUp() override {
    // A fixed clock puts today on Monday 4 March 2024 at 10:20, so the today column and the
    // present-slot row are known in advance.
    common::SetClock([] { return kNow; });
    // The run's time format under en_US, as start-up normalises it.
    utility::SetLongTimeFormat(QStringLiteral("h:mm AP"));
    // The OMBRX alias is pointed at the folder testenv::makeDataFolder returns, so the events
    // added below go into that folder's EVENT.DB.
    dbe::AliasRegistry::add("OMBRX", "PARADOX", testenv::makeDataFolder().toStdString());
    // Thursday 14: a 30-minute call at 09:00. Friday 15: a to-do at 09:10 and
    // a meeting (Completed blank) at 09:20 of 15 minutes each, and a
    // completed call at 09:40.
    add(QDate(2024, 3, 14), QTime(9, 0), kMeg, "CALL", 30, false);
    add(QDate(2024, 3, 15), QTime(9, 10), kMeg, "TO-DO", 15, false);
    // std::nullopt leaves Completed unwritten; later tests check that such a blank value counts as
    // open.
    add(QDate(2024, 3, 15), QTime(9, 20), kFenwick, "MEETING", 15, std::nullopt);
    add(QDate(2024, 3, 15), QTime(9, 40), kFenwick, "CALL", 15, true);
  }
  // Clearing the clock keeps the fixed time from leaking into later tests.
  void TearDown() override { common::SetClock(nullptr); }

  // Appends and posts one event. The time is stored as milliseconds since midnight, and Completed
  // is written only when a value is given.
  static void add(const QDate& d, const QTime& t, const char* recno, const char* type, int duration,
                  std::optional<bool> completed) {
    auto e = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
    e->open();
    e->append();
    e->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(d)});
    e->fieldByName("EventTime").setAsTime(dbe::Time{t.msecsSinceStartOfDay()});
    e->fieldByName("Recno").setAsString(recno);
    e->fieldByName("Type").setAsString(type);
    e->fieldByName("Duration").setAsInteger(duration);
    if (completed) e->fieldByName("Completed").setAsBoolean(*completed);
    e->post();
  }

  // Opens the window on March 2024 with the given interval (0, 1, 2).
  static void open(TfrmTaskGrid& form, int interval) {
    // The interval index is set before show. gridMonth can be any day of March, as here the 20th.
    form.cbInterval->setCurrentIndex(interval);
    form.gridMonth = QDate(2024, 3, 20);
    form.show();
  }
};

// The row is the minute of the day divided by the row length, plus the two header rows. For
// example, 9:15 with 15-minute rows gives 555 / 15 + 2 = 39.
int slotRow(const TfrmTaskGrid& form, int h, int m) { return (h * 60 + m) / form.rowMinutes + 2; }

// The cell's centre is read from a grab of the viewport. A cell with an empty rectangle gives an
// invalid colour.
QColor pixel(TfrmTaskGrid& form, int col, int row) {
  const QRect r = form.grid->cellRect(col, row);
  if (r.isEmpty()) return QColor();
  return form.grid->viewport()->grab().toImage().pixelColor(r.center());
}

}  // namespace

TEST_F(PlanningTest, EventsFillTheirSlotRows) {
  struct Case {
    int interval;
    int topRow;
    QList<std::tuple<int, int, int, QString>> cells;   // day, hour, minute, text
    int nowRow;
  };
  // For interval 0 the 07:00 row is 420 / 15 + 2 = 30 and the now row is 620 / 15 = 41, plus 2.
  // For interval 1 the rows last 30 minutes, giving 16 and 20 + 2. The completed call at 9:40 is
  // left out in both cases.
  const Case cases[] = {
      {0, 30,
       {{14, 9, 0, "c"}, {14, 9, 15, "c"}, {14, 9, 30, ""},
        {15, 9, 0, ""}, {15, 9, 15, "*"}, {15, 9, 30, ""}, {15, 9, 45, ""}},
       41 + 2},
      {1, 16,
       {{14, 9, 0, "c"}, {14, 9, 30, ""}, {15, 9, 0, "t"}, {15, 9, 30, "m"}},
       20 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    TfrmTaskGrid form;
    open(form, c.interval);
    EXPECT_EQ(form.windowTitle(), "Grid of scheduled events (not done) for March 2024");
    EXPECT_EQ(form.lblConflict->text(), "Schedule conflict");
    EXPECT_EQ(form.grid->topRow(), c.topRow);   // the 07:00 row
    // 31 day columns sit between the two time columns, 0 and 32.
    EXPECT_EQ(form.grid->colCount(), 33);
    for (const auto& [day, h, m, text] : c.cells) {
      EXPECT_EQ(form.cells(day, slotRow(form, h, m)), text) << day << " " << h << ":" << m;
    }
    // The present slot is marked on both time columns; today is lime, the
    // weekends grey.
    EXPECT_EQ(form.cells(0, c.nowRow), "10:" + QString(c.interval == 0 ? "15" : "00") + " AM>");
    EXPECT_TRUE(form.cells(32, c.nowRow).startsWith("<"));
    EXPECT_EQ(form.cells(0, 2), "12:00 AM");
    // Row 1 holds the weekday letter. Row 2, the 00:00 slot, shows "T" for today on day 4 and "w"
    // for Saturday 2 March.
    EXPECT_EQ(form.cells(4, 1), "M");
    EXPECT_EQ(form.cells(4, 2), "T");
    EXPECT_EQ(form.cells(2, 2), "w");
  }

  // The conflict is red and the call blue on screen.
  TfrmTaskGrid form;
  open(form, 0);
  // The 9:15 slot on the 15th holds both the to-do and the meeting, so it is drawn red.
  EXPECT_EQ(pixel(form, 15, slotRow(form, 9, 15)), kRed);
  EXPECT_EQ(pixel(form, 14, slotRow(form, 9, 0)), kBlue);
  EXPECT_EQ(pixel(form, 14, slotRow(form, 9, 30)), kWhite);
}

TEST_F(PlanningTest, NoKindTickedLeavesTheGridEmpty) {
  TfrmTaskGrid form;
  open(form, 1);
  // Clicking every box unticks all four kinds, which start ticked.
  for (QCheckBox* box : {form.cbCall, form.cbLetter, form.cbMeeting, form.cbTodo}) box->click();
  EXPECT_FALSE(form.showCalls || form.showLetters || form.showMeetings || form.showTodos);
  EXPECT_EQ(form.tbl->filter(), "Completed <> \"T\" AND (Type = \"booga\")");
  for (int day = 1; day <= 31; ++day) {
    for (int row = 2; row < form.grid->rowCount(); ++row) {
      const QString t = form.cells(day, row);
      // With no kind shown, only the marks remain: "T" in every row of day 4, and "w" on the days
      // whose row-1 letter is "S".
      const QString want = day == 4 ? "T" : form.cells(day, 1) == "S" ? "w" : "";
      ASSERT_EQ(t, want) << day << " " << row;
    }
  }
  const int row = slotRow(form, 9, 0);
  EXPECT_EQ(pixel(form, 14, row), kWhite);
  EXPECT_EQ(pixel(form, 2, row), kGrey);
  EXPECT_EQ(pixel(form, 4, row), kLime);
  // cellColor reads the colour the grid is told to paint, without grabbing the screen.
  EXPECT_EQ(form.cellColor(3, 2), kGrey);   // Sunday 3 March
}

TEST_F(PlanningTest, CompletedOnlyShowsCompletedRowsAndBlankCountsAsOpen) {
  TfrmTaskGrid form;
  form.completedOnly = true;
  open(form, 0);
  const std::string filter = form.tbl->filter();
  EXPECT_EQ(filter,
            "(Type <> \"NOTE\" AND Completed = \"T\") AND "
            "(Type = \"CALL\" OR Type = \"LETTER\" OR Type = \"MEETING\" OR Type = \"TO-DO\")");
  // The length of the filter string above is pinned as well.
  EXPECT_EQ(filter.size(), 113u);
  EXPECT_EQ(form.windowTitle(), "Grid of completed events for March 2024");
  EXPECT_EQ(form.lblConflict->text(), "Multiple events");
  EXPECT_EQ(form.cells(15, slotRow(form, 9, 45)), "c");   // the completed call
  // The filter asks for Completed = "T", so the meeting whose Completed is blank is not shown.
  EXPECT_EQ(form.cells(15, slotRow(form, 9, 15)), "");    // blank Completed is open
  EXPECT_EQ(form.cells(14, slotRow(form, 9, 0)), "");
  EXPECT_EQ(form.cells(1, slotRow(form, 15, 45)), "c");   // a delivered completed call
}

TEST_F(PlanningTest, ClickingACellListsTheEventsBehindIt) {
  TfrmTaskGrid form;
  open(form, 0);
  const auto click = [&form](int day, int h, int m) {
    // This computes the same row as slotRow.
    const int row = (h * 60 + m) / form.rowMinutes + 2;
    QTest::mouseClick(form.grid->viewport(), Qt::LeftButton, {}, form.grid->cellRect(day, row).center());
  };
  click(15, 9, 15);
  ASSERT_TRUE(form.lbFloat->isVisible());
  ASSERT_EQ(form.lbFloat->count(), 2);
  EXPECT_EQ(form.lbFloat->item(0)->text(), "15 - Fitness 9:10 AM (15 min) To-do for Megan Albright");
  EXPECT_EQ(form.lbFloat->item(1)->text(),
            "15 - Leads 9:20 AM (15 min) Meet with Michael Fenwick of Keystone Print & Copy");
  EXPECT_EQ(form.lbFloat->height(), 40);

  // Clicking a cell with no events hides the floating list.
  click(15, 9, 0);   // a white cell
  EXPECT_FALSE(form.lbFloat->isVisible());
  click(14, 9, 15);
  ASSERT_TRUE(form.lbFloat->isVisible());
  EXPECT_EQ(form.lbFloat->item(0)->text(), "14 - Fitness 9:00 AM (30 min) Call to Megan Albright");
  click(4, 7, 0);    // today's lime cell
  EXPECT_FALSE(form.lbFloat->isVisible());
}

TEST_F(PlanningTest, IntervalAndKindsLiveInTheSettingsFile) {
  {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeInteger("frmTaskGrid", "Hours", 0);
    ini.writeBool("frmTaskGrid", "Calls", false);
  }
  {
    TfrmTaskGrid form;
    // The constructor alone already takes the interval and the Calls box from the file.
    EXPECT_EQ(form.cbInterval->currentIndex(), 0);
    EXPECT_FALSE(form.cbCall->isChecked());
    form.gridMonth = QDate(2024, 3, 1);
    // Showing the form ticks Calls again, and index 0 gives 15-minute rows.
    form.show();   // the opener's choice wins
    EXPECT_TRUE(form.cbCall->isChecked());
    EXPECT_EQ(form.rowMinutes, 15);
    form.cbMeeting->click();
    form.cbInterval->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to make the grid
    // rebuild. With hourly rows this gives 24 + 2 = 26 rows.
    emit form.cbInterval->activated(2);
    EXPECT_EQ(form.grid->rowCount(), 26);
    // The 9:00 hour on the 15th shows only the to-do: meetings are now unticked and the call is
    // completed.
    EXPECT_EQ(form.cells(15, slotRow(form, 9, 0)), "t");
  }
  // The form's destruction at the end of the block above saved its choices to the file.
  sys::WinIniFile ini(utility::SettingsFilePath());
  EXPECT_EQ(ini.readInteger("frmTaskGrid", "Hours", -1), 2);
  EXPECT_TRUE(ini.readBool("frmTaskGrid", "Calls", false));
  EXPECT_FALSE(ini.readBool("frmTaskGrid", "Meetings", true));

  // Hours 7 is out of range, so the constructor falls back to index 1.
  ini.writeInteger("frmTaskGrid", "Hours", 7);
  TfrmTaskGrid damaged;
  EXPECT_EQ(damaged.cbInterval->currentIndex(), 1);
}

// A settings file that cannot be saved as the window closes (a full disk) is
// said in the standard error box; the window closes all the same.
TEST_F(PlanningTest, ASettingsSaveItCannotMakeIsSaid) {
  testenv::FullFolder full;
  SKIP_WITHOUT_FULL_FOLDER(full);
  ui::testing::clearShownBoxes();
  // OK is queued as the answer to the error box that is expected when the window closes.
  ui::testing::setNextAnswer(ui::IdOk);
  {
    // Within this scope the program folder, and with it the settings file, lies in the full
    // folder.
    testenv::ProgramFolderAt there(full.path());
    TfrmTaskGrid form;
    open(form, 2);
    form.close();
  }
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text.toStdString(),
            "Unable to write to " + full.file(QStringLiteral("obwin97.ini")).toStdString() +
                ": No space left on device. The file was left unchanged.");
  // The failed save leaves no file behind in the folder.
  EXPECT_TRUE(full.entries().isEmpty());
}

TEST_F(PlanningTest, PrintPutsTheWhitenedWindowOnOnePage) {
  TfrmTaskGrid form;
  open(form, 0);
  const QRect corner = form.grid->cellRect(0, 0);
  // The point lies two pixels inside the corner cell, which is not white before printing.
  const QPoint inGrid = corner.topLeft() + QPoint(2, 2);
  const auto shown = [&] { return form.grid->viewport()->grab().toImage().pixelColor(inGrid); };
  const auto legend = [&] { return form.pnlLegend->palette().color(QPalette::Window); };
  const QColor face = shown(), legendColour = legend();
  ASSERT_NE(face, kWhite);

  // A cancelled choice prints nothing and leaves the colours alone.
  ui::testing::setNextFileName(QString());
  // An empty file name stands for a cancelled choice.
  form.btPrint->click();
  EXPECT_EQ(ui::print::testing::printJobs(), 0);
  EXPECT_EQ(shown(), face);

  const QString file = QDir(testenv::scratchDir()).filePath(QStringLiteral("grid.pdf"));
  ui::testing::setNextFileName(file);
  form.btPrint->click();
  QElapsedTimer since;
  since.start();
  testenv::expectPrintedPages(file, testenv::jobPage());
  ASSERT_EQ(ui::print::testing::lastPrinted().size(), 1);
  const ui::print::RecordedPage& page = ui::print::testing::lastPrinted()[0];
  ASSERT_EQ(page.items.size(), 1);
  // The page holds one image of the whole form, with the grid and the legend's margin whitened.
  const QImage& image = page.imageOf(page.items[0]);
  EXPECT_EQ(image.size(), form.size());
  EXPECT_EQ(image.pixelColor(form.grid->viewport()->mapTo(&form, inGrid)), kWhite);
  EXPECT_EQ(image.pixelColor(form.pnlLegend->mapTo(&form, QPoint(1, 1))), kWhite);   // the legend's margin
  EXPECT_EQ(testenv::pdfImagePages(file), QList<int>{1});

  // White on screen for 2 seconds, then the button face again.
  EXPECT_EQ(shown(), kWhite);
  QTest::qWait(1500);
  // The white check is only made if the wait has not already run past the 2-second mark.
  if (since.elapsed() < 1900) {   // a loaded machine may oversleep
    EXPECT_EQ(shown(), kWhite);
  }
  // The face colour must come back within 3 seconds, and no earlier than 1.9 seconds after
  // printing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == face; }, 3000));
  EXPECT_GE(since.elapsed(), 1900);
  EXPECT_EQ(legend(), legendColour);
}
