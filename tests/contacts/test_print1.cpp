/*
 * Tests the profile report and its windows. PrintProfile is rendered into a PageRecorder and
 * checked line by line for sections, order, page headers and footers. RTF output is checked,
 * including failed writes to a missing folder and a full disk. The options and status windows are
 * driven through the main window, PDF output is checked for whole words and title wrapping, and
 * the preview window is checked for paging, zoom, typed input and printing a range. ProfileRules
 * opens the contact, database, settings and event tables, and SetUp puts them on one fixed contact
 * and the FITNESS database. The window tests register whenModal handlers before the click that
 * opens each modal window.
 */
#include "contacts/Print1.h"

#include "FullFolder.h"
#include "MainFixture.h"
#include "PdfText.h"
#include "Tables.h"
#include "core/Alias.h"
#include "core/Filterrec.h"
#include "core/Utility.h"
#include "letters/Preview.h"
#include "platform/dbe/Database.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PreviewView.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/RtfReportWriter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

namespace {

// Recno of the contact every ProfileRules test starts on. kMapleName is that contact's name as
// printed in the title and the single-contact footer.
constexpr const char* kMaple = "MAPLRAMA2307195359838";
const QString kMapleName = QStringLiteral("Priya Raman of Maple Leaf Dental Associates");

using ui::print::PageRecorder;

// Writes a QString into a named field through its std::string form.
void setText(dbe::Cursor& c, const char* field, const QString& value) {
  c.fieldByName(field).setText(value.toStdString());
}

struct ProfileRules : ::testing::Test {
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> contacts, database, settings, events;
  // A fixed "today", so footer dates and the split between past and scheduled events are the same
  // on every run.
  QDate today{2026, 5, 4};
  void SetUp() override {
    db = &testenv::installDataFolder();
    contacts = testenv::openTable(*db, "CONTACT.DB");
    database = testenv::openTable(*db, "DATABASE.DB");
    settings = testenv::openTable(*db, "SETTINGS.DB");
    events = testenv::openTable(*db, "EVENT.DB");
    // Single-contact runs print the record the contacts cursor is on, so SetUp locates it; the
    // database cursor supplies that database's field labels.
    ASSERT_TRUE(contacts->locate("Recno", {std::string(kMaple)}));
    ASSERT_TRUE(database->locate("DB", {std::string("FITNESS")}));
    // The first settings record holds labels such as lblZip.
    settings->first();
  }
  // Appends one event for the fixed contact at 9:00; the time is in milliseconds, 9 × 3600 × 1000
  // = 32,400,000. The memo is written only when one is given.
  void addEvent(const QDate& d, const char* type, bool done, const QString& summary, const QString& memo = {}) {
    events->append();
    events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(d)});
    events->fieldByName("EventTime").setAsTime(dbe::Time{9 * 3600 * 1000});
    setText(*events, "Recno", kMaple);
    setText(*events, "Type", type);
    events->fieldByName("Completed").setAsBoolean(done);
    setText(*events, "Summary", summary);
    if (!memo.isEmpty()) setText(*events, "Memo", memo);
    events->post();
  }
  // Runs the report with the given options and flags. A false result is reported through EXPECT,
  // but the pages are still returned for the test to inspect.
  std::unique_ptr<PageRecorder> print(const ProfileOptions& o = {}, bool all = false, bool rtf = false) {
    auto pages = std::make_unique<PageRecorder>();
    ProfileRun run;
    run.printAll = all;
    run.rtf = rtf;
    run.today = today;
    EXPECT_TRUE(PrintProfile(*pages, {contacts.get(), database.get(), settings.get()}, o, run));
    return pages;
  }
  // Flattens every page's lines, in page order.
  static QStringList all(const PageRecorder& pages) {
    QStringList out;
    for (const auto& p : pages.pages()) out << p.lines();
    return out;
  }
  // Formats a date the way the footer does, with the application's short date format.
  QString date(const QDate& d) const { return d.toString(utility::ShortDateFormat()); }
};

}  // namespace

