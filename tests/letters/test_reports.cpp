// The Reports window: the listed definitions, type-ahead, the detail boxes,
// and runs from the main window read back from the preview's pages.
#include "../contacts/MainFixture.h"
#include "PdfText.h"
#include "FullFolder.h"
#include "letters/Fltevent.h"
#include "letters/Preview.h"
#include "letters/Report.h"
#include "core/Filterrec.h"
#include "contacts/Fltpick.h"
#include "platform/ui/TTablist.h"
#include "core/windows/Selindex.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PreviewView.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/ReportCanvas.h"
#include "platform/ui/print/ReportStatus.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QStringList& lines) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const QString& l : lines) f.write(l.toUtf8() + "\r\n");
}

// Watchers of modal windows that may never come up: each runs `act` on the
// first modal window of type T, and the ones still waiting when the scope
// ends are dropped, so none reaches into a later test.
struct Watchers {
  QList<QPointer<QTimer>> timers;
  ~Watchers() {
    for (const QPointer<QTimer>& t : timers) delete t.data();
  }
  template <typename T>
  void on(std::function<void(T&)> act) {
    timers << whenModal<T>(std::move(act));
  }
  // Clicks OK in the status window once its report has run (Cancel first
  // when asked); `last` gets its status text, `progress` its record counter.
  void status(QString* last = nullptr, bool cancel = false, QString* progress = nullptr) {
    on<ui::print::ReportStatusDialog>([this, last, cancel, progress](ui::print::ReportStatusDialog& s) {
      if (s.btCancel->text() == QLatin1String("OK")) {
        if (last) *last = s.Label1->text();
        if (auto* counter = s.findChild<QLabel*>(QStringLiteral("Lblprogress")); counter && progress)
          *progress = counter->text();
        s.btCancel->click();
      } else {
        if (cancel) s.btCancel->click();
        status(last, cancel, progress);
      }
    });
  }
};

// Clicks Cancel in the status window while its report runs: two turns of
// the event loop after it shows, that is once the report has started and
// lets the user interface have its first turn.
struct CancelWhileRunning : QObject {
  CancelWhileRunning() { qApp->installEventFilter(this); }
  ~CancelWhileRunning() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* s = qobject_cast<ui::print::ReportStatusDialog*>(o)) {
        QPointer<ui::print::ReportStatusDialog> p(s);
        QTimer::singleShot(0, qApp, [p] {
          QTimer::singleShot(0, qApp, [p] {
            if (p) p->btCancel->click();
          });
        });
      }
    return false;
  }
};

}  // namespace

TEST(ReportList, SortedByTitleWithoutUnreadableFiles) {
  const QString folder = testenv::scratchDir() + QStringLiteral("/reports");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  writeFile(folder + QStringLiteral("/b.rpt"), {"b", "Contact"});
  writeFile(folder + QStringLiteral("/UPPER.RPT"), {"A", "Calendar"});
  writeFile(folder + QStringLiteral("/c.rpt"), {"c", "Contact"});
  writeFile(folder + QStringLiteral("/small.rpt"), {"a", "Contact"});
  writeFile(folder + QStringLiteral("/notes.txt"), {"z", "Contact"});
  QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/broken.rpt"));   // cannot be read
  ui::testing::setNextAnswer(ui::IdOk);
  const QList<report::ReportFile> files = report::ListReportFiles(folder);
  QStringList titles, names;
  for (const report::ReportFile& f : files) titles << f.title.toUpper(), names << f.name;
  EXPECT_EQ(titles, (QStringList{"A", "A", "B", "C"}));
  EXPECT_TRUE(names.contains(QStringLiteral("upper.rpt")));
  EXPECT_EQ(files.size(), 4);

  const QList<report::ReportFile> rows{{"alpha", "Contact", "a.rpt", {}}, {"Kilo", "Contact", "k.rpt", {}},
                                       {"kappa", "Contact", "kk.rpt", {}}};
  EXPECT_EQ(report::TypeAheadRow(rows, 1, QLatin1Char('K')), 2);
  EXPECT_EQ(report::TypeAheadRow(rows, 2, QLatin1Char('k')), 1);
  EXPECT_EQ(report::TypeAheadRow(rows, 0, QLatin1Char('z')), -1);
}

