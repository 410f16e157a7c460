// The chart windows opened from the main window: the chooser, the event
// chart's scopes, contact navigation, grid and print, the date chart's first
// refresh, blank dates and refused hour page, the category chart's count,
// warning and abort, and the main window as each chart leaves it.
#include "../contacts/MainFixture.h"
#include "PdfText.h"
#include "charts/Charts.h"
#include "charts/Cntgraph.h"
#include "charts/Evgraph.h"
#include "charts/catgraph.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/windows/pabort.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MeterBar.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "schedule/Datrange.h"
#include "schedule/Grtask.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

const QDate kToday(2024, 3, 6);   // a Wednesday

class ChartWindowTest : public MainWindowTest {
 protected:
  void TearDown() override {
    common::SetClock(nullptr);
    ui::testing::clearAnswers();
  }

  QAction* viewItem(TfrmMain& w, const char* text) {
    for (QAction* a : w.View1->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    ADD_FAILURE() << "no item " << text;
    return nullptr;
  }

  // What the main window shows: the current contact, its index and its
  // contacts in order.
  struct MainState {
    QString recno, index, db;
    QStringList contacts;
    bool operator==(const MainState&) const = default;
  };
  MainState state(TfrmMain& w) {
    MainState s;
    dbe::Cursor& c = *w.tblContact;
    s.recno = text(c, "Recno");
    s.index = QString::fromStdString(c.indexName());
    s.db = globals::CurrentDB;
    const dbe::Bookmark here = c.bookmark();
    c.disableControls();
    for (c.first(); !c.eof(); c.next()) s.contacts << text(c, "Recno");
    c.gotoBookmark(here);
    c.enableControls();
    return s;
  }

  void addEvent(const QString& recno, const QDate& date, const char* type, bool done, const char* status = "",
                int elapsed = 0) {
    auto e = dbe::Session::instance().database("OMBRX").table(tables::kEvent);
    e->open();
    e->append();
    e->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
    e->fieldByName("EventTime").setAsTime(dbe::Time{(9 * 60 + nextMinute_++) * 60000});
    e->fieldByName("Recno").setAsString(recno.toStdString());
    e->fieldByName("Type").setAsString(type);
    e->fieldByName("Completed").setAsBoolean(done);
    e->fieldByName("Status").setAsString(status);
    e->fieldByName("ElapsedTime").setAsInteger(elapsed);
    e->post();
  }
  int nextMinute_ = 0;
};

int barSum(const charts::MeterRow& row) {
  int sum = 0;
  for (QLabel* l : row.counts) sum += l->text().toInt();
  return sum;
}

TEST_F(ChartWindowTest, EventChartScopesNavigationGridPrintAndTheMainWindowAfter) {
  // No events, so no alarm is due on the pinned day.
  dbe::Session::instance().database("OMBRX").emptyTable(tables::kEvent);
  common::SetClock([] { return QDateTime(kToday, QTime(12, 0)); });
  auto w = start();
  w->tblContact->first();
  const QString first = text(*w->tblContact, "Recno");
  w->tblContact->next();
  const QString second = text(*w->tblContact, "Recno");
  w->tblContact->first();
  const QString current = globals::CurrentDB;
  // One event of the first contact, two of the second, one of another database's contact.
  addEvent(first, QDate(2024, 3, 1), "CALL", true, "S", 65);
  addEvent(second, QDate(2024, 2, 1), "MEETING", true);
  addEvent(second, QDate(2019, 1, 1), "TO-DO", false);   // before bar 1 (Q4 2019)
  auto contacts = dbe::Session::instance().database("OMBRX").table(tables::kContact);
  contacts->open();
  QString stranger, strangerDB;
  for (contacts->first(); !contacts->eof() && stranger.isEmpty(); contacts->next())
    if (text(*contacts, "DB") != current) stranger = text(*contacts, "Recno"), strangerDB = text(*contacts, "DB");
  addEvent(stranger, QDate(2024, 1, 2), "LETTER", true);
  const MainState before = state(*w);

  bool checked = false;
  whenModal<TfrmEventGraph>([&](TfrmEventGraph& g) {
    checked = true;
    EXPECT_EQ(g.notebook->currentIndex(), evgraph::pgQuarter);
    EXPECT_EQ(g.cbDB->currentIndex(), evgraph::scContact);
    EXPECT_FALSE(g.nav->isHidden());
    EXPECT_EQ(g.lastCounts.total, 1);
    EXPECT_EQ(g.monthBars.counts[17]->text(), QStringLiteral("1"));
    EXPECT_EQ(g.monthBars.bars[17]->value(), 100);
    EXPECT_EQ(g.monthBars.lower[17]->text(), QStringLiteral("2024"));
    // PgDn: the next contact, counted again.
    QTest::keyClick(&g, Qt::Key_PageDown);
    EXPECT_EQ(text(*w->tblContact, "Recno"), second);
    EXPECT_EQ(g.lastCounts.total, 1);   // its 2019 to-do lies before bar 1
    EXPECT_EQ(g.monthBars.counts[17]->text(), QStringLiteral("1"));
    EXPECT_FALSE(g.imLeft->isHidden());
    EXPECT_TRUE(g.imRight->isHidden());
    EXPECT_TRUE(g.windowTitle().startsWith(QStringLiteral("Quarter event chart for ")));
    // All databases, in the past.
    g.cbDB->setCurrentIndex(evgraph::scAll);
    g.cbDBClick();
    EXPECT_TRUE(g.nav->isHidden());
    g.rbPast->click();
    EXPECT_EQ(g.windowTitle(), QStringLiteral("Quarter event chart for ALL contacts in ALL databases in the past"));
    EXPECT_EQ(g.lastCounts.total, 3);
    // "Date range" with its dialog cancelled (Escape, or Cancel clicked)
    // leaves "Past" chosen, and so the next refresh.
    for (bool escape : {true, false}) {
      whenModal<TfrmDateRange>([escape](TfrmDateRange& d) {
        if (escape) QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
        else QTest::mouseClick(d.btCancel, Qt::LeftButton);
      });
      QTest::mouseClick(g.rbRange, Qt::LeftButton);
      EXPECT_TRUE(g.rbPast->isChecked());
      g.rgStatusClick();
      EXPECT_EQ(g.windowTitle(), QStringLiteral("Quarter event chart for ALL contacts in ALL databases in the past"));
      EXPECT_EQ(g.lastCounts.total, 3);
    }
    // The current database (no filter): not the stranger's letter.
    g.rbAll->click();
    g.cbDB->setCurrentIndex(evgraph::scFiltered);
    g.cbDBClick();
    EXPECT_FALSE(g.pnlBackFilter->isHidden());
    EXPECT_EQ(g.lastCounts.total, 2);
    // The stranger's database by name.
    g.cbDB->setCurrentIndex(g.cbDB->findText(strangerDB));
    g.cbDBClick();
    EXPECT_EQ(g.lastCounts.total, 1);
    // Calls of that database: none; every time reads zero.
    g.notebook->setCurrentIndex(evgraph::pgCalls);
    EXPECT_TRUE(g.pnlWhich->isHidden());
    EXPECT_EQ(g.lblTotalCalls->text(), QStringLiteral("0"));
    for (QLabel* l : {g.lblElaSucc, g.lblElaTotal, g.lblAvgSucc, g.lblAvgIncoming})
      EXPECT_EQ(l->text(), QStringLiteral("00:00:00"));
    g.cbDB->setCurrentIndex(evgraph::scAll);
    g.cbDBClick();
    EXPECT_EQ(g.lblSuccess->text(), QStringLiteral("1"));
    EXPECT_EQ(g.lblElaSucc->text(), QStringLiteral("00:01:05"));
    EXPECT_EQ(g.barSuccess->value(), 100);
    // The planning grid with the chart's kinds and status.
    g.notebook->setCurrentIndex(evgraph::pgMonth);
    g.cbMeetings->click();
    g.rgStatusItems[1]->click();
    bool grid = false;
    whenModal<TfrmTaskGrid>([&](TfrmTaskGrid& t) {
      grid = true;
      EXPECT_FALSE(t.allEvents);
      EXPECT_TRUE(t.completedOnly);
      EXPECT_FALSE(t.showMeetings);
      EXPECT_TRUE(t.showCalls);
      EXPECT_EQ(t.gridMonth, kToday);
      t.reject();
    });
    g.btGrid->click();
    EXPECT_TRUE(grid);
    // Print: cancelled prints nothing; printed, the meters' empty parts are white.
    ui::print::testing::clearPrinted();
    ui::testing::setNextFileName(QString());
    g.btPrint->click();
    EXPECT_EQ(ui::print::testing::printJobs(), 0);
    ui::testing::setNextFileName(testenv::scratchDir() + QStringLiteral("/chart.pdf"));
    g.btPrint->click();
    testenv::expectPrintedPages(testenv::scratchDir() + QStringLiteral("/chart.pdf"), testenv::jobPage());
    ASSERT_EQ(ui::print::testing::lastPrinted().size(), 1);
    const ui::print::RecordedPage& page = ui::print::testing::lastPrinted()[0];
    const QImage& image = page.imageOf(page.items[0]);
    MeterBar* empty = g.monthBars.bars[0];
    EXPECT_EQ(empty->value(), 0);
    EXPECT_EQ(image.pixelColor(empty->mapTo(&g, empty->rect().center())), QColor(Qt::white));
    g.reject();
  });
  viewItem(*w, "Event c&hart")->trigger();
  EXPECT_TRUE(checked);
  EXPECT_EQ(state(*w), before);
  quit(w);
}

// The bars drawn are as high as their counts: counts 1, 2 and 4 in the last
// three quarters, nothing before.
TEST_F(ChartWindowTest, EachBarIsDrawnAsHighAsItsCount) {
  dbe::Session::instance().database("OMBRX").emptyTable(tables::kEvent);
  common::SetClock([] { return QDateTime(kToday, QTime(12, 0)); });
  auto w = start();
  w->tblContact->first();
  const QString recno = text(*w->tblContact, "Recno");
  const std::pair<QDate, int> quarters[] = {{QDate(2023, 8, 1), 1}, {QDate(2023, 11, 1), 2}, {QDate(2024, 2, 1), 4}};
  for (const auto& [day, count] : quarters)
    for (int i = 0; i < count; ++i) addEvent(recno, day, "CALL", true, "S", 65);
  bool checked = false;
  whenModal<TfrmEventGraph>([&](TfrmEventGraph& g) {
    checked = true;
    g.resize(900, 500);
    QCoreApplication::processEvents();
    const QImage image = g.grab().toImage();
    // The drawn height of a bar: the pixels of its middle column, inside its
    // frame, that are not the empty background.
    auto drawn = [&](int k) {
      const MeterBar* bar = g.monthBars.bars[size_t(k)];
      const QColor empty = bar->unusedColor();
      int height = 0;
      for (int y = 1; y < bar->height() - 1; ++y)
        if (image.pixelColor(bar->mapTo(&g, QPoint(bar->width() / 2, y))) != empty) ++height;
      return height;
    };
    EXPECT_EQ(g.monthBars.counts[15]->text(), QStringLiteral("1"));
    EXPECT_EQ(g.monthBars.counts[17]->text(), QStringLiteral("4"));
    // Each bar is its count against the largest, to the pixel.
    const int full = g.monthBars.bars[17]->height() - 2;
    EXPECT_EQ(drawn(17), full);
    EXPECT_EQ(drawn(16), qRound(full * 2 / 4.0));
    EXPECT_EQ(drawn(15), qRound(full * 1 / 4.0));
    EXPECT_EQ(drawn(0), 0);
    EXPECT_EQ(drawn(14), 0);
    g.reject();
  });
  viewItem(*w, "Event c&hart")->trigger();
  EXPECT_TRUE(checked);
  quit(w);
}

TEST_F(ChartWindowTest, DateChartFromTheChooserAndTheMainWindowAfterASwitch) {
  auto w = start();
  w->tblContact->first();
  const QString current = globals::CurrentDB;
  const MainState before = state(*w);
  bool checked = false;
  whenModal<TfrmChart>([](TfrmChart& c) { c.btDates->click(); });
  whenModal<TfrmCntGraph>([&](TfrmCntGraph& g) {
    checked = true;
    EXPECT_EQ(g.Notebook->currentIndex(), cntgraph::pgMonth);
    EXPECT_EQ(g.cbDB->currentText(), current);
    EXPECT_EQ(g.Lbltotal->text(), QStringLiteral("Click the refresh button the first time to view graphs"));
    EXPECT_EQ(barSum(g.graphBars), 0);
    EXPECT_FALSE(g.btRefresh->isHidden());
    g.btRefresh->click();
    EXPECT_TRUE(g.btRefresh->isHidden());
    EXPECT_EQ(barSum(g.graphBars), g.chartedCount);
    EXPECT_EQ(g.windowTitle(), QStringLiteral("Month chart based on \"Date added\" in the %1 database").arg(current));
    // Last call: blank for some of the database's contacts.
    int blank = 0, total = 0;
    auto contacts = charts::OpenContacts(dbe::Session::instance().database("OMBRX"), current, nullptr);
    for (contacts->first(); !contacts->eof(); contacts->next(), ++total)
      if (contacts->fieldByName("DateCall").isNull()) ++blank;
    ASSERT_GT(blank, 0);
    g.cbDates->setCurrentIndex(14);
    g.cbDatesChange();
    g.Notebook->setCurrentIndex(cntgraph::pgDayOfWeek);
    EXPECT_EQ(g.Lbltotal->text(),
              QStringLiteral("Out of %1 contacts, %2 contacts are blank.").arg(total - blank).arg(blank));
    // The hour page is refused for a date without a time, and so is the choice on it.
    ui::testing::setNextAnswer(ui::IdOk);
    g.Notebook->setCurrentIndex(cntgraph::pgHour);
    EXPECT_EQ(g.Notebook->currentIndex(), cntgraph::pgDayOfWeek);
    ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
    EXPECT_EQ(ui::testing::shownBoxes().last().text,
              QStringLiteral("The date field \"Last call\" does not have a time component to graph"));
    g.cbDates->setCurrentIndex(0);
    g.cbDatesChange();
    g.Notebook->setCurrentIndex(cntgraph::pgHour);
    ASSERT_EQ(g.Notebook->currentIndex(), cntgraph::pgHour);
    ui::testing::setNextAnswer(ui::IdOk);
    g.cbDates->setCurrentIndex(14);
    g.cbDatesChange();
    EXPECT_EQ(g.cbDates->currentIndex(), 0);
    EXPECT_EQ(g.dateFieldChoice, 0);
    // The decade page around 1998.
    g.anchorDate = QDate(1998, 6, 1);
    g.Notebook->setCurrentIndex(cntgraph::pgDecade);
    EXPECT_EQ(g.graphBars.lower[17]->text(), QStringLiteral("2000"));
    EXPECT_EQ(g.graphBars.lower[16]->text(), QStringLiteral("1990"));
    EXPECT_TRUE(g.sbPast->isHidden());
    g.btClose->click();
  });
  w->speedButton(20)->click();
  EXPECT_TRUE(checked);
  EXPECT_EQ(state(*w), before);
  EXPECT_TRUE(w->trackContactChanges);
  EXPECT_FALSE(w->tblContact->controlsDisabled());
  // Another logical database shows its own contacts.
  const QString other = current == QLatin1String("FITNESS") ? QStringLiteral("LEADS") : QStringLiteral("FITNESS");
  w->enterOtherDatabase(other);
  EXPECT_EQ(text(*w->tblContact, "DB"), other);
  EXPECT_GT(state(*w).contacts.size(), 0);
  // Closing during a refresh stops the walk, then closes.
  {
    TfrmCntGraph g(MakeChartHandovers(*w), w.get());
    g.show();
    QTimer::singleShot(0, &g, [&g] { g.close(); });
    g.btRefresh->click();
    EXPECT_FALSE(g.isVisible());
    const cntgraph::Counts& c = g.lastCounts;
    EXPECT_LT(c.charted + c.blank + c.past + c.future, state(*w).contacts.size());
  }
  // Cancel in the chooser opens nothing.
  whenModal<TfrmChart>([](TfrmChart& c) { c.btCancel->click(); });
  w->speedButton(20)->click();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  quit(w);
}

TEST_F(ChartWindowTest, CategoryChartCountsWarnsAndStopsWhenAskedOrClosed) {
  auto w = start();
  w->tblContact->first();
  const MainState before = state(*w);
  const QString current = globals::CurrentDB;
  bool checked = false;
  whenModal<TfrmCatGraph>([&](TfrmCatGraph& g) {
    checked = true;
    EXPECT_EQ(g.windowTitle(), QStringLiteral("Category graph for database: %1").arg(current));
    EXPECT_EQ(g.meters.bars[0]->value(), 0);
    g.btCount->click();
    ASSERT_GT(g.counts.maximum, 0);
    int top = 1;
    for (int n = 1; n <= catgraph::kCategories; ++n)
      if (g.counts.count[size_t(n)] == g.counts.maximum) top = n;
    EXPECT_EQ(g.meters.bars[size_t(top - 1)]->value(), 100);
    EXPECT_EQ(g.meters.bars[size_t(top - 1)]->toolTip(),
              QStringLiteral("%1 contacts in category %2 %3")
                  .arg(g.counts.maximum)
                  .arg(catgraph::IndexToCat(top))
                  .arg(g.IndexToCatName(top)));
    EXPECT_EQ(g.lblQ[3]->text(), QString::number(g.counts.maximum));
    EXPECT_EQ(g.lbl1Q[3]->text(), g.lblQ[3]->text());
    g.reject();
  });
  viewItem(*w, "Cate&gory chart")->trigger();
  EXPECT_TRUE(checked);
  EXPECT_EQ(state(*w), before);

  // No categories in use: the warning names the database.
  {
    auto c = dbe::Session::instance().database("OMBRX").table(tables::kContact);
    c->open();
    for (c->first(); !c->eof(); c->next()) {
      c->edit();
      c->fieldByName("Category").setAsString("");
      c->post();
    }
  }
  ChartHandovers h = MakeChartHandovers(*w);
  {
    TfrmCatGraph g(h, w.get());
    g.show();
    ui::testing::setNextAnswer(ui::IdOk);
    g.btCount->click();
    ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
    EXPECT_EQ(ui::testing::shownBoxes().last().text,
              QStringLiteral("There were no contacts in any categories for database %1").arg(current));
    EXPECT_EQ(ui::testing::shownBoxes().last().icon, ui::Icon::Warning);
  }
  // Every contact in category C again; Abort after 15 keeps the 15, closing
  // during the walk stops it and then closes.
  {
    auto c = dbe::Session::instance().database("OMBRX").table(tables::kContact);
    c->open();
    for (c->first(); !c->eof(); c->next()) {
      c->edit();
      c->fieldByName("Category").setAsString("C");
      c->post();
    }
  }
  const int inDatabase = before.contacts.size();
  ASSERT_GT(inDatabase, 20);
  // Each way of stopping arrives while the walk lets pending events run.
  const std::pair<const char*, std::function<void(TfrmCatGraph&)>> stops[] = {
      {"Abort", [](TfrmCatGraph&) { TfrmAbort::setAbortRequested(true); }},
      {"Close", [](TfrmCatGraph& g) { g.btClose->click(); }},
      {"title bar", [](TfrmCatGraph& g) { g.close(); }},
  };
  for (const auto& [what, stop] : stops) {
    SCOPED_TRACE(what);
    TfrmCatGraph g(h, w.get());
    g.show();
    QTimer::singleShot(0, &g, [&g, stop = stop] { stop(g); });
    g.btCount->click();
    EXPECT_GT(g.counts.count[3], 0);
    EXPECT_LT(g.counts.count[3], inDatabase);
    EXPECT_EQ(g.meters.bars[2]->value(), 100);
    EXPECT_EQ(g.isVisible(), std::string(what) == "Abort");
    EXPECT_FALSE(frmAbort && frmAbort->isVisible());
  }
  quit(w);
}

}  // namespace