TEST_F(ProfileRules, OneContactPrintsEverySectionInOrder) {
  contacts->edit();
  // A two-character category, which gives the category line asserted below.
  setText(*contacts, "Category", "B0");
  contacts->post();
  addEvent(QDate(2023, 5, 1), "CALL", true, "Old call");
  addEvent(QDate(2023, 6, 1), "CALL", true, "Newer call");
  QStringList memo;
  // A 120-line memo on a to-do dated after "today" pushes the scheduled events section past a page
  // break.
  for (int i = 0; i < 120; ++i) memo << QStringLiteral("memo line %1").arg(i);
  addEvent(QDate(2027, 1, 1), "TO-DO", false, "Long to-do", memo.join('\n'));
  const auto pages = print();
  ASSERT_GE(pages->pageCount(), 2);
  const QString day = date(today);
  // Every page repeats the title and ends with the footer. Each line's pieces run together without
  // separators: "Page n", then the name, then the date.
  for (int p = 0; p < pages->pageCount(); ++p) {
    const QStringList lines = pages->page(p).lines();
    EXPECT_EQ(lines.first(), "Profile report for " + kMapleName);
    EXPECT_EQ(lines.last(), QStringLiteral("Page %1").arg(p + 1) + kMapleName + day);
  }
  const QStringList lines = all(*pages);
  const QString zipLabel = QString::fromStdString(settings->fieldByName("lblZip").asString()).trimmed();
  EXPECT_TRUE(lines.contains("Biographical Fields"));
  EXPECT_TRUE(lines.contains("NamePriya Raman" + zipLabel + "43085")) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("Category BProspectCategory 0Category27"));
  EXPECT_TRUE(lines.contains("Phone3Work (614) 555-0106 225"));
  EXPECT_TRUE(lines.contains("User defined fields"));
  EXPECT_TRUE(lines.contains("User defined dates"));
  EXPECT_TRUE(lines.contains("Summary information"));

  // History backwards in Recno;Type order: kinds reversed, each newest first.
  const auto at = [&lines](const QString& part) {
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].contains(part)) return i;
    return -1;
  };
  ASSERT_GE(at("Old call"), 0);
  EXPECT_GE(at("Fitness assessment"), 0);
  // Per the note above, kinds come in reverse type order: MEETING, then LETTER, then the calls,
  // newest call first.
  EXPECT_LT(at("MEETING"), at("LETTER"));
  EXPECT_LT(at("LETTER"), at("Newer call"));
  EXPECT_LT(at("Newer call"), at("Old call"));
  EXPECT_LT(at("Event history"), at("Old call"));
  EXPECT_LT(at("Old call"), at("Scheduled Events"));

  // The long memo runs on under a continued heading.
  bool continued = false;
  // value(1) is the second line, or an empty string on a page with fewer lines, so a short page
  // cannot throw.
  for (int p = 1; p < pages->pageCount(); ++p)
    continued |= pages->page(p).lines().value(1) == "Scheduled Events (continued)";
  EXPECT_TRUE(continued);
  // Each memo line appears exactly once, so none is lost or repeated at the break.
  for (int i = 0; i < 120; ++i) EXPECT_EQ(lines.count(QStringLiteral("memo line %1").arg(i)), 1);
  EXPECT_LT(at("Scheduled Events"), at("Contact Notes"));
  EXPECT_LT(at("Contact Notes"), at("Mentioned a sore shoulder"));
  EXPECT_LT(at("Contact Notes"), at("Description"));
}

TEST_F(ProfileRules, EmptySectionsSayNoneAndUnlabelledOnesAreLeftOut) {
  // A new contact with no categories, events, notes or description tests the empty-section
  // messages.
  contacts->append();
  setText(*contacts, "Recno", "EMPTY");
  setText(*contacts, "DB", "FITNESS");
  setText(*contacts, "FirstName", "Ann");
  contacts->post();
  // Locates the new contact so the report prints it.
  ASSERT_TRUE(contacts->locate("Recno", {std::string("EMPTY")}));
  database->edit();
  // Clears the labels of User1–10, Date1–10, Num1–5 and Money1–5. The user sections then have no
  // labelled field and must be left out entirely.
  for (const char* series : {"User", "Date"})
    for (int i = 1; i <= 10; ++i) setText(*database, (QLatin1String(series) + QString::number(i)).toLatin1().constData(), "");
  for (const char* series : {"Num", "Money"})
    for (int i = 1; i <= 5; ++i) setText(*database, (QLatin1String(series) + QString::number(i)).toLatin1().constData(), "");
  database->post();
  const QStringList lines = all(*print());
  for (const char* none : {"No categories", "No history", "No scheduled events", "No notes", "Description empty"})
    EXPECT_TRUE(lines.contains(QLatin1String(none))) << none;
  for (const char* left : {"User defined fields", "User defined dates", "User defined numeric/money fields"})
    EXPECT_FALSE(lines.contains(QLatin1String(left))) << left;
}