class ReportsWindowTest : public MainWindowTest {};

TEST_F(ReportsWindowTest, RunsAReportIntoThePreviewAndGivesTheContactBack) {
  auto w = start();
  const QString before = text(*w->tblContact, "Recno");
  const std::string index = w->tblContact->indexName();
  QStringList previewLines;
  bool listed = false;
  Watchers watch;
  whenModal<TfrmReport>([&](TfrmReport& r) {
    listed = r.grid->rowCount() == 6;
    // Clearing all four detail boxes leaves the name ticked.
    for (QCheckBox* cb : {r.cbName, r.cbCompany, r.cbAddress, r.cbPhone}) {
      if (cb->isChecked()) cb->click();
    }
    EXPECT_TRUE(r.cbName->isChecked());
    int calls = -1;
    for (int row = 0; row < r.files.size(); ++row)
      if (r.files[row].name == QLatin1String("calls.rpt")) calls = row;
    ASSERT_GE(calls, 0);
    r.grid->setCurrentCell(calls, 0);
    watch.on<Tfrmfltpick1>([](Tfrmfltpick1& p) { p.btAll->click(); });
    watch.on<TfrmReportTitle>([](TfrmReportTitle& t) {
      t.Edit1->setText(QStringLiteral("Calls this month"));
      t.btOK->click();
    });
    watch.status();
    watch.on<TfrmRepPreview>([&](TfrmRepPreview& p) {
      const ui::print::PageRecorder* pages = p.FilePreview1->pages();
      for (const ui::print::RecordedPage& page : pages->pages()) previewLines << page.lines();
      p.close();
    });
    r.btOKClick();
    r.btQuit->click();
  });
  ReportsAction(*w);
  EXPECT_TRUE(listed);
  ASSERT_FALSE(previewLines.isEmpty());
  EXPECT_TRUE(previewLines.first().startsWith(QLatin1String("Calls this month")));
  EXPECT_TRUE(previewLines.join('\n').contains(QLatin1String("Records Counted")));
  EXPECT_TRUE(previewLines.join('\n').contains(QLatin1String("For all records")));
  // The main window stands where it stood.
  EXPECT_EQ(text(*w->tblContact, "Recno"), before);
  EXPECT_EQ(w->tblContact->indexName(), index);
  quit(w);
}

TEST_F(ReportsWindowTest, CancelInThePickerPrintsNothing) {
  auto w = start();
  bool previewed = false;
  Watchers watch;
  whenModal<TfrmReport>([&](TfrmReport& r) {
    r.grid->setCurrentCell(0, 0);
    watch.on<Tfrmfltpick1>([](Tfrmfltpick1& p) { p.BitBtn1->click(); });
    watch.on<TfrmRepPreview>([&](TfrmRepPreview& p) {
      previewed = true;
      p.close();
    });
    r.btOKClick();
    r.btQuit->click();
  });
  ReportsAction(*w);
  EXPECT_FALSE(previewed);
  quit(w);
}

TEST_F(ReportsWindowTest, WithoutDefinitionsNoWindowOpens) {
  for (const QString& name : QDir(testenv::programDir() + QStringLiteral("/data")).entryList({"*.rpt"}))
    QFile::remove(testenv::programDir() + QStringLiteral("/data/") + name);
  auto w = start();
  ui::testing::setNextAnswer(ui::IdOk);
  ReportsAction(*w);
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.startsWith(
      QStringLiteral("There were no report files (*.rpt) found in the ")));
  quit(w);
}

