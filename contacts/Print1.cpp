/*
 * Builds the contact profile report: an options window picks the sections, a status window runs
 * the report, and a writer lays each contact's sections out on a report canvas. PrintProfileAction
 * opens the options window for the main window's contact and returns to that contact afterwards.
 * The thirteen check boxes, the settings keys and the ProfileOptions flags share one order, which
 * maps each box to its stored key and flag by index. TfrmPrint1::btOKClick copies the boxes into
 * the options, asks for an RTF file when needed, and runs TfrmPrint1Stat over a PageRecorder. The
 * status window then calls PrintProfile, which drives ProfileWriter.
 */
#include "contacts/Print1.h"

#include "core/Filterrec.h"
#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Alias.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "letters/Preview.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/ReportCanvas.h"
#include "platform/ui/print/RtfReportWriter.h"
#include "platform/sys/WinIniFile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The settings section that holds the options and the RTF file name.
constexpr const char* kSection = "Print1";
constexpr const char* kCaption = "Print Contact";
constexpr const char* kStatusCaption = "Print status";
constexpr const char* kSelectOne = "Select at least one print option.";
constexpr const char* kAll = "Print all contacts?";
// %1 takes the active filter's name in the "all contacts" box.
constexpr const char* kFiltered = "Print filtered contacts? (%1)";
constexpr const char* kProfileReport = "Profile Report";
constexpr const char* kProfileFor = "Profile report for ";
constexpr const char* kPage = "Page ";
constexpr const char* kPrintingPage = "Printing Page %1";
constexpr const char* kCanceled = "Report Canceled!";
constexpr const char* kCompleted = "Report Completed!";
constexpr const char* kSavedIn = "Profile saved in \"%1\"";
constexpr const char* kRtfFilter = "Rich Text Format files|*.rtf|All files|*.*";
constexpr int kHelpContext = 3800;

using mainutil::fieldDate;
using mainutil::fieldText;
using mainutil::fieldTime;
using mainutil::tr8;
namespace print = ui::print;

// Settings keys in the same order as kFlags and TfrmPrint1::boxes(); index i of each names the
// same option.
const char* const kKeys[] = {"doBio",  "doCat",   "doPho",  "doUser", "doDate",   "doNum", "doSumm",
                             "doHist", "doEvent", "doNote", "doDesc", "doDetail", "doRTF"};

// The thirteen stored booleans in the keys' order.
constexpr bool ProfileOptions::*kFlags[] = {
    &ProfileOptions::doBio,  &ProfileOptions::doCat,   &ProfileOptions::doPho,  &ProfileOptions::doUser,
    &ProfileOptions::doDate, &ProfileOptions::doNum,   &ProfileOptions::doSumm, &ProfileOptions::doHist,
    &ProfileOptions::doEvent, &ProfileOptions::doNote, &ProfileOptions::doDesc, &ProfileOptions::doDetail,
    &ProfileOptions::doRTF};

// Trimmed text of a named field; empty when the cursor is null or has no such field.
QString text(const dbe::Cursor* c, const QString& name) {
  if (!c) return QString();
  const dbe::Field* f = c->findField(name.toStdString());
  return f ? QString::fromStdString(f->asString()).trimmed() : QString();
}

// The date, its short day name and its relative text; "-" for none.
QString fullDateText(const QDate& d) {
  // Unlike dateAndDay, an invalid date gives "-" here, so a blank date still shows a value in its
  // row.
  if (!d.isValid()) return QStringLiteral("-");
  return d.toString(utility::ShortDateFormat()) + QLatin1Char(' ') + d.toString(QStringLiteral("ddd")) +
         QLatin1Char(' ') + utility::RelativeDateText(d);
}

// Empty for an invalid date, which leaves an event's date cell blank.
QString dateAndDay(const QDate& d) {
  return d.isValid() ? d.toString(utility::ShortDateFormat()) + QLatin1Char(' ') + d.toString(QStringLiteral("ddd"))
                     : QString();
}

QString timeText(const QTime& t) { return t.isValid() ? t.toString(utility::LongTimeFormat()) : QString(); }