TEST_F(ProfileRules, AllContactsStartEachOnANewPageWithItsOwnCounts) {
  // Limits the contacts to keys from BELL to just past MAPLRAMA, giving a few contacts in key
  // order.
  contacts->setRange({std::string("BELL")}, {std::string("MAPLRAMA~")});   // a handful, in key order
  ProfileOptions o;
  // With every section off, each contact fills exactly one page. Page p then belongs to the p-th
  // contact, which the loop below relies on.
  o.doBio = o.doCat = o.doPho = o.doUser = o.doDate = o.doNum = o.doHist = o.doEvent = o.doNote = o.doDesc = false;
  const auto pages = print(o, true);
  int contactsSeen = 0;
  for (contacts->first(); !contacts->eof(); contacts->next()) ++contactsSeen;
  ASSERT_GE(contactsSeen, 2);
  ASSERT_EQ(pages->pageCount(), contactsSeen);
  contacts->first();
  for (int p = 0; p < pages->pageCount(); ++p, contacts->next()) {
    const QStringList lines = pages->page(p).lines();
    EXPECT_EQ(lines.first(), "Profile Report");
    // All-contacts footers carry "Page n" and the date, with no name.
    EXPECT_EQ(lines.last(), QStringLiteral("Page %1").arg(p + 1) + date(today));   // no name with all contacts
    // Totals are counted directly from the database for the contact on that page and compared with
    // the printed summary rows.
    const EventTotals t =
        CountEventTotals(*db, QString::fromStdString(contacts->fieldByName("Recno").asString()));
    EXPECT_TRUE(lines.contains("Calls" + t.row(0).join(QString()))) << p;
    EXPECT_TRUE(lines.contains("Notes" + QString::number(t.notes))) << p;
  }
}

TEST_F(ProfileRules, RtfOutputHasNoFootersAndNamesAFileItCannotWrite) {
  const auto pages = print({}, false, true);
  // RTF runs record no "Page n" footer on any page.
  for (const auto& p : pages->pages()) EXPECT_FALSE(p.lines().last().startsWith("Page "));
  const QString file = QDir(testenv::scratchDir()).filePath("profile.rtf");
  ui::print::writeRtfReport(pages->pages(), pages->layout(), file);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray rtf = f.readAll();
  // The file starts as RTF and keeps the title, the heading in bold, italic and underline, and
  // tab-separated columns.
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("Profile report for Priya Raman"));
  EXPECT_TRUE(rtf.contains("\\b\\i\\ul Biographical Fields"));
  EXPECT_TRUE(rtf.contains("\\tab "));
  // A path inside a missing folder must throw PrintError naming that path.
  const QString bad = QDir(testenv::scratchDir()).filePath("gone/profile.rtf");
  try {
    ui::print::writeRtfReport(pages->pages(), pages->layout(), bad);
    FAIL() << "no error";
  } catch (const ui::print::PrintError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(bad));
  }
  // On a full disk: the reason, and the file of that name as it was.
  testenv::FullFolder full(QStringLiteral("profile.rtf"));
  // The test stops here where the full-folder setup cannot be made.
  SKIP_WITHOUT_FULL_FOLDER(full);
  try {
    ui::print::writeRtfReport(pages->pages(), pages->layout(), full.file(QStringLiteral("profile.rtf")));
    FAIL() << "no error";
  } catch (const ui::print::PrintError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QLatin1String(": No space left on device."))) << e.what();
  }
  // After the failure the folder holds only the earlier profile.rtf, with its old contents.
  EXPECT_EQ(full.entries(), QStringList{"profile.rtf"});
  QFile kept(full.file(QStringLiteral("profile.rtf")));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("profile.rtf"));
}