namespace {

// Runs the definition `file` from the Reports window: `prepare` sets the
// window up, `pick` answers the filter picker; the preview's pages come back
// (none when there was no preview).
struct ReportRun {
  QList<ui::print::RecordedPage> pages;
  QPageLayout layout;
  QString status, progress;
  bool previewed = false;
};

ReportRun runReport(TfrmMain& main, const QString& file, const std::function<void(TfrmReport&)>& prepare,
              const std::function<void(Tfrmfltpick1&)>& pick, bool cancelStatus = false) {
  ReportRun run;
  Watchers watch;
  std::unique_ptr<CancelWhileRunning> canceller;
  if (cancelStatus) canceller = std::make_unique<CancelWhileRunning>();
  whenModal<TfrmReport>([&](TfrmReport& r) {
    if (prepare) prepare(r);
    for (int row = 0; row < r.files.size(); ++row)
      if (r.files[row].name == file) r.grid->setCurrentCell(row, 0);
    watch.on<Tfrmfltpick1>([&](Tfrmfltpick1& p) {
      if (pick) pick(p);
      if (p.isVisible()) p.btAll->click();
    });
    watch.on<TfrmReportTitle>([](TfrmReportTitle& t) { t.btOK->click(); });
    watch.status(&run.status, false, &run.progress);
    watch.on<TfrmRepPreview>([&](TfrmRepPreview& p) {
      run.previewed = true;
      run.pages = p.FilePreview1->pages()->pages();
      run.layout = p.FilePreview1->pages()->layout();
      p.close();
    });
    r.btOKClick();
    r.btQuit->click();
  });
  ReportsAction(main);
  return run;
}

QString allText(const ReportRun& run) {
  QStringList lines;
  for (const ui::print::RecordedPage& page : run.pages) lines << page.lines();
  return lines.join(QLatin1Char('\n'));
}

QString dataFile(const char* name) { return testenv::programDir() + QStringLiteral("/data/") + QLatin1String(name); }

}  // namespace

TEST_F(ReportsWindowTest, CompositeWideAndOddRuns) {
  // A wide contact report of calls, and one whose type is spelt in lower case.
  QStringList wide{"Wide calls", "Contact", "CALL", "90", "2"};
  wide += QStringList{"0", "", "", "Contact", "CUSTOMID", "1", "0", "30", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE"};
  wide += QStringList{"1", "", "", "Outcome", "STATUS", "1", "31", "50", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE"};
  writeFile(dataFile("wide.rpt"), wide);
  QStringList odd = wide;
  odd[0] = QStringLiteral("Odd");
  odd[1] = QStringLiteral("contact");
  writeFile(dataFile("odd.rpt"), odd);
  auto w = start();
  const QString before = text(*w->tblContact, "Recno");

  const ReportRun composite = runReport(*w, QStringLiteral("wide.rpt"), {}, [](Tfrmfltpick1& p) { p.cbALL->setChecked(true); });
  ASSERT_TRUE(composite.previewed) << composite.status.toStdString();
  EXPECT_EQ(composite.layout.orientation(), QPageLayout::Landscape);
  const QString all = allText(composite);
  EXPECT_TRUE(all.contains(QLatin1String("All databases")));
  EXPECT_TRUE(all.contains(QLatin1String(" (FITNESS)")));
  EXPECT_TRUE(all.contains(QLatin1String(" (LEADS)")));
  // One name order over both databases: the names interleave and never go back.
  static const QRegularExpression nameLine(QStringLiteral("^(.+), (.+) \\((FITNESS|LEADS)\\)$"));
  QStringList names, dbs;
  for (const ui::print::RecordedPage& page : composite.pages)
    for (const ui::print::PageItem& item : page.items)
      if (const auto m = nameLine.match(page.textOf(item)); m.hasMatch()) {
        names << m.captured(1) + QLatin1Char('\x01') + m.captured(2);
        if (dbs.isEmpty() || dbs.last() != m.captured(3)) dbs << m.captured(3);
      }
  ASSERT_GT(names.size(), 2);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  })) << names.join(QLatin1Char('|')).toStdString();
  EXPECT_GT(dbs.size(), 2) << dbs.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(composite.status.endsWith(QLatin1String("Report Completed!")));
  // Width 90 prints with 80: the page number ends at 8 inches less a margin.
  const ui::print::RecordedPage& first = composite.pages.first();
  for (const ui::print::PageItem& item : first.items) {
    if (first.textOf(item) != QLatin1String("Page Number 1")) continue;
    const double right = (first.placeOf(item).x() + item.rect.width()) / first.resolution +
                         composite.layout.margins(QPageLayout::Inch).left();
    EXPECT_NEAR(right, 0.5 + 8.0 - 0.05, 2e-3);
  }

  const ReportRun oddRun = runReport(*w, QStringLiteral("odd.rpt"), {}, {});
  ASSERT_TRUE(oddRun.previewed);
  ASSERT_EQ(oddRun.pages.size(), 1);
  EXPECT_TRUE(oddRun.pages.first().items.isEmpty());

  const ReportRun cancelled = runReport(*w, QStringLiteral("phone.rpt"), {}, {}, true);
  EXPECT_TRUE(cancelled.status.endsWith(QLatin1String("Report Canceled!")));
  ASSERT_TRUE(cancelled.previewed);
  // The pages so far: the heading and at most the first contact, then the totals.
  EXPECT_TRUE(allText(cancelled).contains(QLatin1String("Records Counted")));

  EXPECT_EQ(text(*w->tblContact, "Recno"), before);
  quit(w);
}