// Writes the profile of one contact, or of every contact when printAll is set, onto a canvas. It
// walks the main contact cursor and opens its own read-only event table for each contact.
class ProfileWriter {
 public:
  ProfileWriter(print::ReportCanvas& canvas, const ProfileSources& s, const ProfileOptions& o, const ProfileRun& r)
      : c_(canvas), s_(s), o_(o), r_(r) {
    // Body text and section headings; printHeading and the column setups reuse these two fonts.
    body_ = print::reportFont(QStringLiteral("Arial"), 10);
    heading_ = print::reportFont(QStringLiteral("Times New Roman"), 12, print::Bold | print::Italic | print::Underline);
    c_.setMargins(0.75, 0.5, 0.75, 0.5);
    // The header shows the generic title for a run over all contacts, otherwise the current
    // contact's name, which run() sets before each page is started.
    c_.onHeader = [this] {
      c_.setFont(print::reportFont(QStringLiteral("Arial"), 12, print::Bold));
      // A title wider than the page between its margins (a long name or
      // company) wraps within them, each line centred.
      const QString title = r_.printAll ? tr8(kProfileReport) : tr8(kProfileFor) + name_;
      for (const QString& line : c_.wrap(title, c_.pageWidth() - c_.marginLeft() - c_.marginRight()))
        c_.printCentered(line);
      c_.newLine();
    };
    // RTF output gets no footer; a printed report gets page number on the left, the contact's name
    // centred (single contact only) and the date on the right.
    if (!r_.rtf) {
      // The date is formatted once, so every page of a run shows the same day.
      const QString today = r_.today.toString(utility::ShortDateFormat());
      c_.onFooter = [this, today] {
        c_.setFont(print::reportFont(QStringLiteral("Times New Roman"), 8));
        const qreal base = c_.pageHeight() - 0.5;
        c_.printAt(tr8(kPage) + QString::number(c_.pageNumber()), c_.marginLeft(), base);
        if (!r_.printAll) c_.printAt(name_, c_.pageWidth() / 2, base, Qt::AlignHCenter);
        c_.printAt(today, c_.pageWidth() - c_.marginRight(), base, Qt::AlignRight);
      };
    }
  }

  bool run() {
    // With printAll false the loop runs once on the contact the cursor stands on; with printAll it
    // starts at the first row and advances until next() fails or eof is reached. An empty cursor
    // prints nothing but still finishes the canvas and gives true.
    dbe::Cursor& contacts = *s_.contacts;
    bool first = true;
    // The contact windows stay as they are while the report walks their cursor.
    mainutil::ControlsOff off(contacts);
    if (r_.printAll) contacts.first();
    for (bool more = !contacts.isEmpty(); more; more = r_.printAll && contacts.next() && !contacts.eof()) {
      // Stopping here or in contact() gives false, and finish() is not reached.
      if (!goOn()) return false;
      name_ = common::JoinNameParts(fieldText(contacts, "FirstName"), fieldText(contacts, "LastName"),
                                    fieldText(contacts, "Company"));
      // Each contact after the first begins on a fresh page.
      if (!first) c_.newPage();
      first = false;
      if (!contact()) return false;
    }
    c_.finish();
    return true;
  }

 private:
  // Without a keepGoing callback the report never stops early; the callback is given at least page
  // 1, even before any page has been numbered.
  bool goOn() { return !r_.keepGoing || r_.keepGoing(std::max(1, c_.pageNumber())); }

  void heading(const QString& text, int linesNeeded) { c_.printHeading(text, linesNeeded, heading_, body_); }

  // A label or value wider than its column wraps within it: nothing is cut.
  void columns(QList<print::ReportColumn> list) {
    c_.setFont(body_);
    for (print::ReportColumn& column : list) column.wrap = true;
    c_.setColumns(list);
  }
  // Label, value, label, value: two label/value pairs per row.
  void fourColumns() { columns({{0.75, 1, false, 5}, {1.75, 2.25}, {4.0, 1, false, 5}, {5.0, 2.25}}); }
  void twoColumns(qreal at) { columns({{at, 1, false, 5}, {at + 1, 0}}); }
  void eventColumns() { columns({{1, 1.25}, {2.25, 1}, {3.25, 0.75}, {4.0, 3.5}}); }
  // Label/value pairs, two to a line.
  void pairs(const QList<QStringList>& list) {
    fourColumns();
    // Rows take two pairs at a time; an odd count leaves the last row with one pair, e.g. three
    // entries print rows [0,1] and [2].
    for (qsizetype i = 0; i < list.size(); i += 2) c_.printRow(i + 1 < list.size() ? list[i] + list[i + 1] : list[i]);
  }
  void plain(const QString& text, qreal x) {
    c_.printLeft(text, x);
    c_.newLine();
  }