// The disk takes part of the RTF file and then fills: the message names the
// full disk, and the earlier file stays with nothing beside it.
TEST_F(ProfileRules, RtfOutputTheDiskCutsShortNamesTheFullDisk) {
  const auto pages = print({}, false, true);
  // Made with an extra size argument, after which the disk is full.
  testenv::FullFolder disk(QStringLiteral("profile.rtf"), 4096);
  SKIP_WITHOUT_FULL_FOLDER(disk);
  const QString path = disk.file(QStringLiteral("profile.rtf"));
  try {
    ui::print::writeRtfReport(pages->pages(), pages->layout(), path);
    FAIL() << "no error";
  } catch (const ui::print::PrintError& e) {
    // The whole message: the file's path, then the system's reason.
    EXPECT_EQ(std::string(e.what()), "The file " + path.toStdString() + " cannot be written: No space left on device.");
  }
  // After the partial write the folder again holds only the earlier file, unchanged.
  EXPECT_EQ(disk.entries(), QStringList{"profile.rtf"});
  QFile kept(path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("profile.rtf"));
}

// ---- windows through the main window ------------------------------------------------

class ProfileWindows : public MainWindowTest {
 protected:
  // Opens the settings file fresh on each call, so checks see what the windows wrote.
  static sys::WinIniFile ini() { return sys::WinIniFile(utility::SettingsFilePath()); }
  // Once the status window's report is over (its button reads OK): the status
  // text, then the window closes. The report may be running when the window
  // is found, so this waits outside it.
  static void whenReportEnds(QString& status) {
    // Registers for the next status window shown modally; the wait happens inside the handler.
    whenModal<TfrmPrint1Stat>([&status](TfrmPrint1Stat& s) { waitForOk(s, status); });
  }
  static void waitForOk(TfrmPrint1Stat& s, QString& status) {
    // Until the button reads OK the report is still running, so this re-checks every 20 ms from
    // the event loop. The timer is parented to the status window, so it dies with it.
    if (s.btCancel->text() != "OK") {
      QTimer::singleShot(20, &s, [&s, &status] { waitForOk(s, status); });
      return;
    }
    // Reads the final status text before closing the window with its button.
    status = s.Label1->text();
    s.btCancel->click();
  }
};

TEST_F(ProfileWindows, OptionsCheckStoreAndRunToRtf) {
  auto main = start();
  const QString recno = text(*main->tblContact, "Recno");
  // Changes followed by Cancel are not stored.
  whenModal<TfrmPrint1>([](TfrmPrint1& w) {
    EXPECT_TRUE(w.cbBio->isChecked());
    w.cbBio->setChecked(false);
    w.btCancel->click();
  });
  main->btPrintForm->click();
  EXPECT_TRUE(ini().readBool("Print1", "doBio", true));
  // Only Detail ticked: the error box, and the window stays.
  whenModal<TfrmPrint1>([](TfrmPrint1& w) {
    // Ticks only Detail, which is not enough to run, so OK shows an error box and the window
    // stays.
    for (QCheckBox* b : w.findChildren<QCheckBox*>()) b->setChecked(b == w.cbDetail);
    ui::testing::setNextAnswer(ui::IdOk);
    w.btOK->click();
    EXPECT_EQ(ui::testing::shownBoxes().last().text, "Select at least one print option.");
    EXPECT_TRUE(w.isVisible());
    w.btCancel->click();
  });
  main->btPrintForm->click();

  // A cancelled save dialog keeps the window open; then the all-contacts RTF run.
  const QString file = QDir(testenv::scratchDir()).filePath("all.rtf");
  QString status;
  whenModal<TfrmPrint1>([&](TfrmPrint1& w) {
    for (QCheckBox* b : w.findChildren<QCheckBox*>()) b->setChecked(b == w.cbSummary || b == w.cbRTF || b == w.cbALL);
    // An empty file name acts as a cancelled save dialog.
    ui::testing::setNextFileName(QString());
    w.btOK->click();
    EXPECT_TRUE(w.isVisible());
    // Registered before the second OK, because that click starts the run and its status window.
    whenReportEnds(status);
    ui::testing::setNextFileName(file);
    w.btOK->click();
  });
  main->btPrintForm->click();
  EXPECT_TRUE(status.endsWith("Profile saved in \"" + file + "\"")) << status.toStdString();
  EXPECT_TRUE(QFile::exists(file));
  // The all-contacts run leaves the main window on the same contact.
  EXPECT_EQ(text(*main->tblContact, "Recno"), recno);
  const sys::WinIniFile stored = ini();
  EXPECT_EQ(stored.readBool("Print1", "doSumm", false), true);
  EXPECT_EQ(stored.readBool("Print1", "doBio", true), false);
  EXPECT_EQ(stored.readBool("Print1", "doRTF", false), true);
  // The Print1 section holds 13 keys after a stored run.
  EXPECT_EQ(stored.keyNames("Print1").size(), 13);
  quit(main);
}