TEST_F(ReportsWindowTest, SettingsFontAndPrinter) {
  {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeInteger(QStringLiteral("Report"), QStringLiteral("Printer"), 7);   // no such printer
    ini.writeBool(QStringLiteral("Report"), QStringLiteral("Phone"), true);
    ini.writeInteger(QStringLiteral("Report"), QStringLiteral("GridIndex"), 3);
  }
  auto w = start();
  QFont bold = ui::print::reportFont(QStringLiteral("Times New Roman"), 12, ui::print::Bold);
  const QString pdf = testenv::scratchDir() + QStringLiteral("/report.pdf");
  QFile::remove(pdf);
  const ReportRun printed = runReport(
      *w, QStringLiteral("phone.rpt"),
      [&](TfrmReport& r) {
        EXPECT_EQ(r.printerNumber, -1);
        EXPECT_TRUE(r.cbPhone->isChecked());
        EXPECT_EQ(r.grid->currentRow(), 2);
        ui::testing::setNextFontAndColor(bold, Qt::black);
        ui::testing::setNextAnswer(ui::IdOk);
        r.btFontClick();
        ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
        EXPECT_EQ(ui::testing::shownBoxes().last().text,
                  QStringLiteral("The reports do not support font styles such as bold and italic.  The styles will be "
                                 "ignored."));
        r.rbPrinter->setChecked(true);
        ui::testing::setNextFileName(pdf);   // no printer: the print choice writes a PDF
      },
      {});
  EXPECT_FALSE(printed.previewed);
  EXPECT_TRUE(QFile::exists(pdf));
  testenv::expectPrintedPages(pdf, testenv::jobPage());
  // The font went into the settings row; the report printed it regular.
  EXPECT_EQ(text(*w->tblSettings, "RepFontName"), bold.family());
  ASSERT_FALSE(ui::print::testing::lastPrinted().isEmpty());
  const ui::print::RecordedPage& page = ui::print::testing::lastPrinted().first();
  ASSERT_FALSE(page.items.isEmpty());
  EXPECT_FALSE(page.styleOf(page.items.first()).font.bold());
  EXPECT_EQ(page.styleOf(page.items.first()).font.pointSize(), 12);
  {
    const sys::WinIniFile ini(utility::SettingsFilePath());
    EXPECT_TRUE(ini.readBool(QStringLiteral("Report"), QStringLiteral("Phone"), false));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Report"), QStringLiteral("Printer"), 9), -1);
  }
  quit(w);
}

