// The Reports window: the listed definitions, type-ahead, the detail boxes,
// and runs from the main window read back from the preview's pages.
#include "../contacts/MainFixture.h"
#include "letters/Fltevent.h"
#include "letters/Preview.h"
#include "letters/Report.h"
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
#include <QPointer>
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
  // when asked).
  void status(QString* last = nullptr, bool cancel = false) {
    on<ui::print::ReportStatusDialog>([this, last, cancel](ui::print::ReportStatusDialog& s) {
      if (s.btCancel->text() == QLatin1String("OK")) {
        if (last) *last = s.Label1->text();
        s.btCancel->click();
      } else {
        if (cancel) s.btCancel->click();
        status(last, cancel);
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
  QString status;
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
      p.btAll->click();
    });
    watch.on<TfrmReportTitle>([](TfrmReportTitle& t) { t.btOK->click(); });
    watch.status(&run.status);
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