  // The field's caption as named for this database and settings.
  QString caption(const QString& field) const { return alias::FieldCaption(field, s_.database, s_.settings).trimmed(); }

  bool contact() {
    const dbe::Cursor& k = *s_.contacts;
    // Sections in their fixed print order, each run only when its option is on; keepGoing is asked
    // before each one.
    struct Step {
      bool on;
      void (ProfileWriter::*print)();
    } steps[] = {{o_.doBio, &ProfileWriter::bio},         {o_.doCat, &ProfileWriter::categories},
                 {o_.doPho, &ProfileWriter::phones},      {o_.doUser, &ProfileWriter::userFields},
                 {o_.doDate, &ProfileWriter::dates},      {o_.doNum, &ProfileWriter::numbers},
                 {o_.doSumm, &ProfileWriter::summary},    {o_.doHist, &ProfileWriter::history},
                 {o_.doEvent, &ProfileWriter::scheduled}, {o_.doNote, &ProfileWriter::notes},
                 {o_.doDesc, &ProfileWriter::description}};
    // Kept for the summary counts and the event range, both keyed on the contact's Recno.
    recno_ = fieldText(k, "Recno");
    for (const Step& s : steps) {
      if (!s.on) continue;
      if (!goOn()) return false;
      (this->*s.print)();
    }
    return true;
  }

  void bio() {
    const dbe::Cursor* k = s_.contacts;
    heading(QStringLiteral("Biographical Fields"), 8);
    fourColumns();
    auto t = [k](const char* f) { return text(k, QLatin1String(f)); };
    // Trimmed so a missing first or last name leaves no stray space.
    const QString name = (t("FirstName") + QLatin1Char(' ') + t("LastName")).trimmed();
    c_.printRow({QStringLiteral("Name"), name, caption(QStringLiteral("Zip")), t("Zip")});
    c_.printRow({QStringLiteral("Company"), t("Company"), caption(QStringLiteral("Country")), t("Country")});
    c_.printRow({QStringLiteral("Title"), t("Title"), QStringLiteral("Salutation"), t("Salut")});
    c_.printRow({QStringLiteral("Address1"), t("Addr1"), QStringLiteral("Honor"), t("Honor")});
    c_.printRow({QStringLiteral("Address2"), t("Addr2"), QStringLiteral("Dear"), t("Dear")});
    c_.printRow({caption(QStringLiteral("City")), t("City"), caption(QStringLiteral("Assistant")), t("Assistant")});
    c_.printRow({caption(QStringLiteral("State")), t("State")});
  }

  void categories() {
    const QString codes = text(s_.contacts, QStringLiteral("Category"));
    QList<QStringList> list;
    // Codes that CategoryNumber maps to 0 are skipped; each other code is labelled with the
    // matching CatN text of the database row.
    for (const QChar ch : codes)
      if (const int n = mainutil::CategoryNumber(ch))
        list.append({QStringLiteral("Category ") + ch, text(s_.database, QStringLiteral("Cat%1").arg(n))});
    // An empty list still prints the heading, followed by "No categories".
    heading(QStringLiteral("Category"), int(list.size() / 2));
    if (list.isEmpty()) {
      c_.setFont(body_);
      plain(QStringLiteral("No categories"), 0.75);
      return;
    }
    pairs(list);
  }