// The status names the page being printed, the totals' page too; a run to
// the printer says it completed only once the output was written.
TEST_F(ReportsWindowTest, TheStatusNamesTheLastPageAndCompletesOnlyOnceWritten) {
  auto w = start();
  // In 9-point Arial the totals of the phone list over all databases take a
  // page of their own.
  const ReportRun all = runReport(
      *w, QStringLiteral("phone.rpt"),
      [](TfrmReport& r) {
        ui::testing::setNextFontAndColor(ui::print::reportFont(QStringLiteral("Arial"), 9), Qt::black);
        r.btFontClick();
      },
      [](Tfrmfltpick1& p) { p.cbALL->setChecked(true); });
  ASSERT_TRUE(all.previewed);
  ASSERT_GE(all.pages.size(), 2);
  const QString last = all.pages.last().lines().join(QLatin1Char('\n'));
  ASSERT_TRUE(last.contains(QLatin1String("Records Counted")));
  // The count of the identity blocks is captioned "Contacts".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b\\d+ Contacts\\b")).match(last).hasMatch()) << last.toStdString();
  EXPECT_FALSE(last.contains(QLatin1String("CUSTOMID")));
  ASSERT_FALSE(last.contains(QLatin1String("(FITNESS)")) || last.contains(QLatin1String("(LEADS)"))) << last.toStdString();
  EXPECT_TRUE(all.status.startsWith(QStringLiteral("Printing Page %1\n").arg(all.pages.size()))) << all.status.toStdString();
  EXPECT_TRUE(all.status.endsWith(QLatin1String("Report Completed!")));

  // To the printer, which is a PDF file in a folder that is not there, or
  // on a full disk.
  struct Case {
    QString pdf;
    const char* reason;
  };
  QList<Case> cases{{testenv::scratchDir() + QStringLiteral("/no such folder/report.pdf"), "cannot be written"}};
  testenv::FullFolder full;
  if (full.ok()) cases.append({full.file(QStringLiteral("report.pdf")), "No space left on device"});
  for (const Case& c : cases) {
    ui::testing::clearShownBoxes();
    const ReportRun failed = runReport(
        *w, QStringLiteral("phone.rpt"),
        [&](TfrmReport& r) {
          r.rbPrinter->setChecked(true);
          ui::testing::setNextFileName(c.pdf);
          ui::testing::setNextAnswer(ui::IdOk);
        },
        {});
    EXPECT_FALSE(failed.previewed);
    EXPECT_FALSE(QFile::exists(c.pdf));
    EXPECT_FALSE(failed.status.endsWith(QLatin1String("Report Completed!"))) << failed.status.toStdString();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(QLatin1String(c.reason)))
        << ui::testing::shownBoxes()[0].text.toStdString();
  }
  quit(w);
}

namespace {

// The names of the identity blocks of a run, in print order.
QStringList printedNames(const ReportRun& run, const QStringList& among) {
  QStringList out;
  for (const ui::print::RecordedPage& page : run.pages)
    for (const ui::print::PageItem& item : page.items)
      if (among.contains(page.textOf(item))) out << page.textOf(item);
  return out;
}

// "Last, First" of every contact of the cursor in its order.
QStringList namesInOrder(dbe::Cursor& c) {
  QStringList out;
  for (c.first(); !c.eof(); c.next()) {
    const QString last = text(c, "LastName"), first = text(c, "FirstName");
    if (!last.isEmpty() && !first.isEmpty()) out << last + QStringLiteral(", ") + first;
  }
  return out;
}

}  // namespace