TEST_F(ProfileWindows, CancelInTheStatusGivesNoPreviewAndAFilterNamesTheBox) {
  auto main = start();
  // An active filter named "Swimmers" makes the all-contacts box name it in its caption.
  ASSERT_TRUE(main->currentFilter);
  main->currentFilter->active = true;
  main->currentFilter->filterName = QStringLiteral("Swimmers");
  QString caption, status;
  bool previewed = false;
  // Records whether a preview opens; a cancelled run must not open one.
  whenModal<TfrmRepPreview>([&](TfrmRepPreview& p) {
    previewed = true;
    p.accept();
  });
  whenModal<TfrmPrint1>([&](TfrmPrint1& w) {
    caption = w.cbALL->text();
    w.cbRTF->setChecked(false);
    w.cbALL->setChecked(true);   // a long run, cancelled on its way
    // Registered inside the options handler and before its OK, so it catches the status window of
    // this run. Cancel is clicked first, then the handler waits for the run to end.
    whenModal<TfrmPrint1Stat>([&](TfrmPrint1Stat& s) {
      s.btCancel->click();
      waitForOk(s, status);
    });
    w.btOK->click();
  });
  // Opens the options window through the Activities menu entry found by its text.
  for (QAction* a : main->Activities1->actions())
    if (a->text() == "Print pr&ofile report") a->trigger();
  // Turns the filter off again before the assertions.
  main->currentFilter->active = false;
  EXPECT_EQ(caption, "Print filtered contacts? (Swimmers)");
  EXPECT_TRUE(status.endsWith("Report Canceled!"));
  // Lets any queued preview show before checking that none did.
  QCoreApplication::processEvents();
  EXPECT_FALSE(previewed);
  quit(main);
}

// ---- preview ------------------------------------------------------------------------