  void phones() {
    const dbe::Cursor* k = s_.contacts;
    QList<QStringList> list, faxes, mails;
    for (int i = 1; i <= 8; ++i) {
      // Empty phone slots are left out; e.g. description "Office", number "555-1234" and no
      // extension give "Office 555-1234" after trimming.
      const QString number = text(k, QStringLiteral("Phone%1").arg(i));
      if (number.isEmpty()) continue;
      const QString desc = text(k, QStringLiteral("PhDesc%1").arg(i));
      const QString value = (desc.isEmpty() ? QString() : desc + QLatin1Char(' ')) + number + QLatin1Char(' ') +
                            text(k, QStringLiteral("PhExt%1").arg(i));
      list.append({QStringLiteral("Phone%1").arg(i), value.trimmed()});
    }
    for (int i = 1; i <= 2; ++i) {
      const QString number = text(k, QStringLiteral("Fax%1").arg(i));
      if (!number.isEmpty())
        faxes.append({QStringLiteral("Fax%1").arg(i),
                      (number + QLatin1Char(' ') + text(k, QStringLiteral("FaxExt%1").arg(i))).trimmed()});
    }
    for (int i = 1; i <= 3; ++i) {
      const QString address = text(k, QStringLiteral("Email%1").arg(i));
      if (!address.isEmpty())
        mails.append({QStringLiteral("Email%1").arg(i),
                      (address + QLatin1Char(' ') + text(k, QStringLiteral("EmailExt%1").arg(i))).trimmed()});
    }
    // Phones and faxes print as pairs, two per row; e-mail addresses print one per row in two
    // columns.
    heading(QStringLiteral("Phone numbers / E-mail addresses"), int((list.size() + faxes.size() + mails.size()) / 2));
    pairs(list);
    pairs(faxes);
    twoColumns(0.75);
    for (const QStringList& m : mails) c_.printRow(m);
  }

  // The labelled fields of a series ("User", 1, 10): caption and value.
  QList<QStringList> labelled(const char* series, int count, const std::function<QString(const QString&)>& value) {
    QList<QStringList> out;
    for (int i = 1; i <= count; ++i) {
      const QString field = QLatin1String(series) + QString::number(i);
      // A slot is listed only when the database row has text in the field of the same name (e.g.
      // User3); its value comes from the callback.
      if (text(s_.database, field).isEmpty()) continue;
      out.append({caption(field), value(field)});
    }
    return out;
  }

  void userFields() {
    const auto list = labelled("User", 10, [this](const QString& f) { return text(s_.contacts, f); });
    if (list.isEmpty()) return;
    heading(QStringLiteral("User defined fields"), int(list.size() / 2));
    pairs(list);
  }

  void dates() {
    const auto list = labelled("Date", 10, [this](const QString& f) {
      return fullDateText(fieldDate(*s_.contacts, f.toLatin1().constData()));
    });
    if (list.isEmpty()) return;
    heading(QStringLiteral("User defined dates"), int(list.size() / 2));
    pairs(list);
  }

  void numbers() {
    auto number = [this](const QString& f) {
      const dbe::Field* field = s_.contacts->findField(f.toStdString());
      // A missing or null number counts as 0, so a labelled field with no value prints 0 or a zero
      // amount.
      return field && !field->isNull() ? field->asFloat() : 0.0;
    };
    // Up to 15 significant digits in general format; money uses the current locale's currency
    // format.
    const auto nums = labelled("Num", 5, [&](const QString& f) { return QString::number(number(f), 'g', 15); });
    const auto money =
        labelled("Money", 5, [&](const QString& f) { return QLocale().toCurrencyString(number(f)); });
    // Neither series has a labelled field: the section is skipped, heading included.
    if (nums.isEmpty() && money.isEmpty()) return;
    heading(QStringLiteral("User defined numeric/money fields"), int((nums.size() + money.size()) / 2));
    pairs(nums);
    pairs(money);
  }

  void summary() {
    const dbe::Cursor& k = *s_.contacts;
    // Asks room for 17 lines, so the section is kept together when the page has less.
    heading(QStringLiteral("Summary information"), 17);
    twoColumns(1);
    const std::pair<const char*, const char*> last[] = {
        {"Last call", "DateCall"}, {"Last attempt", "DateAttempt"}, {"Last meeting", "DateMeet"}, {"Last letter", "DateLetter"}};
    for (const auto& [label, field] : last) c_.printRow({QLatin1String(label), fullDateText(fieldDate(k, field))});
    c_.newLine();
    c_.printRow({QStringLiteral("Last changed"), fullDateText(fieldDate(k, "DateChanged")) + QStringLiteral(" at ") +
                                                     timeText(fieldTime(k, "TimeChanged"))});
    c_.printRow({QStringLiteral("When added"), fullDateText(fieldDate(k, "DateAdded")) + QStringLiteral(" at ") +
                                                   timeText(fieldTime(k, "TimeAdded"))});
    c_.newLine();
    columns({{1, 1, false, 5}, {2, 0.75}, {2.75, 0.75}, {3.5, 0.75}, {4.25, 3}});
    c_.printRow({QString(), QStringLiteral("Total"), QStringLiteral("Done"), QStringLiteral("Not Done"),
                 QStringLiteral("Scheduled")});
    // The contact's own counts, whatever page the main window shows.
    const EventTotals totals = CountEventTotals(s_.contacts->database(), recno_);
    const char* kinds[] = {"Calls", "Meetings", "To-do's", "Letters"};
    // One row per kind with its counts from totals.row(i); notes get a single total.
    for (int i = 0; i < 4; ++i) c_.printRow(QStringList{QLatin1String(kinds[i])} + totals.row(i));
    c_.printRow({QStringLiteral("Notes"), QString::number(totals.notes)});
  }