// The contact filter around a run: the one in force before comes back, one
// first chosen in the picker goes off again, and Cancel in the picker leaves
// it as the picker left it. The status window counts the contacts walked.
TEST_F(ReportsWindowTest, ContactFilterAroundARun) {
  const QString clients = QStringLiteral("Personal training clients");   // FITNESS, category C
  enum Pick { pickNothing, pickClients, pickNone };
  struct Case {
    const char* what;
    bool activeBefore;
    Pick pick;
    bool cancel;
    bool filtered;      // the report lists only the clients
    bool activeAfter;
  } const cases[] = {
      {"chosen in the picker", false, pickClients, false, true, false},
      {"active before", true, pickNothing, false, true, true},
      {"switched off in the picker", true, pickNone, false, false, true},
      {"chosen, then the picker cancelled", false, pickClients, true, false, true},
  };
  auto w = start();
  QStringList everyone = namesInOrder(*w->tblContact), expectedClients;
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next())
    if (text(*w->tblContact, "Category").contains(QLatin1Char('C')))
      expectedClients << text(*w->tblContact, "LastName") + QStringLiteral(", ") + text(*w->tblContact, "FirstName");
  ASSERT_FALSE(expectedClients.isEmpty());
  ASSERT_LT(expectedClients.size(), everyone.size());
  const int walked = int(w->tblContact->recordCount());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.activeBefore)
      w->turnOnFilter(clients);
    else
      w->turnOffFilter();
    const ReportRun run = runReport(*w, QStringLiteral("phone.rpt"), {}, [&](Tfrmfltpick1& p) {
      if (c.pick != pickNothing)
        whenModal<Tfrmfltpick>([&](Tfrmfltpick& f) {
          if (c.pick == pickNone) return f.btDeactivate->click();
          const auto found = f.lbselectlist->findItems(clients, Qt::MatchExactly);
          ASSERT_EQ(found.size(), 1);
          f.lbSelections->setCurrentRow(f.lbselectlist->row(found.first()));
          f.btActivate->click();
        });
      if (c.pick != pickNothing) p.btContactFilter->click();
      EXPECT_EQ(p.lblContactfilter->text(), c.pick == pickClients || (c.activeBefore && c.pick == pickNothing)
                                                ? clients
                                                : QStringLiteral("Contact filter not selected"));
      if (c.cancel) p.BitBtn1->click();
    });
    EXPECT_EQ(run.previewed, !c.cancel);
    if (!c.cancel) {
      EXPECT_EQ(printedNames(run, everyone), c.filtered ? expectedClients : everyone);
      EXPECT_EQ(allText(run).contains(clients), c.filtered);
      EXPECT_EQ(run.progress, QStringLiteral("%1 records").arg(c.filtered ? expectedClients.size() : walked));
      EXPECT_TRUE(run.status.contains(QRegularExpression(QStringLiteral("^Printing Page \\d+\nPrinting Phone list\n"))))
          << run.status.toStdString();
    }
    EXPECT_EQ(w->currentFilter->active, c.activeAfter);
    EXPECT_EQ(w->pnlFilter->text(), c.activeAfter ? clients : QStringLiteral("No filter selected"));
  }
  quit(w);
}

// "Sort by:" changes the main window's order for the run and names it; the
// main window gets its own order back when the Reports window closes.
TEST_F(ReportsWindowTest, SortByOrdersTheRun) {
  dbe::Session::instance().database("OMBRX").addIndex(
      "CONTACT.DB", dbe::IndexDef{"ByCity", {"DB", "City", "LastName"}, false, false, true});
  auto w = start();
  const std::string index = w->tblContact->indexName();
  const QStringList before = namesInOrder(*w->tblContact);
  w->tblContact->first();
  QString shown;
  QStringList byCity;
  const ReportRun run = runReport(*w, QStringLiteral("phone.rpt"), [&](TfrmReport& r) {
    whenModal<TfrmSelectIndex>([](TfrmSelectIndex& dlg) {
      const auto found = dlg.ListBox1->findItems(QStringLiteral("ByCity"), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      dlg.ListBox1->setCurrentItem(found.first());
      dlg.btOK->click();
    });
    r.btSort->click();
    shown = r.lblSort->text();
    byCity = namesInOrder(*w->tblContact);
  }, {});
  EXPECT_EQ(shown, QStringLiteral("ByCity"));
  ASSERT_NE(byCity, before);
  EXPECT_EQ(printedNames(run, byCity), byCity);
  EXPECT_EQ(w->tblContact->indexName(), index);
  EXPECT_EQ(w->pnlIndex->text(), QString::fromStdString(index));
  quit(w);
}