namespace {

// Records count pages, each with "Page n" drawn at one point, starting a new page before every
// page after the first.
void recordPages(PageRecorder& rec, int count) {
  for (int n = 1; n <= count; ++n) {
    if (n > 1) rec.newPage();
    rec.painter().drawText(QPointF(100, 200), QStringLiteral("Page %1").arg(n));
  }
  rec.finish();
}

// Sends the key press directly and synchronously to the widget, regardless of focus.
void key(QWidget* w, int k) {
  QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

// Every delivered contact's profile printed to a PDF, under the labels of
// each logical database: every word of the labels and values is there,
// however narrow the column it sits in.
TEST_F(ProfileRules, EveryDeliveredContactPrintsItsLabelsAndValuesWhole) {
  const QString file = QDir(testenv::scratchDir()).filePath("profile.pdf");
  // Contact fields whose values must appear word by word for every contact.
  const char* const valueFields[] = {"FirstName", "LastName", "Company", "Title", "Addr1",  "Addr2",  "City",
                                     "State",     "Zip",      "Country", "Assistant", "Salut", "Honor", "Dear",
                                     "Email1",    "Email2",   "Email3"};
  // The sections with labels and values; events and memos wrap already.
  ProfileOptions o;
  // Only the label-and-value sections are printed.
  o.doHist = o.doEvent = o.doNote = o.doDesc = false;
  for (const char* db : {"FITNESS", "LEADS"}) {
    ASSERT_TRUE(database->locate("DB", {std::string(db)}));
    // Filters contacts to the one database whose labels are located above.
    contacts->setFilter("DB = \"" + std::string(db) + "\"");
    contacts->setFiltered(true);
    const auto pages = print(o, true);
    ui::print::PrintChoice to;
    to.pdfPath = file;
    ui::print::PrintJob(to).print(*pages);
    QSet<QString> printed;
    testenv::expectPrintedPages(file, testenv::jobPage(), QString::fromLatin1(db));
    // Collects every printed word into a set; the checks then look up single words.
    for (const testenv::PdfWord& word : testenv::pdfWords(file)) printed.insert(word.text);
    QStringList expected;
    for (const char* series : {"User", "Date", "Num", "Money"})
      for (int i = 1; i <= 10; ++i) {
        const QString field = QLatin1String(series) + QString::number(i);
        // findField is checked for null, so series numbers the table has no field for are skipped.
        // Only fields with a non-blank label add their caption.
        const dbe::Field* label = database->findField(field.toStdString());
        if (label && !QString::fromStdString(label->asString()).trimmed().isEmpty())
          expected << alias::FieldCaption(field, database.get(), settings.get());
      }
    int contactsChecked = 0;
    for (contacts->first(); !contacts->eof(); contacts->next(), ++contactsChecked) {
      for (const char* f : valueFields) expected << QString::fromStdString(contacts->fieldByName(f).asString());
      for (int i = 1; i <= 10; ++i) {
        const std::string field = "User" + std::to_string(i);
        // A contact's User value is expected only when that field has a label, matching the
        // sections printed.
        if (!QString::fromStdString(database->fieldByName(field).asString()).trimmed().isEmpty())
          expected << QString::fromStdString(contacts->fieldByName(field).asString());
      }
    }
    // Each database must cover at least 30 contacts.
    EXPECT_GE(contactsChecked, 30) << db;
    for (const QString& value : expected)
      for (const QString& part : value.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_TRUE(printed.contains(part)) << db << ": " << part.toStdString();
  }
}

// A title longer than the page is wide (a long name and company) wraps
// between the margins: every word printed, none beyond an edge.
TEST_F(ProfileRules, ALongTitleWrapsBetweenTheMargins) {
  contacts->edit();
  setText(*contacts, "FirstName", QStringLiteral("Alexandria-Catherine"));
  setText(*contacts, "LastName", QStringLiteral("Montgomery-Whitfield"));
  setText(*contacts, "Company", QStringLiteral("Northwestern Pediatric Orthodontic Partners"));
  contacts->post();
  ProfileOptions o;
  // Only the label-and-value sections, which keeps the report to the title page and its fields.
  o.doHist = o.doEvent = o.doNote = o.doDesc = false;
  const auto pages = print(o);
  const QString file = QDir(testenv::scratchDir()).filePath("title.pdf");
  ui::print::PrintChoice to;
  to.pdfPath = file;
  ui::print::PrintJob(to).print(*pages);
  testenv::expectPrintedPages(file, testenv::jobPage());
  const QString title = QStringLiteral(
      "Profile report for Alexandria-Catherine Montgomery-Whitfield of Northwestern Pediatric Orthodontic "
      "Partners");
  QStringList words;
  for (const testenv::PdfWord& word : testenv::pdfWords(file)) {
    // Words on page 1 whose top is within 72 points, one inch, are taken as the title lines.
    if (word.page != 1 || word.box.top() > 72) continue;   // the title lines at the top of the page
    words << word.text;
    // Margins of 0.75 inch on an 8.5 inch page: left at least 54 − 0.5 = 53.5 points, right at
    // most 558 + 0.5 = 558.5 points.
    EXPECT_GE(word.box.left(), 0.75 * 72 - 0.5) << word.text.toStdString();
    EXPECT_LE(word.box.right(), (8.5 - 0.75) * 72 + 0.5) << word.text.toStdString();
  }
  // The joined words equal the whole title, so every word is printed once and in order.
  EXPECT_EQ(words.join(QLatin1Char(' ')).toStdString(), title.toStdString());
}

TEST(ReportPreview, PagesZoomsAndPrintsARangeInCopies) {
  PageRecorder one;
  recordPages(one, 1);
  {
    TfrmRepPreview p(one);
    p.show();
    EXPECT_EQ(p.PageLabel->text(), "Page 1 of 1");
  }
  PageRecorder five;
  recordPages(five, 5);
  TfrmRepPreview p(five);
  p.show();
  EXPECT_EQ(p.PageLabel->text(), "Page 1 of 5");
  // Two PageDowns go from page 1 to page 3; PageUp returns to 2 and Home to 1.
  key(&p, Qt::Key_PageDown);
  key(&p, Qt::Key_PageDown);
  EXPECT_EQ(p.PageLabel->text(), "Page 3 of 5");
  EXPECT_EQ(p.PageEdit->text(), "3");
  key(&p, Qt::Key_PageUp);
  EXPECT_EQ(p.FilePreview1->page(), 2);
  key(&p, Qt::Key_Home);
  EXPECT_EQ(p.FilePreview1->page(), 1);

  const double zoom = p.FilePreview1->zoom();
  // Text that is not a number shows one box, which takes the queued answer, and leaves the zoom
  // unchanged.
  p.ZoomEdit->setText("abc");
  ui::testing::setNextAnswer(ui::IdOk);
  p.ZoomEditExit();
  EXPECT_EQ(ui::testing::pendingAnswers(), 0);
  EXPECT_DOUBLE_EQ(p.FilePreview1->zoom(), zoom);
  p.SBZoomIn->click();
  // One zoom-in step, capped at 400.
  EXPECT_DOUBLE_EQ(p.FilePreview1->zoom(), std::min(zoom + ui::print::PreviewView::kZoomStep, 400.0));
  p.ZoomEdit->setText("55");
  p.ZoomEditExit();
  EXPECT_DOUBLE_EQ(p.FilePreview1->zoom(), 55);
  p.PageEdit->setText("4");
  p.PageEditExit();
  EXPECT_EQ(p.PageLabel->text(), "Page 4 of 5");

  const QString pdf = QDir(testenv::scratchDir()).filePath("preview.pdf");
  // Queues the print dialog's answer with a PDF path and the numbers 2, 3, 2. The expected output
  // is pages 2–3 printed twice, one full set after the other.
  ui::testing::setNextFileName(ui::print::testing::printAnswer(pdf, 2, 3, 2));
  p.SBPrint->click();
  QStringList printed = testenv::pdfPages(pdf);
  for (QString& t : printed) t = t.trimmed();
  EXPECT_EQ(printed, (QStringList{"Page 2", "Page 3", "Page 2", "Page 3"}));
}

TEST(ReportPreview, TheBoxesGoToATypedPageAndRefuseABadOneWithAWord) {
  PageRecorder five;
  recordPages(five, 5);
  TfrmRepPreview p(five);
  p.show();
  // Clears the box, types the text and presses Return, as a user would.
  auto type = [](QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  };
  // A page there is goes there, the current one stays; one beyond the last,
  // 0, words and a fraction are refused with a message naming the pages
  // there are, the page stays as it is and the box shows it again.
  struct PageCase {
    const char* typed;
    int page;
    bool refused;
  };
  // "4" twice checks that the current page is accepted again. "9" is past the last page and "0" is
  // below the first; both are refused along with words and fractions. Each refusal leaves page 2
  // and shows "2" again.
  for (const PageCase& c : {PageCase{"4", 4, false}, PageCase{"4", 4, false}, PageCase{"2", 2, false},
                            PageCase{"9", 2, true}, PageCase{"0", 2, true}, PageCase{"two", 2, true},
                            PageCase{"3.5", 2, true}, PageCase{"5", 5, false}}) {
    ui::testing::clearShownBoxes();
    if (c.refused) ui::testing::setNextAnswer(ui::IdOk);
    type(p.PageEdit, QLatin1String(c.typed));
    EXPECT_EQ(p.FilePreview1->page(), c.page) << c.typed;
    EXPECT_EQ(p.PageEdit->text(), QString::number(c.page)) << c.typed;
    EXPECT_EQ(p.PageLabel->text(), QStringLiteral("Page %1 of 5").arg(c.page)) << c.typed;
    ASSERT_EQ(ui::testing::shownBoxes().size(), c.refused ? 1 : 0) << c.typed;
    if (c.refused) {
      EXPECT_TRUE(ui::testing::shownBoxes()[0].text.endsWith("Type a whole number from 1 to 5."));
    }
  }

  type(p.ZoomEdit, QStringLiteral("75"));
  EXPECT_DOUBLE_EQ(p.FilePreview1->zoom(), 75);
  // Empty, trailing letters, a comma decimal and 5000 are each refused with one box. The zoom
  // stays 75 and the box shows "75.0", with one decimal.
  for (const char* bad : {"abc", "", "7x", "75,5", "5000"}) {
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    type(p.ZoomEdit, QLatin1String(bad));
    EXPECT_DOUBLE_EQ(p.FilePreview1->zoom(), 75) << bad;
    EXPECT_EQ(p.ZoomEdit->text(), QStringLiteral("75.0")) << bad;
    EXPECT_EQ(ui::testing::shownBoxes().size(), 1) << bad;
  }
  // A dot decimal within range is accepted as typed.
  type(p.ZoomEdit, QStringLiteral("80.5"));
  EXPECT_DOUBLE_EQ(p.FilePreview1->zoom(), 80.5);
}