  // The contact's events read backwards in Recno;Type order; `take` picks them.
  void events(const QString& title, const QString& continued, const QString& none, qreal noneAt, bool notes,
              const std::function<bool(const QString& type, bool completed)>& take) {
    heading(title, 6);
    eventColumns();
    // A read-only table limited to this contact by setting both range ends to its Recno.
    auto rows = s_.contacts->database().table(tables::kEvent);
    rows->setIndexName("iRecnoType");
    rows->setReadOnly(true);
    rows->open(dbe::OpenMode::Shared);
    rows->setRange({dbe::Value(recno_.toStdString())}, {dbe::Value(recno_.toStdString())});
    int printed = 0;
    auto again = [&] {
      c_.printHeading(continued, 0, heading_, body_);
      eventColumns();
    };
    // An empty range never enters the loop; otherwise reading starts at the last row and steps
    // back with prior() until it fails or bof is reached.
    for (bool more = !rows->isEmpty() && (rows->last(), true); more && !rows->bof(); more = rows->prior()) {
      const QString type = fieldText(*rows, "Type");
      const dbe::Field* done = rows->findField("Completed");
      if (!take(type, done && done->asBoolean())) continue;
      // The first row always prints under the section heading; each later one moves to a new page
      // when two lines or fewer remain, repeating the heading and columns.
      if (printed++ > 0 && c_.linesLeft() <= 2) {
        c_.newPage();
        heading(title, 0);
        eventColumns();
      }
      // Notes with details drop the summary, since their memo is printed right below.
      const QString summary = o_.doDetail && notes ? QString() : fieldText(*rows, "Summary");
      c_.printRow({dateAndDay(fieldDate(*rows, "EventDate")), timeText(fieldTime(*rows, "EventTime")), type, summary});
      if (o_.doDetail) {
        const QString memo = fieldText(*rows, "Memo");
        // A long memo calls `again` when it runs onto a new page, which prints the continued
        // heading and restores the event columns.
        if (!memo.isEmpty()) c_.printMemo(memo, 1, 6, 2, again);
      }
    }
    // Shown only when no row passed `take`.
    if (printed == 0) plain(none, noneAt);
  }

  void history() {
    events(QStringLiteral("Event history"), QStringLiteral("Event History (continued)"), QStringLiteral("No history"),
           1, false, [](const QString& type, bool done) { return done && type != QLatin1String("NOTE"); });
  }
  void scheduled() {
    events(QStringLiteral("Scheduled Events"), QStringLiteral("Scheduled Events (continued)"),
           QStringLiteral("No scheduled events"), 1, false,
           [](const QString& type, bool done) { return !done && type != QLatin1String("NOTE"); });
  }
  void notes() {
    events(QStringLiteral("Contact Notes"), QStringLiteral("Contact Notes (continued)"), QStringLiteral("No notes"), 1,
           true, [](const QString& type, bool done) { return done && type == QLatin1String("NOTE"); });
  }

  void description() {
    heading(QStringLiteral("Description"), 5);
    c_.setFont(body_);
    const QString memo = fieldText(*s_.contacts, "Memo");
    // A blank memo prints "Description empty" instead of the memo.
    if (utility::IsBlankMemo(memo)) {
      plain(QStringLiteral("Description empty"), 1);
      return;
    }
    c_.printMemo(memo, 1, 6.5, 2, [this] { c_.printHeading(QStringLiteral("Description (continued)"), 0, heading_, body_); });
  }

  print::ReportCanvas& c_;
  const ProfileSources& s_;
  const ProfileOptions& o_;
  const ProfileRun& r_;
  QFont body_, heading_;
  QString name_, recno_;
};

}  // namespace

// ---- rules ---------------------------------------------------------------------

bool ProfileOptions::anySection() const {
  // Only the first eleven flags are report sections; doDetail and doRTF alone do not make a
  // report.
  return std::any_of(kFlags, kFlags + 11, [this](bool ProfileOptions::*f) { return this->*f; });
}

ProfileOptions ProfileOptions::read(const QString& settingsFile) {
  ProfileOptions o;
  const sys::WinIniFile ini(settingsFile);
  // Each flag keeps its default when its key is absent.
  for (int i = 0; i < 13; ++i) o.*kFlags[i] = ini.readBool(tr8(kSection), QLatin1String(kKeys[i]), o.*kFlags[i]);
  o.RTFname = ini.readString(tr8(kSection), QStringLiteral("RTFname"));
  return o;
}

void ProfileOptions::write(const QString& settingsFile) const {
  sys::WinIniFile ini(settingsFile);
  for (int i = 0; i < 13; ++i) ini.writeBool(tr8(kSection), QLatin1String(kKeys[i]), this->*kFlags[i]);
}

bool PrintProfile(print::ReportCanvas& canvas, const ProfileSources& sources, const ProfileOptions& options,
                  const ProfileRun& run) {
  // Nothing to print when there is no open contact cursor; this counts as a finished run.
  if (!sources.contacts || !sources.contacts->isOpen()) return true;
  ProfileWriter writer(canvas, sources, options, run);
  return writer.run();
}

bool PrintProfile(print::PageRecorder& pages, const ProfileSources& sources, const ProfileOptions& options,
                  const ProfileRun& run) {
  // Wraps the recorder in a canvas so its pages can be previewed or written as RTF.
  print::ReportCanvas canvas(pages);
  return PrintProfile(canvas, sources, options, run);
}

// ---- status window ---------------------------------------------------------------

TfrmPrint1Stat::TfrmPrint1Stat(QWidget* parent)
    : ReportStatusDialog(QString(), 300, QStringLiteral("\n"), parent) {
  setObjectName(QStringLiteral("frmPrint1Stat"));
  setWindowTitle(tr8(kStatusCaption));
}

TfrmPrint1Stat::~TfrmPrint1Stat() = default;

bool TfrmPrint1Stat::runBody(QString& closingText) {
  if (!report) return false;
  // RTF output needs both the option and a chosen file name.
  const bool rtf = options.doRTF && !rtfFileName.isEmpty();
  ProfileRun run;
  run.printAll = printAll;
  run.rtf = rtf;
  run.today = common::Today();
  // The writer's page checks are forwarded to the status window, which decides whether to stop.
  run.keepGoing = [this](int page) { return keepGoing(page); };
  const bool done = PrintProfile(*report, sources, options, run);
  // Finished even after a stop, so the recorded pages are closed either way.
  report->finish();
  // The file is written only for a completed run, and the closing text then names it.
  if (done && rtf) {
    print::writeRtfReport(report->pages(), report->layout(), rtfFileName);
    closingText = tr8(kSavedIn).arg(rtfFileName);
  }
  return done;
}

// ---- options window ----------------------------------------------------------------

TfrmPrint1::TfrmPrint1(const ProfileSources& sources, QWidget* parent) : QDialog(parent), sources_(sources) {
  setObjectName(QStringLiteral("frmPrint1"));
  setWindowTitle(tr8(kCaption));
  auto* outer = new QVBoxLayout(this);
  // Check boxes are added in kFlags order, which boxes() relies on; cbALL is outside that list and
  // not stored.
  auto box = [this, outer](const char* text) {
    auto* b = new QCheckBox(tr8(text), this);
    outer->addWidget(b);
    return b;
  };
  cbBio = box("&Biographical Information");
  cbCategory = box("&Categories");
  cbPhone = box("&Phone numbers/e-mail addresses");
  cbUser = box("&User fields");
  cbDates = box("&Date fields");
  cbNumeric = box("&Numeric/Money fields");
  cbSummary = box("&Summary page");
  cbHistory = box("&History (done events)");
  cbScheduled = box("&Scheduled (not done events)");
  cbNotes = box("&Notes");
  cbDescription = box("D&escription");
  cbDetail = box("&Include detailed text note with each event and note?");
  cbRTF = box("Send output to Rich Text Format (RTF) file?");
  cbALL = box(kAll);
  auto* buttons = new QHBoxLayout;
  btOK = new QPushButton(tr8("Preview"), this);
  btOK->setDefault(true);
  btOK->setToolTip(tr8("Print the report now"));
  btPrintSetup = new QPushButton(tr8("Setup"), this);
  btPrintSetup->setToolTip(tr8("Printer setup"));
  btHelp = new QPushButton(tr8("&Help"), this);
  btCancel = new QPushButton(tr8("Cancel"), this);
  for (QPushButton* b : {btOK, btPrintSetup, btHelp, btCancel}) buttons->addWidget(b);
  outer->addLayout(buttons);
  connect(btOK, &QPushButton::clicked, this, &TfrmPrint1::btOKClick);
  // Opens the print choice dialog; the choice it fills is not kept here.
  connect(btPrintSetup, &QPushButton::clicked, this, [this] {
    print::PrintChoice choice;
    print::choosePrint(this, choice);
  });
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPrint1::~TfrmPrint1() = default;

QList<QCheckBox*> TfrmPrint1::boxes() const {
  return {cbBio,     cbCategory, cbPhone, cbUser,        cbDates,  cbNumeric, cbSummary,
          cbHistory, cbScheduled, cbNotes, cbDescription, cbDetail, cbRTF};
}

void TfrmPrint1::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The stored options are read again on each show, so the boxes reflect the last saved state.
  remembered_ = ProfileOptions::read(utility::SettingsFilePath());
  const QList<QCheckBox*> list = boxes();
  for (int i = 0; i < 13; ++i) list[i]->setChecked(remembered_.*kFlags[i]);
  // With an active filter, the box names the filter and asks about the filtered contacts.
  cbALL->setText(filterName.isEmpty() ? tr8(kAll) : tr8(kFiltered).arg(filterName));
}

void TfrmPrint1::done(int r) {
  try {
    // Stored however the window closes; a failed write is ignored so the window still closes.
    remembered_.write(utility::SettingsFilePath());
  } catch (const std::exception&) {
  }
  QDialog::done(r);
}

void TfrmPrint1::btOKClick() {
  const QList<QCheckBox*> list = boxes();
  // Copies the boxes back by index into the options that done() stores.
  for (int i = 0; i < 13; ++i) remembered_.*kFlags[i] = list[i]->isChecked();
  if (!remembered_.anySection()) {
    // Only detail or RTF checked: the window stays open for another choice.
    utility::ShowErrorBox(tr8(kSelectOne), this);
    return;
  }
  QString rtfName;
  if (remembered_.doRTF) {
    // Defaults to the last file name, or "profile.rtf"; cancelling leaves the window open.
    rtfName = ui::getSaveFileName(this, QString(),
                                  remembered_.RTFname.isEmpty() ? QStringLiteral("profile.rtf") : remembered_.RTFname,
                                  tr8(kRtfFilter), QStringLiteral("rtf"));
    if (rtfName.isEmpty()) return;
    remembered_.RTFname = rtfName;
  }
  print::PageRecorder pages;
  TfrmPrint1Stat status(this);
  status.printAll = cbALL->isChecked();
  status.options = remembered_;
  status.rtfFileName = rtfName;
  status.sources = sources_;
  status.report = &pages;
  // Runs the report modally; its pages are left in `pages`.
  status.exec();
  // An RTF run has already written its file, so only a completed printed report is previewed.
  if (!remembered_.doRTF && !status.aborted()) ShowReportPreview(pages, this);
  accept();
}

// ---- entry routine -------------------------------------------------------------------

void PrintProfileAction(TfrmMain& main) {
  // Nothing to do without an open contact table or on the null contact.
  if (!main.tblContact || !main.tblContact->isOpen() || main.isNullContact()) return;
  // The report can move the contact cursor, so the current contact is remembered here.
  const QString recno = fieldText(*main.tblContact, "Recno");
  {
    // The inner block destroys the options window before the cursor is moved back.
    TfrmPrint1 w({main.tblContact.get(), main.tblDatabase.get(), main.tblSettings.get()}, &main);
    ApplyScreenFonts(&w, main.screenFonts, FormShowHint(&main));
    if (main.currentFilter && main.currentFilter->active) w.filterName = main.currentFilter->filterName;
    w.exec();
  }
  // Returns the main window to the contact that was current before the report.
  main.gotoRecno(recno, false);
}
