/*
 * Lists the event table in five tabbed pages: one for all kinds except NOTE, and one page for each
 * kind. Each page has its own cursor, with lookup fields from the contact table and calculated
 * fields, narrowed by the Who, Date and Status choices through ApplyPageQuery. Count, Mark and
 * Delete-all open a second cursor with the same query and walk it. A Step callback reports
 * progress, keeps the window responsive and stops the walk on Abort. Deleting a letter row first
 * holds the row's contact, then reads the row again, and removes its letter file only after the
 * deletion is committed. A bulk delete writes an operation record before any row goes, so
 * FinishInterruptedDelete can report and tidy up on a later start.
 */
#include "schedule/History.h"

#include "core/Filterrec.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Qmarkall.h"
#include "core/windows/WinPlace.h"
#include "core/windows/Xfercont.h"
#include "letters/Mmfuncs.h"
#include "letters/OutsideEdit.h"
#include "platform/dbe/Cursor.h"
#include "platform/sys/TestPoint.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/PictureDelegate.h"
#include "schedule/Addevent.h"
#include "schedule/Datrange.h"
#include "schedule/Delevent.h"
#include "schedule/Histpr.h"

#include <cassert>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

namespace {

// Only converts this file's UTF-8 literals to QString; no translation lookup is involved.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// Field texts, dates and times of the cursor's row.
const auto& text = mainutil::fieldText;
const auto& dateOf = mainutil::fieldDate;
const auto& timeOf = mainutil::fieldTime;
// Turns a QDate into the engine's Date value through utility::dayOfDate; it supplies the date part
// of the range keys built in ApplyPageQuery.
dbe::Value day(const QDate& d) { return dbe::Value(dbe::Date{utility::dayOfDate(d)}); }
// The last millisecond of a day, 86,399,999. A range from Time 0 to this value takes in a thru
// day's events at any time of day.
constexpr int kDayEndMs = 24 * 3600 * 1000 - 1;

// These tables are indexed by page number. Entry 0 belongs to the All page: its empty kind makes
// ApplyPageQuery filter on Type <> 'NOTE', and openPage shows that page's exception instead of an
// open-failure text.
const char* const kKinds[history::kPageCount] = {"", "CALL", "LETTER", "MEETING", "TO-DO"};
// Settings-row fields that hold each page's grid layout; openPage reads them and FormClose writes
// them.
const char* const kLayoutFields[history::kPageCount] = {"GridHistoryAll", "GridHistoryCall", "GridHistoryLetter",
                                                        "GridHistoryMeeting", "GridHistoryTodo"};
const char* const kPageTitles[history::kPageCount] = {"A&ll", "&Calls", "Lette&rs", "&Meetings", "&To-dos"};
const char* const kOpenFailed[history::kPageCount] = {"", "Could not open Calls event table",
                                                      "Could not open Letters event table",
                                                      "Could not open Meetings event table",
                                                      "Could not open TODO event table"};

// Texts of the window.
constexpr const char* kCaption = "History";
constexpr const char* kNothingToEdit = "There is nothing selected to edit.";
constexpr const char* kNoContactToGoto = "There is no contact selected to goto.";
constexpr const char* kNothingToDelete = "There is nothing selected to delete.";
constexpr const char* kNoEventsToMark = "There were no events found to mark.";
constexpr const char* kMarkCaption = "Mark selected contacts in ALL databases";
constexpr const char* kNoLetter = "There is no letter to edit.";
constexpr const char* kCouldNotLoad = "Could not load the file \"%1\".  Perhaps the file has been deleted or moved.";
constexpr const char* kOutsideFolder = "The letter file \"%1\" lies outside the letter folder of its database.";
constexpr const char* kRefusedFiles =
    "These letter files lie outside the letter folder of their database and were not deleted:\n%1";
constexpr const char* kContactBusy =
    "%1 letter event(s) were not deleted: another program is moving or copying their contact to another database. "
    "Delete them again when it is done.";
constexpr const char* kRowsHeld =
    "Deleted %1 event(s). %2 event(s) were not deleted: another program was changing them. Delete them again when it "
    "is done.";
constexpr const char* kNoRowDeleted =
    "No event was deleted: another program was changing %1 event(s). Delete them again when it is done.";
constexpr const char* kRowsHeldBy =
    "Deleted %1 event(s). %2 event(s) were not deleted: their rows are held. %3. Delete them again when that is done.";
constexpr const char* kNoRowDeletedHeldBy =
    "No event was deleted: the rows of %1 event(s) are held. %2. Delete them again when that is done.";
constexpr const char* kRowHeld =
    "The event was not deleted: another program is changing it. Delete it again when it is done.";
constexpr const char* kRowChanged =
    "The event was not deleted: another program changed its letter file since it was shown. Look at it again and "
    "delete it if you still want it gone.";
constexpr const char* kLayoutNotSaved = "The column layouts of the history could not be saved: %1";
constexpr const char* kNoFilter = "No filter selected";
constexpr const char* kPacking =
    "You may consider \"packing\" the database in order to save some space.  See the database repair utility.";
constexpr const char* kHint = "Hint: Right click on grid for more options";
// Context number passed to h_.showHelp by the Help button.
constexpr int kHelpContext = 5125;

// One grid column: the field shown, its width in characters (becomes displayWidth) and an optional
// heading.
struct Column {
  const char* field;
  int width;
  const char* title;   // nullptr: the field's name
};
// One column list per page, in display order, because arrangeColumns numbers positions from this
// order. sWhen, Bmp, Elapse, StatusEnglish, DurationStr, First, Last, Company and DB exist only
// after AddHistoryFields has added them.
const std::vector<Column> kColumns[history::kPageCount] = {
    {{"EventDate", 10, "Date"}, {"EventTime", 11, "Time"}, {"Bmp", 3, "?"}, {"sWhen", 13, "When"},
     {"Completed", 4, "Done"}, {"First", 9, nullptr}, {"Last", 9, nullptr}, {"Company", 20, nullptr},
     {"DB", 8, nullptr}, {"Memo", 55, "Notes"}},
    {{"EventDate", 10, nullptr}, {"EventTime", 11, nullptr}, {"sWhen", 16, nullptr}, {"Completed", 4, nullptr},
     {"StatusEnglish", 12, "Status"}, {"Where", 20, "Number"}, {"Elapse", 9, nullptr}, {"Memo", 27, "Notes"},
     {"First", 12, nullptr}, {"Last", 12, nullptr}, {"Company", 20, nullptr}, {"DB", 8, nullptr},
     {"Summary", 80, "Subject"}},
    {{"EventDate", 10, nullptr}, {"EventTime", 10, nullptr}, {"sWhen", 16, nullptr}, {"Completed", 4, nullptr},
     {"Where", 20, "Description"}, {"TemplateName", 12, "Template"}, {"Summary", 32, "Filename"},
     {"Memo", 40, "Notes"}, {"First", 12, nullptr}, {"Last", 12, nullptr}, {"Company", 20, nullptr},
     {"DB", 8, nullptr}},
    {{"EventDate", 10, nullptr}, {"EventTime", 10, nullptr}, {"sWhen", 16, nullptr}, {"DurationStr", 9, "Duration"},
     {"Completed", 4, nullptr}, {"Summary", 24, nullptr}, {"Memo", 30, "Notes"}, {"First", 12, nullptr},
     {"Last", 12, nullptr}, {"Company", 20, nullptr}, {"DB", 8, nullptr}},
    {{"EventDate", 10, nullptr}, {"EventTime", 11, nullptr}, {"sWhen", 16, nullptr}, {"Completed", 5, "Done"},
     {"Summary", 24, nullptr}, {"Memo", 40, "Notes"}, {"First", 12, nullptr}, {"Last", 12, nullptr},
     {"Company", 20, nullptr}, {"DB", 8, nullptr}}};

// The grid's columns as the table's visible fields, in order.
void arrangeColumns(dbe::Cursor& c, int page) {
  // Every field is hidden first, so after the loop only the listed fields are visible, whatever
  // the table holds.
  for (int i = 0; i < c.fieldCount(); ++i) c.field(i).visible = false;
  int pos = 0;
  for (const Column& col : kColumns[page]) {
    dbe::Field& f = c.fieldByName(col.field);
    f.setPosition(pos++);
    if (col.title) f.displayLabel = col.title;
    f.displayWidth = col.width;
    f.visible = true;
  }
}

// The date and time columns at least as wide as the widest date and time of
// the run's formats ("28 Sep 2026" under C's "d MMM yyyy"), in characters of
// the grid's font; a stored layout narrower than that is widened too.
void widenDateAndTimeColumns(dbe::Cursor& c, const QFontMetrics& font) {
  // Days 22 to 28 of every month give two-digit day numbers under every month name, and hh:58:58
  // for each hour gives every hour text with two-digit minutes and seconds, so the widest texts of
  // both formats are measured.
  QStringList dates, times;
  for (int m = 1; m <= 12; ++m)
    for (int d = 22; d <= 28; ++d) dates << QDate(2026, m, d).toString(utility::ShortDateFormat());
  for (int h = 0; h < 24; ++h) times << QTime(h, 58, 58).toString(utility::LongTimeFormat());
  // qMax with 1 guards the division below against a font that reports an average width of 0.
  const int average = qMax(1, font.averageCharWidth());
  const auto charsFor = [&](const QStringList& texts) {
    int widest = 0;
    for (const QString& t : texts) widest = qMax(widest, font.horizontalAdvance(t));
    // Rounds the widest text up to whole average characters, then adds one. Example: widest 83 px,
    // average 7 px gives (83+6)/7 = 12, plus 1 = 13 characters.
    return (widest + average - 1) / average + 1;
  };
  for (const auto& [name, texts] : {std::pair{"EventDate", dates}, {"EventTime", times}}) {
    dbe::Field& f = c.fieldByName(name);
    // Only ever widens the column; a wider listed or stored width stays as it is.
    f.displayWidth = qMax(f.displayWidth, charsFor(texts));
  }
}

}  // namespace

namespace history {

// Bookmarks the cursor's current row and turns its controls off, so bound grids do not follow
// every step of a walk; the destructor undoes both.
WalkScope::WalkScope(dbe::Cursor& cursor) : c_(cursor), mark_(std::make_unique<dbe::Bookmark>(cursor.bookmark())) {
  c_.disableControls();
}

WalkScope::~WalkScope() {
  // Returns only to a valid bookmark. Controls are turned back on in every case, including when
  // returning to the row throws.
  if (mark_->valid()) {
    try {
      c_.gotoBookmark(*mark_);
    } catch (const std::exception&) {
      // The row is gone: the cursor stays where the walk ended.
    }
  }
  c_.enableControls();
}

// Page 0 and any number outside the tables give an empty text; callers treat empty as "every
// kind".
QString PageKind(int page) { return page > 0 && page < kPageCount ? QLatin1String(kKinds[page]) : QString(); }

// Function-local static, so the choices outlive the window for the rest of the run. The first call
// starts both range dates at today. FormShow reads it and FormClose overwrites it.
Choices& LastChoices() {
  static Choices last = [] {
    Choices c;
    c.dateFrom = c.dateTo = common::Today();
    return c;
  }();
  return last;
}

// Maps a date choice to an inclusive from/thru pair, using 1800-01-01 and 2200-01-01 as open ends.
// Yesterday gives today minus one for both ends; Future runs from tomorrow to 2200-01-01. The
// default branch covers All and any unknown value.
void FromAndThruDates(int dateChoice, const QDate& today, const QDate& dateFrom, const QDate& dateTo, QDate& from,
                      QDate& thru) {
  const QDate first(1800, 1, 1), last(2200, 1, 1);
  switch (dateChoice) {
    case dtPast: from = first, thru = today; break;
    case dtYesterday: from = thru = today.addDays(-1); break;
    case dtToday: from = thru = today; break;
    case dtTomorrow: from = thru = today.addDays(1); break;
    case dtFuture: from = today.addDays(1), thru = last; break;
    case dtRange: from = dateFrom, thru = dateTo; break;
    default: from = first, thru = last; break;
  }
}

// Sets index, range, expression filter and record filter on the cursor. Callers use it both on
// closed cursors (openPage, OpenWalkCursor) and on open ones (turnFilterOnAll).
void ApplyPageQuery(dbe::Cursor& events, const PageQuery& q) {
  const QString kind = PageKind(q.page);
  QDate from, thru;
  FromAndThruDates(q.choices.date, q.today, q.choices.dateFrom, q.choices.dateTo, from, thru);
  // Only on a kind page of one contact does Past end at yesterday. On the All page, and in the
  // other scopes, Past includes today.
  if (q.choices.who == whoContact && q.page != pgAll) {
    // The kind pages of one contact: "Past" ends before today.
    if (q.choices.date == dtPast) thru = q.today.addDays(-1);
  }
  events.disableControls();
  // With one contact the keys are the contact's Recno, then date, then time, so the range covers
  // that contact's events from midnight of from to the last millisecond of thru. Choice All still
  // ranges over 1800 to 2200.
  if (q.choices.who == whoContact) {
    const dbe::Value recno(q.contactRecno.toStdString());
    events.setIndexName("iRecno");
    events.setRange({recno, day(from), dbe::Value(dbe::Time{0})}, {recno, day(thru), dbe::Value(dbe::Time{kDayEndMs})});
  } else {
    events.setIndexName("iDateTime");
    // In the other scopes, All drops any earlier range and lists every date. The other choices
    // range over iDateTime whole days.
    if (q.choices.date == dtAll)
      events.cancelRange();
    else
      events.setRange({day(from), dbe::Value(dbe::Time{0})}, {day(thru), dbe::Value(dbe::Time{kDayEndMs})});
  }
  // Kind and status: constant texts of this window only.
  const QString kindPart =
      kind.isEmpty() ? QStringLiteral("(Type <> 'NOTE')") : QStringLiteral("(Type = '%1')").arg(kind);
  QString filter = kindPart;
  if (q.choices.status == stDone) filter = QStringLiteral("Completed AND ") + kindPart;
  if (q.choices.status == stNotDone) filter = QStringLiteral("(Not Completed) AND ") + kindPart;
  // Each change of an open cursor's filters seeks its first row again: the
  // filters go on last, once both are set.
  events.setFilter(filter.toStdString());
  // Database scope asks inScope about each row's Recno. The callback is copied into the lambda, so
  // it outlives q. Every other scope clears a record filter left by an earlier choice.
  if (q.choices.who == whoDatabase && q.inScope) {
    auto inScope = q.inScope;
    events.setRecordFilter([inScope](const dbe::RowView& row) {
      return inScope(QString::fromStdString(row.fieldByName("Recno").asString()));
    });
  } else {
    events.setRecordFilter(nullptr);
  }
  events.setFiltered(true);
  events.enableControls();
}

// Gives a walk its own cursor on the event table, so counting, marking or deleting never moves the
// page grid's row. withDB adds the DB lookup needed when letter files are deleted. Reads 200 rows
// ahead.
std::unique_ptr<dbe::Cursor> OpenWalkCursor(dbe::Database& db, const PageQuery& query, bool withDB) {
  auto t = db.table(tables::kEvent);
  if (withDB) t->addLookupField("DB", tables::kContact, "Recno", "Recno", "DB", 8);
  t->setReadAhead(200);
  ApplyPageQuery(*t, query);   // before opening: one seek, the page's first row
  t->open();
  return t;
}

// Lookup fields join the contact table by Recno. The All page gets a wider First (15) and a
// narrower Last (10) than the kind pages (12 each).
void AddHistoryFields(dbe::Cursor& t, int page) {
  const bool all = page == pgAll;
  t.addLookupField("First", tables::kContact, "Recno", "Recno", "FirstName", all ? 15 : 12);
  t.addLookupField("Last", tables::kContact, "Recno", "Recno", "LastName", all ? 10 : 12);
  t.addLookupField("Company", tables::kContact, "Recno", "Recno", "Company", 20);
  t.addLookupField("DB", tables::kContact, "Recno", "Recno", "DB", 8);
  t.addCalculatedField("sWhen", dbe::FieldType::Alpha, 16);
  t.addCalculatedField("Elapse", dbe::FieldType::Alpha, 9);
  t.addCalculatedField("StatusEnglish", dbe::FieldType::Alpha, 12);
  t.addCalculatedField("DurationStr", dbe::FieldType::Alpha, 12);
  t.addCalculatedField("Bmp", dbe::FieldType::Alpha, 10);
  // Runs for each row read. A null ElapsedTime or Duration counts as 0, and an invalid date leaves
  // sWhen empty. Bmp copies Type so the All page's picture delegate can show the kind.
  t.onCalcFields = [](dbe::Cursor& row) {
    const QDate date = dateOf(row, "EventDate");
    row.fieldByName("sWhen").setAsString(date.isValid() ? utility::RelativeDateText(date).toStdString() : "");
    const dbe::Field& elapsed = row.fieldByName("ElapsedTime");
    row.fieldByName("Elapse").setAsString(
        utility::SecondsToClockText(elapsed.isNull() ? 0 : elapsed.asInteger()).toStdString());
    row.fieldByName("StatusEnglish").setAsString(common::CallResultWord(text(row, "Status"), false).toStdString());
    const dbe::Field& duration = row.fieldByName("Duration");
    row.fieldByName("DurationStr")
        .setAsString(utility::MinutesToText(duration.isNull() ? 0 : int(duration.asInteger())).toStdString());
    row.fieldByName("Bmp").setAsString(row.fieldByName("Type").asString());
  };
}

// Builds "<status> <kinds> for <who>[ <when>]". Example: Calls page, Not done, all contacts, Today
// gives "Not done calls for all contacts in all databases today". who is cut to 80 characters, and
// status and page are clamped to their tables.
QString Caption(int page, const Choices& c, const QString& contactWho, const QString& currentDB,
                const QString& filterText) {
  static const char* const status[] = {"All", "Done", "Not done"};
  static const char* const kinds[] = {"events", "calls", "letters", "meetings", "to-dos"};
  QString who;
  if (c.who == whoContact) who = contactWho;
  else if (c.who == whoAll) who = QStringLiteral("all contacts in all databases");
  else who = QStringLiteral("database %1 (with %2)").arg(currentDB, filterText);
  who = who.left(80);
  static const char* const when[] = {"", "in the past", "yesterday", "today", "tomorrow", "in the future"};
  QString w;
  // A date range is shown with both dates. Any other choice after 0 and before dtRange takes its
  // word from `when`; choice 0 adds nothing.
  if (c.date == dtRange)
    w = QStringLiteral("(%1 to %2)")
            .arg(c.dateFrom.toString(utility::ShortDateFormat()), c.dateTo.toString(utility::ShortDateFormat()));
  else if (c.date > 0 && c.date < dtRange)
    w = QLatin1String(when[c.date]);
  QString caption = QStringLiteral("%1 %2 for %3").arg(QLatin1String(status[qBound(0, c.status, 2)]),
                                                        QLatin1String(kinds[qBound(0, page, 4)]), who);
  if (!w.isEmpty()) caption += QLatin1Char(' ') + w;
  return caption;
}

// Counts every row from the first. Seconds are summed only when asked (the Calls page), with null
// times skipped. A Step that returns false sets aborted, and the count so far is kept. WalkScope
// puts the cursor back afterwards.
CountResult CountEvents(dbe::Cursor& events, bool withSeconds, const Step& step) {
  CountResult r;
  WalkScope walk(events);
  for (events.first(); !events.eof(); events.next()) {
    ++r.count;
    if (withSeconds) {
      const dbe::Field& f = events.fieldByName("ElapsedTime");
      if (!f.isNull()) r.seconds += f.asInteger();
    }
    if (step && !step(r.count)) {
      r.aborted = true;
      break;
    }
  }
  return r;
}

// All contact changes run in one bulk scope on the contact table. The primary order is set because
// findKey below looks contacts up by Recno.
MarkResult MarkContacts(dbe::Cursor& events, dbe::Cursor& contacts, bool clearMarks, const Step& unmarkStep,
                        const Step& markStep) {
  MarkResult r;
  dbe::BulkScope bulk = contacts.database().bulk(contacts.tableName());
  contacts.setIndexName("");
  // Only marked rows pass the filter. A posted row drops out of it, so first() lands on the next
  // marked row, and the loop ends when none are left. An abort here returns before anything is
  // marked, leaving the remaining marks in place.
  if (clearMarks) {
    contacts.setFilter("Marked");
    contacts.setFiltered(true);
    contacts.first();
    int64_t n = 0;
    while (!contacts.eof()) {
      ++n;
      contacts.edit();
      contacts.fieldByName("Marked").setAsBoolean(false);
      contacts.post();   // leaves the filter: the cursor is on the next marked row
      contacts.first();
      if (unmarkStep && !unmarkStep(n)) {
        r.aborted = true;
        contacts.setFiltered(false);
        return r;
      }
    }
    contacts.setFiltered(false);
  }
  QSet<QString> databases;
  {
    WalkScope walk(events);
    int64_t n = 0;
    for (events.first(); !events.eof(); events.next()) {
      ++n;
      const std::string recno = events.fieldByName("Recno").asString();
      // Only contacts not yet marked are counted, so a contact with ten events adds 1 to marked.
      // Databases are stored upper-case, so names that differ only in case count once.
      if (contacts.findKey({dbe::Value(recno)}) && !contacts.fieldByName("Marked").asBoolean()) {
        contacts.edit();
        contacts.fieldByName("Marked").setAsBoolean(true);
        contacts.post();
        ++r.marked;
        databases.insert(text(contacts, "DB").toUpper());
      }
      // A false markStep ends the walk but leaves aborted false, so the caller still reports the
      // partial counts.
      if (markStep && !markStep(n)) break;
    }
  }
  bulk.end();
  r.databases = int(databases.size());
  return r;
}

// Example: marked 3, databases 2 gives "There were 3 different contacts marked in 2 database(s)."
QString MarkedText(const MarkResult& r) {
  return QStringLiteral("There were %1 different contacts marked in %2 database(s).").arg(r.marked).arg(r.databases);
}

// Resolves the letter file named by the row's Summary. Returns true only when a file is found
// inside a letter folder, with path holding it. When it returns false, path holds the first
// candidate not found, or, when refused, the Summary itself.
bool LetterFileOfRow(dbe::Cursor& events, const LetterFolderOf& folderOf, QString& path, bool* refused) {
  if (refused) *refused = false;
  path.clear();
  const QString summary = text(events, "Summary").trimmed();
  if (summary.isEmpty() || !folderOf) return false;
  // A contact whose move has not taken all its letters yet (it runs, or it
  // stopped short) still has the ones not moved in the source's folder.
  const QString dataDir = QString::fromStdString(events.database().physicalPath());
  // An unfinished move of this row's contact adds its source database's folder to the folders
  // searched.
  const QHash<QString, QString> moves = xfercont::InterruptedMoves(dataDir);
  const QString recno = text(events, "Recno");
  const auto move = moves.constFind(recno);
  const QString source = move == moves.constEnd() ? QString() : folderOf(move.value());
  const QString now = folderOf(text(events, "DB"));
  bool outside = false, missing = false;
  // The first folder that holds the file inside it wins at once. Blank folders are skipped.
  for (const QString& folder : xfercont::LetterFoldersOf(summary, now, source)) {
    if (folder.trimmed().isEmpty()) continue;
    QString found;
    switch (common::FindLetterFile(summary, folder, found)) {
      case common::LetterFile::Inside: path = found; return true;
      case common::LetterFile::Outside: outside = true; break;
      default:
        // Only the first missing candidate is kept; RenamedTo below looks it up.
        if (!missing) path = found;
        missing = true;
        break;
    }
  }
  // Gone from the source's folder: the move may have renamed it before its
  // event could follow.
  if (missing && !source.isEmpty() && !now.trimmed().isEmpty()) {
    const QString to = xfercont::RenamedTo(dataDir, recno, path);
    QString found;
    if (!to.isEmpty() && common::FindLetterFile(to, now, found) == common::LetterFile::Inside) {
      path = found;
      return true;
    }
  }
  // refused is set only when the file was found outside its folder and never reported missing. If
  // one folder reports it missing, that wins and refused stays false.
  if (outside && !missing) {
    if (refused) *refused = true;
    path = summary;
  }
  return false;
}

namespace {

// A letter file to remove once its row's deletion is committed, and the
// letter folder it is reached from.
struct FileToGo {
  // path is the file to remove; folder is the letter folder through which it was found.
  QString path, folder;
};
// Each removed while a word processor had it open is added to `wereOpen`.
// So is each an outside word processor of the user's (of this run or
// another) has.
void removeFiles(std::vector<FileToGo>& files, xfercont::HeldContacts& contacts, QStringList& wereOpen) {
  if (files.empty()) return;
  // Fetched once per call, not once per file.
  const outsideedit::HandedOver handed = outsideedit::DocumentsHandedOver();
  for (const FileToGo& f : files) {
    bool open = false;
    // Only a file that removeFile reports as removed can be listed in wereOpen.
    if (contacts.removeFile(f.path, f.folder, nullptr, &open) && (open || handed.has(f.path))) wereOpen << f.path;
  }
  // Emptied so the next group's call does not try the same files again.
  files.clear();
}

bool isLetterRow(const dbe::Cursor& events) {
  // Matches LETTER in any case.
  return text(events, "Type").compare(QLatin1String("LETTER"), Qt::CaseInsensitive) == 0;
}

// The letter files a walk may remove, written down in its record before
// its rows go.
struct WalkRecord {
  // record is the operation record begun by DeleteAllEvents. named holds the JSON entries written
  // under "files". paths keeps the same file from being named twice. begun stays false until
  // oprecord::begin succeeds; before that, deleteRow must not update the record.
  oprecord::Record record;
  QJsonArray named;
  QSet<QString> paths;
  bool begun = false;
  // Names the file `path` (of a row whose Summary is `summary`); false when
  // it is named already.
  bool add(const QString& path, const QString& summary) {
    // Two rows naming the same letter file add a single entry.
    if (paths.contains(path)) return false;
    named.append(common::LetterFileEntry(path, summary));
    paths.insert(path);
    return true;
  }
};

// Deletes the current row, then its letter file: Kept when the row stays
// (the cursor on it), Gone when another program had deleted it already (the
// cursor moved on; neither the row nor its file is this deletion's).
// A LETTER row's contact is held first, and with its letter file the row
// is read again under that hold (not taken from what the window or the walk
// read before): with
// `shown`, a row whose letter file name changed since it was shown stays
// (`changed`). The letter file goes into `files`, to be deleted once the
// deletion is committed; one the walk's record does not name yet is added
// to it first.
enum class RowDeleted { Deleted, Gone, Kept };
// Notes who keeps every row when a row is held by another program's long
// operation.
void noteHolder(DeleteResult& r, const dbe::RecordLocked& e) {
  // The first holder found is the one reported; later ones are ignored.
  if (!r.heldBy.isEmpty()) return;
  // Only a RowsHeld lock that names its holder fills heldBy; a plain record lock counts in held
  // without a name.
  if (const auto* held = dynamic_cast<const dbe::RowsHeld*>(&e); held && !held->holder().empty())
    r.heldBy = QString::fromStdString(held->holder());
}
// Counts each outcome in r: skipped goes with busy, held or changed, except for a failure to
// update the walk's record, which counts only in skipped. Gone counts nothing, and deleted grows
// only on success.
RowDeleted deleteRow(dbe::Cursor& events, bool letterFiles, xfercont::HeldContacts& contacts, DeleteResult& r,
                     std::vector<FileToGo>& files, const QString* shown, WalkRecord* walk) {
  FileToGo file;
  bool refused = false;
  const bool isLetter = isLetterRow(events);
  const QString recno = text(events, "Recno");
  bool hasFile = false;
  // Every LETTER row holds its contact, even with letterFiles off. A contact held by a move leaves
  // the row as it is.
  if (isLetter && !contacts.hold(recno)) {
    ++r.skipped;
    ++r.busy;
    return RowDeleted::Kept;
  }
  // A row whose letter file goes with it is read again under the hold.
  if (isLetter && letterFiles) {
    try {
      // RecordDeleted means another program removed the row first (Gone). A lock means the row is
      // held elsewhere. Any other failure keeps the row.
      events.edit();   // locks the row and reads it again
    } catch (const dbe::RecordDeleted&) {
      return RowDeleted::Gone;
    } catch (const dbe::RecordLocked& e) {
      ++r.skipped;
      ++r.held;
      noteHolder(r, e);
      return RowDeleted::Kept;
    } catch (const std::exception&) {
      ++r.skipped;
      return RowDeleted::Kept;
    }
    const QString summary = text(events, "Summary").trimmed();
    // Only DeleteOneEvent passes shown; the walk deletes whatever file the reread row names.
    if (shown && summary != *shown) {
      try {
        events.cancel();
      } catch (const dbe::Error&) {
      }
      ++r.skipped;
      ++r.changed;
      return RowDeleted::Kept;
    }
    hasFile = letterFiles && contacts.fileOf(recno, summary, file.path, file.folder, &refused);
    // A file not named by the walk's pre-scan is added, and the record rewritten, before its row
    // goes. If the rewrite fails the row stays, so no file is deleted without being written down.
    if (hasFile && walk && walk->begun && walk->add(file.path, summary)) {
      walk->record.state.insert(QStringLiteral("files"), walk->named);
      if (!oprecord::update(walk->record)) {
        try {
          events.cancel();
        } catch (const dbe::Error&) {
        }
        ++r.skipped;
        return RowDeleted::Kept;
      }
    }
  }
  testpoint::reach("historydelete.deleting");
  try {
    // false means the row had already gone before this deletion.
    if (!events.deleteRecord()) return RowDeleted::Gone;
  } catch (const std::exception& e) {
    if (const auto* locked = dynamic_cast<const dbe::RecordLocked*>(&e)) {
      ++r.held;
      noteHolder(r, *locked);
    }
    // Cancels only when a failed delete left the cursor editing, putting it back in browse so the
    // walk can move on.
    if (events.isOpen() && events.state() != dbe::State::Browse) {
      try {
        events.cancel();
      } catch (const dbe::Error&) {
      }
    }
    ++r.skipped;
    return RowDeleted::Kept;
  }
  ++r.deleted;
  // A deleted row's refused file is listed for the user, who is told it was not deleted.
  if (refused) r.refusedFiles << file.path;
  if (hasFile) files.push_back(file);
  return RowDeleted::Deleted;
}

}  // namespace

// Works on the page's own cursor, so the grid's current row is the one deleted. There is no
// operation record and no bulk scope: the file is removed straight after deleteRow.
DeleteResult DeleteOneEvent(dbe::Cursor& events, bool letterFiles, const LetterFolderOf& folderOf) {
  DeleteResult r;
  // An empty page gives a result with every count 0.
  if (events.isEmpty()) return r;
  // What the window shows of the row: the row read again under its
  // contact's hold must still name that file.
  const QString shown = text(events, "Summary").trimmed();
  xfercont::HeldContacts contacts(events.database(), folderOf);
  std::vector<FileToGo> files;
  deleteRow(events, letterFiles, contacts, r, files, &shown, nullptr);
  removeFiles(files, contacts, r.deletedWhileOpen);
  return r;
}

namespace {

// Rows deleted between two commits while letter files wait for them; the
// letter files of a group go right after its commit. Without letter files
// the bulk scope's own groups commit.
constexpr int kDeleteGroupRows = 500;
// Contacts whose rows are all done held at most before a commit lets their
// holds go.
constexpr size_t kMaxHeldContacts = 1024;

}  // namespace

// Deletes every row the cursor's query passes, in committed groups. Kept rows are skipped by
// bookmark, letter files are removed after each commit, and progress goes through step with the
// number of rows tried.
DeleteResult DeleteAllEvents(dbe::Cursor& events, bool letterFiles, const LetterFolderOf& folderOf, const Step& step) {
  DeleteResult r;
  // Controls stay off for the whole call, the pre-scan included.
  mainutil::ControlsOff off(events);
  // Rows another program keeps for a long operation (a database being
  // deleted) are waited for once, not once a row.
  const dbe::RowWalk rowWalk;
  xfercont::HeldContacts contacts(events.database(), folderOf);
  // The letter files the walk may delete are written down before any row
  // goes: a crash leaves their names for the next start, which removes the
  // ones no event names any more. The walk's letter rows are counted per
  // contact too: a contact's hold goes at a commit only once all of its
  // rows are done, so that no move of it runs between two of them.
  WalkRecord walk;
  std::map<QString, int> letterRowsLeft;
  // Pre-scan: counts each contact's letter rows and names their files in the record before
  // anything is deleted. Holds are let go every 1024 contacts, and all of them at the end, because
  // the walk takes each hold again.
  if (letterFiles) {
    for (events.first(); !events.eof() && !events.isEmpty(); events.next()) {
      if (!isLetterRow(events)) continue;
      const QString recno = text(events, "Recno");
      ++letterRowsLeft[recno];
      FileToGo file;
      const QString summary = text(events, "Summary").trimmed();
      if (contacts.fileOf(recno, summary, file.path, file.folder, nullptr)) walk.add(file.path, summary);
      // The record only names the files: the walk below holds each contact
      // again and looks for its files where its database is then.
      if (contacts.size() >= kMaxHeldContacts) contacts.release();
    }
    contacts.release();
  }
  QString error;
  // Begun even without letter files, with an empty list. If begin fails, the error is returned and
  // no row has been deleted.
  if (!oprecord::begin(QString::fromStdString(events.database().physicalPath()), QString::fromLatin1(kDeleteRecordKind),
                       {{QStringLiteral("files"), walk.named}}, &walk.record, &error)) {
    r.error = error;
    return r;
  }
  walk.begun = true;
  std::vector<FileToGo> files;
  // Whether every letter row of a contact counted before the walk is done.
  auto allDone = [&](const QString& recno) {
    const auto it = letterRowsLeft.find(recno);
    return it == letterRowsLeft.end() || it->second <= 0;
  };
  size_t doneHeld = 0;
  // The deletions committed so far are written into the record before a
  // commit of the walk and as soon as one of the engine's own commits is
  // seen: the next start tells by it whether any event went.
  int recordedDeleted = 0;
  // Writes only when the count has grown, so repeated calls with the same figure cost nothing.
  auto noteDeleted = [&](int deleted) {
    if (deleted <= recordedDeleted) return;
    recordedDeleted = deleted;
    walk.record.state.insert(QStringLiteral("deleted"), deleted);
    oprecord::update(walk.record);
  };
  {
    // Deletions are committed in groups; the letter files of a group go as
    // soon as its rows are gone for good.
    dbe::BulkScope bulk = events.database().bulk(events.tableName());
    // Rows that stay are passed over; the cursor always stands on the first
    // row not yet tried (after a deletion it may settle on a row passed over).
    std::vector<dbe::Bookmark> kept;
    // Linear search of the kept bookmarks. After a deletion the cursor may settle back on a row
    // kept earlier, and this check steps past it.
    auto wasKept = [&] {
      const dbe::Bookmark here = events.bookmark();
      return std::find(kept.begin(), kept.end(), here) != kept.end();
    };
    int inGroup = 0;
    events.first();
    while (!events.eof() && !events.isEmpty()) {
      if (wasKept()) {
        if (!events.next()) break;
        continue;
      }
      const bool letter = letterFiles && isLetterRow(events);
      const QString recno = letter ? text(events, "Recno") : QString();
      const RowDeleted done = deleteRow(events, letterFiles, contacts, r, files, nullptr, &walk);
      if (letter) {
        auto it = letterRowsLeft.find(recno);
        // When the count reaches 0, the contact's last letter row has been tried, so its hold may
        // go at the next commit.
        if (it != letterRowsLeft.end() && --it->second == 0) ++doneHeld;
      }
      if (done == RowDeleted::Kept) {
        kept.push_back(events.bookmark());
        // With no row after a kept one, the last progress is reported and the walk ends.
        if (!events.next()) {
          if (step) step(r.deleted + r.skipped);
          break;
        }
      } else if (done == RowDeleted::Deleted &&
                 ((++inGroup >= kDeleteGroupRows && !files.empty()) ||
                  (letterFiles ? doneHeld : contacts.size()) >= kMaxHeldContacts)) {
        // Written to the record before the commit, so the record never shows fewer deletions than
        // were committed.
        noteDeleted(r.deleted);
        bulk.commit();
        testpoint::reach("historydelete.committed");
        removeFiles(files, contacts, r.deletedWhileOpen);
        // Only contacts whose rows are all done: a contact still to come
        // stays held until its last row and file are gone.
        if (letterFiles)
          contacts.release(allDone);
        else
          contacts.release();
        doneHeld = 0;
        inGroup = 0;
      }
      // Rows deleted minus rows still pending is what the engine has committed. Example: 730
      // deleted with 230 pending records 500.
      if (done == RowDeleted::Deleted) noteDeleted(r.deleted - bulk.pendingRows());
      testpoint::reach("historydelete.row");
      // Progress counts rows tried, deleted or skipped. false stops the walk and marks it aborted.
      if (step && !step(r.deleted + r.skipped)) {
        r.aborted = true;
        break;
      }
    }
    // The final figure is written before bulk.end() commits the rest.
    noteDeleted(r.deleted);
    bulk.end();
  }
  // The last group's files go only after bulk.end(), once their rows are committed.
  removeFiles(files, contacts, r.deletedWhileOpen);
  oprecord::finish(walk.record);
  return r;
}

// Run on a later start for an unfinished delete record. Files whose entry no event names any more
// are removed, and the result carries the message or messages for the user.
interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir) {
  const QJsonArray entries = record.state.value(QStringLiteral("files")).toArray();
  const int removedNow =
      common::RemoveLetterFilesWithoutEvent(dbe::Session::instance().databaseAt(dataDir.toStdString()), entries);
  // Most files went with their groups before the interruption: the count is
  // of every file of the walk that is gone now, whenever it went.
  int gone = 0;
  for (const QJsonValue& v : entries) {
    const QFileInfo file(v.toObject().value(QStringLiteral("path")).toString());
    // A dangling link still counts as present, so only a path that no longer exists at all counts
    // as gone.
    if (!file.filePath().isEmpty() && !file.exists() && !file.isSymLink()) ++gone;
  }
  // The walk writes down its deletions before it commits them: none
  // written down and no file gone, none was committed.
  if (record.state.value(QStringLiteral("deleted")).toInt() == 0 && gone == 0)
    return {true, QStringLiteral("Deleting events in the history window was interrupted before any event was "
                                 "deleted: nothing was deleted. Delete them again if you still want them gone.")};
  // Said by this start, or again by a later one should this one end before
  // its message was closed: the files it removed are then an earlier start's.
  const auto report = [&](const char* byWhom) {
    QString r = QStringLiteral("Deleting events in the history window was interrupted. The events deleted until "
                               "then stay deleted");
    // Example: gone 3, removedNow 1 gives "..., and so do their 3 letter file(s) (1 of them
    // removed by this start)."
    if (gone == 0)
      r += QLatin1Char('.');
    else if (removedNow == 0)
      r += QStringLiteral(", and so do their %1 letter file(s).").arg(gone);
    else
      r += QStringLiteral(", and so do their %1 letter file(s) (%2 of them removed by %3).")
               .arg(gone)
               .arg(removedNow)
               .arg(QLatin1String(byWhom));
    return r + QStringLiteral(" Delete the rest again if you still want them gone.");
  };
  // The second text is given only when this start removed files. It is worded for a later start
  // that repeats the report.
  return {true, report("this start"), removedNow > 0 ? report("an earlier start") : QString()};
}

}  // namespace history

// ---- the window ----------------------------------------------------------------------------


TfrmHistory::TfrmHistory(const HistoryHandovers& handovers, QWidget* parent) : QDialog(parent), h_(handovers) {
  setObjectName(QStringLiteral("frmHistory"));
  setWindowTitle(tr8(kCaption));
  // The contact key is cut to 30 characters, as it is everywhere else it is handed over.
  contactRecno = h_.contactRecno.left(30);
  buildWindow();
  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QStringLiteral("frmHistory");
  WinPlace1->Identifier = QStringLiteral("frmHistory");
  // Centres the window only when the settings file holds no placement for it.
  WinPlace1->centreWhenNotInSettingsFile();
  // Hides the Abort panel and leaves the notebook usable.
  showCount(false);
}

TfrmHistory::~TfrmHistory() {
  // Each page's data source lets go of its cursor before placement is saved.
  for (int p = 0; p < history::kPageCount; ++p) sources[p]->setCursor(nullptr);
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
}

// Builds five closed cursors, grids and menus; openPage opens a page's cursor the first time the
// page is shown.
void TfrmHistory::buildWindow() {
  resize(760, 420);
  notebook = new QTabWidget(this);
  notebook->setObjectName(QStringLiteral("notebook"));
  dbe::Database& db = dbe::Session::instance().database(globals::kAlias);
  PopupMenu1 = new QMenu(this);
  auto item = [this](const char* caption, void (TfrmHistory::*slot)()) {
    QAction* a = PopupMenu1->addAction(tr8(caption));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  miAdd = item("Add new event", &TfrmHistory::btAddClick);
  miDelete = item("Delete event", &TfrmHistory::btDeleteClick);
  miGotoContact = item("Goto contact", &TfrmHistory::btGotoContactClick);
  miModify = item("Goto event", &TfrmHistory::btModifyClick);
  miCount = item("Count events", &TfrmHistory::btCountClick);
  miMarkAll = item("Mark contacts", &TfrmHistory::btMarkAllClick);
  miPrint = item("Print events", &TfrmHistory::btPrintClick);
  miEdit = item("Edit existing letter", &TfrmHistory::btEditClick);
  static const char* const gridNames[] = {"gridAll", "gridCall", "gridLetters", "gridMeetings", "gridTodo"};
  for (int p = 0; p < history::kPageCount; ++p) {
    tables[p] = db.table(tables::kEvent);
    history::AddHistoryFields(*tables[p], p);
    sources[p] = new ui::data::DataSource(this);
    sources[p]->setCursor(tables[p].get());
    grids[p] = new ui::data::DbGrid(this);
    grids[p]->setObjectName(QLatin1String(gridNames[p]));
    grids[p]->setReadOnly(true);
    grids[p]->setDataSource(sources[p]);
    grids[p]->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu pops up at the click, mapped from the grid's viewport to the screen.
    connect(grids[p], &QWidget::customContextMenuRequested, this,
            [this, p](const QPoint& at) { PopupMenu1->popup(grids[p]->viewport()->mapToGlobal(at)); });
    connect(grids[p], &QAbstractItemView::doubleClicked, this, [this] { btModifyClick(); });
    // The filter catches Return, Enter, Delete, Insert and Escape in the grids; see eventFilter.
    grids[p]->installEventFilter(this);
    notebook->addTab(grids[p], tr8(kPageTitles[p]));
  }
  // The kinds' pictures dress the All page; without them the kinds show as words.
  auto* pictures = new ui::data::PictureDelegate(grids[history::pgAll]);
  try {
    pictures->pictures = common::EventKindPictures(db);
  } catch (const std::exception&) {
  }
  pictures_ = pictures;
  // Marks today's not-completed events in red bold in the When column. It depends on
  // RelativeDateText giving "Today".
  grids[history::pgAll]->setCellStyler([](dbe::Cursor& row, const QString& field, ui::data::CellStyle& style) {
    if (field == QLatin1String("sWhen") && text(row, "sWhen") == QLatin1String("Today") &&
        !row.fieldByName("Completed").asBoolean()) {
      style.foreground = Qt::red;
      style.bold = true;
    }
  });
  tblContact = db.table(tables::kContact);
  tblDatabase_ = db.table(tables::kDatabase);

  auto combo = [this](const char* name, std::initializer_list<const char*> items) {
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    for (const char* i : items) c->addItem(tr8(i));
    return c;
  };
  // choices() takes the items' indexes as the who, date and status values, so these lists must
  // stay in the order of history's constants.
  cbWho = combo("cbWho", {"This contact", "All contacts in all databases", "This database/filtered contacts"});
  cbDate = combo("cbDate", {"All", "Past", "Yesterday", "Today", "Tomorrow", "Future", "Date range"});
  cbStatus = combo("cbStatus", {"All", "Done", "Not done"});
  Panel2 = new QFrame(this);
  auto* bottom = new QHBoxLayout(Panel2);
  auto labelled = [this, bottom](const char* caption, QComboBox* c) {
    auto* l = new QLabel(tr8(caption), this);
    l->setBuddy(c);
    bottom->addWidget(l);
    bottom->addWidget(c);
  };
  labelled("&Who:", cbWho);
  labelled("&Date:", cbDate);
  labelled("&Status:", cbStatus);
  pnlBackFilter = new QFrame(Panel2);
  pnlBackFilter->setAutoFillBackground(true);
  auto* fl = new QHBoxLayout(pnlBackFilter);
  fl->setContentsMargins(2, 2, 2, 2);
  pnlFilter = new QLabel(pnlBackFilter);
  pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
  pnlFilter->setToolTip(tr8("Current filter (click to activate)"));
  pnlFilter->installEventFilter(this);
  fl->addWidget(pnlFilter);
  sbFilter = new QToolButton(Panel2);
  sbFilter->setObjectName(QStringLiteral("sbFilter"));
  sbFilter->setText(QStringLiteral("..."));
  bottom->addWidget(pnlBackFilter);
  bottom->addWidget(sbFilter);
  bottom->addStretch();
  btClose = new QPushButton(tr8("Close"), Panel2);
  btHelp = new QPushButton(tr8("&Help"), Panel2);
  // autoDefault off keeps these buttons from becoming the dialog's default button, so Return does
  // not press them.
  for (QPushButton* b : {btClose, btHelp}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  pnlCount = new QFrame(this);
  auto* cl = new QHBoxLayout(pnlCount);
  btAbort = new QPushButton(tr8("Abort"), pnlCount);
  btAbort->setObjectName(QStringLiteral("btAbort"));
  cl->addStretch();
  cl->addWidget(btAbort);
  cl->addStretch();

  StatBar = new QStatusBar(this);
  statPanel0 = new QLabel(tr8("Count:"), StatBar);
  statPanel0->setMinimumWidth(200);
  statPanel1 = new QLabel(tr8(kHint), StatBar);
  StatBar->addWidget(statPanel0);
  StatBar->addWidget(statPanel1, 1);
  StatBar->setSizeGripEnabled(false);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(notebook, 1);
  outer->addWidget(Panel2);
  outer->addWidget(pnlCount);
  outer->addWidget(StatBar);

  // activated fires only on a user's choice, not on FormShow's setCurrentIndex calls.
  connect(cbWho, &QComboBox::activated, this, [this] { cbWhoClick(); });
  connect(cbDate, &QComboBox::activated, this, [this] { cbDateClick(); });
  connect(cbStatus, &QComboBox::activated, this, [this] { cbStatusClick(); });
  connect(sbFilter, &QToolButton::clicked, this, &TfrmHistory::pnlFilterClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [this] {
    if (h_.showHelp) h_.showHelp(kHelpContext);
  });
  connect(btAbort, &QPushButton::clicked, this, &TfrmHistory::btAbortClick);
  connect(notebook, &QTabWidget::currentChanged, this, &TfrmHistory::notebookPageChange);
  // Keeps Edit existing letter in step with the Letters page's current row.
  connect(sources[history::pgLetters], &ui::data::DataSource::dataChanged, this, [this] { updateEditItem(); });
}

// The Abort panel replaces the bottom panel and the notebook is disabled while a walk runs.
// looping_ guides the key, close and done handlers.
void TfrmHistory::showCount(bool on) {
  pnlCount->setVisible(on);
  Panel2->setVisible(!on);
  notebook->setEnabled(!on);
  looping_ = on;
}

int TfrmHistory::currentPage() const { return notebook->currentIndex(); }
dbe::Cursor& TfrmHistory::pageToTable() { return *tables[currentPage()]; }

history::Choices TfrmHistory::choices() const {
  history::Choices c;
  c.who = cbWho->currentIndex();
  c.date = cbDate->currentIndex();
  c.status = cbStatus->currentIndex();
  c.dateFrom = dateFrom;
  c.dateTo = dateTo;
  return c;
}

void TfrmHistory::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show that is not spontaneous runs FormShow.
  if (!e->spontaneous() && !shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmHistory::FormShow() {
  const history::Choices& last = history::LastChoices();
  cbDate->setCurrentIndex(last.date);
  // Remembered so that cancelling a date range can restore the choice.
  dateChoice_ = last.date;
  cbStatus->setCurrentIndex(last.status);
  cbWho->setCurrentIndex(last.who);
  dateFrom = last.dateFrom;
  dateTo = last.dateTo;
  toggleFilterGlyph();
  try {
    if (!tblContact->isOpen()) tblContact->open();
    if (!tblDatabase_->isOpen()) tblDatabase_->open();
  } catch (const std::exception& ex) {
    ui::showException(ex);
  }
  // The page opens with the choices already applied.
  if (!openPage(history::pgAll)) return;
  showChoices();
  // Starts on the last row of the All page.
  tables[history::pgAll]->last();
  updateEditItem();
  try {
    WinPlace1->RestorePlacement();
  } catch (const std::exception&) {
  }
}

// An already open page returns true with opened false. Otherwise the page's query is applied, the
// cursor opened, and its columns laid out.
bool TfrmHistory::openPage(int page, bool* opened) {
  dbe::Cursor& t = *tables[page];
  if (opened) *opened = false;
  if (t.isOpen()) return true;
  ui::HourGlass wait;
  try {
    // Order, range and filters set on the closed cursor: opening seeks the
    // page's first row once, instead of the table's and then the page's.
    history::ApplyPageQuery(t, pageQuery(page));
    t.open();
    if (opened) *opened = true;
  } catch (const std::exception& ex) {
    if (page == history::pgAll)
      ui::showException(ex);
    else
      utility::ShowErrorBox(tr8(kOpenFailed[page]), this);
    return false;
  }
  // The stored layout; a blank one keeps the window's own.
  QString layout;
  if (h_.tblSettings && h_.tblSettings->isOpen()) layout = text(*h_.tblSettings, kLayoutFields[page]);
  arrangeColumns(t, page);
  // The stored layout goes on after arrangeColumns, so its order and widths override the lists
  // above.
  if (!layout.trimmed().isEmpty()) common::TextToGridLayout(layout, QString(), QString(), t);
  // Run after the stored layout, so a stored layout too narrow for the dates is widened too.
  widenDateAndTimeColumns(t, grids[page]->fontMetrics());
  grids[page]->useFieldColumns();
  grids[page]->cursorModel()->reloadColumns();
  if (page == history::pgAll) {
    const int bmp = grids[page]->columnPosition(QStringLiteral("Bmp"));
    // The picture delegate goes on only when Bmp is a visible column.
    if (bmp >= 0) grids[page]->setItemDelegateForColumn(bmp, pictures_);
  }
  return true;
}

// False when the contact table is closed, the Recno is unknown, the contact's DB differs from the
// current one (case ignored), or the main screen's filter rejects the contact.
bool TfrmHistory::inContactDB(const QString& recno) {
  if (!tblContact->isOpen()) return false;
  if (!tblContact->findKey({dbe::Value(recno.toStdString())})) return false;
  if (text(*tblContact, "DB").compare(h_.currentDB, Qt::CaseInsensitive) != 0) return false;
  return !h_.contactFilter || h_.contactFilter(dbe::RowView(*tblContact));
}

history::PageQuery TfrmHistory::pageQuery(int page) {
  history::PageQuery q;
  q.page = page;
  q.choices = choices();
  q.contactRecno = contactRecno;
  // Today is read on each call, so reapplying choices after midnight moves Past, Today and Future.
  q.today = common::Today();
  // The scope test finds contacts by their key: the primary order.
  if (!tblContact->indexName().empty()) tblContact->setIndexName("");
  // Captures the window. FormClose clears every record filter before the window goes.
  q.inScope = [this](const QString& recno) { return inContactDB(recno); };
  return q;
}

void TfrmHistory::turnFilterOnAll(int page) {
  // Closed pages are skipped; they get the choices when openPage opens them.
  if (!tables[page]->isOpen()) return;
  const history::PageQuery q = pageQuery(page);
  ui::HourGlass wait;
  try {
    history::ApplyPageQuery(*tables[page], q);
  } catch (const std::exception& ex) {
    ui::showException(ex);
  }
}

void TfrmHistory::refreshAllTables(int page) {
  if (!tables[page]->isOpen()) return;
  ui::HourGlass wait;
  try {
    tables[page]->refresh();
  } catch (const std::exception& ex) {
    ui::showException(ex);
  }
  grids[page]->refresh();
}

// Only the current page is requalified; another open page is requalified when notebookPageChange
// shows it again.
void TfrmHistory::applyChoices() {
  turnFilterOnAll(currentPage());
  refreshAllTables(currentPage());
  showChoices();
}

void TfrmHistory::showChoices() {
  const bool scope2 = cbWho->currentIndex() == history::whoDatabase;
  pnlBackFilter->setVisible(scope2);
  sbFilter->setVisible(scope2);
  // In the one-contact scope, Goto contact is hidden.
  thisContactOnly = cbWho->currentIndex() == history::whoContact;
  miGotoContact->setVisible(!thisContactOnly);
  changeFormCaption();
}

void TfrmHistory::changeFormCaption() {
  setWindowTitle(history::Caption(currentPage(), choices(), h_.contactWho, h_.currentDB, pnlFilter->text()));
}

void TfrmHistory::toggleFilterGlyph() {
  const QString name = h_.filterText ? h_.filterText() : QString();
  const bool active = !name.isEmpty() && name != tr8(kNoFilter);
  pnlFilter->setText(active ? name : tr8(kNoFilter));
  QPalette pal = pnlBackFilter->palette();
  // Yellow shows an active filter; otherwise the panel takes the window's button colour.
  pal.setColor(QPalette::Window, active ? QColor(Qt::yellow) : palette().color(QPalette::Button));
  pnlBackFilter->setPalette(pal);
}

void TfrmHistory::notebookPageChange(int page) {
  bool opened = false;
  // If the page cannot open, the notebook returns to the previous page with signals blocked, so
  // this handler is not run again.
  if (!openPage(page, &opened)) {
    notebook->blockSignals(true);
    notebook->setCurrentIndex(previousPage_);
    notebook->blockSignals(false);
    return;
  }
  previousPage_ = page;
  // A page opened just now already carries the choices; an open page gets the current ones and is
  // refreshed.
  if (!opened) {
    turnFilterOnAll(page);
    refreshAllTables(page);
  }
  updateEditItem();
  statPanel0->clear();
  statPanel1->clear();
  changeFormCaption();
}

void TfrmHistory::cbWhoClick() { applyChoices(); }

void TfrmHistory::cbDateClick() {
  // Choosing Date range asks for the dates; cancelling restores the earlier choice.
  if (cbDate->currentIndex() == history::dtRange && !datrange::ChooseRange(this, dateFrom, dateTo, h_.applyFonts)) {
    // Cancel leaves the window as it was: the choice shown, its dates and
    // the rows listed.
    cbDate->setCurrentIndex(dateChoice_);
    return;
  }
  dateChoice_ = cbDate->currentIndex();
  applyChoices();
}

void TfrmHistory::cbStatusClick() { applyChoices(); }

// Returns the selected row's kind, or an empty text when the page is closed or empty. Callers
// treat empty as nothing selected.
QString TfrmHistory::nothingSelected() {
  dbe::Cursor& t = pageToTable();
  if (!t.isOpen() || t.isEmpty()) return QString();
  return currentPage() == history::pgAll ? text(t, "Type") : history::PageKind(currentPage());
}

void TfrmHistory::btModifyClick() {
  if (nothingSelected().isEmpty()) {
    utility::ShowErrorBox(tr8(kNothingToEdit), this);
    return;
  }
  dbe::Cursor& t = pageToTable();
  const QString recno = text(t, "Recno").left(40), type = text(t, "Type").left(20);
  // NOTE rows open no editor.
  if (type == QLatin1String("NOTE")) return;
  assert(h_.openEvent);   // given by the window's maker
  h_.openEvent(this, dateOf(t, "EventDate"), timeOf(t, "EventTime"), recno.left(30), type);
  // Refreshed so the editor's changes show.
  refreshAllTables(currentPage());
}

void TfrmHistory::btGotoContactClick() {
  if (nothingSelected().isEmpty()) {
    utility::ShowErrorBox(tr8(kNoContactToGoto), this);
    return;
  }
  dbe::Cursor& t = pageToTable();
  const QString recno = text(t, "Recno").left(40), db = text(t, "DB").left(10);
  if (recno.trimmed().isEmpty() || db.trimmed().isEmpty() || !h_.gotoContact) return;
  // On success the window closes with accept; the main screen now shows the contact.
  if (h_.gotoContact(db, recno)) accept();
}

void TfrmHistory::btAddClick() {
  // The page is requalified only when an event was added.
  if (h_.addEvent && h_.addEvent(addCompleted)) {
    turnFilterOnAll(currentPage());
    refreshAllTables(currentPage());
  }
}

void TfrmHistory::btAbortClick() {
  abortRequested = true;
  // Sets both the window's flag and the application-wide one, so a walk stops whichever flag it
  // reads.
  ui::setAbortRequested(true);
}

history::Step TfrmHistory::loopStep(const char* label) {
  // label must outlive the callback; every caller passes a string literal.
  return [this, label](int64_t rows) {
    // The figure is drawn every 50 rows: painting each row would cost more
    // than the row itself.
    if (rows % 50 == 1) statPanel0->setText(QString::fromLatin1(label) + QString::number(rows));
    ui::processMessages();
    // Closing the window also stops the walk.
    return !abortRequested && !closed_;
  };
}

void TfrmHistory::btCountClick() {
  dbe::Cursor& t = pageToTable();
  if (!t.isOpen()) return;
  // Only the Calls page sums elapsed seconds.
  const bool calls = currentPage() == history::pgCalls;
  statPanel0->clear();
  abortRequested = false;
  showCount(true);
  try {
    auto walk = history::OpenWalkCursor(t.database(), pageQuery(currentPage()), false);
    // After an exception, lastCount keeps the previous count and the status line shows that.
    lastCount = history::CountEvents(*walk, calls, loopStep("Count : "));
  } catch (const std::exception& ex) {
    ui::showException(ex);
  }
  showCount(false);
  statPanel0->setText(QStringLiteral("Count : %1").arg(lastCount.count));
  if (calls)
    statPanel1->setText(QStringLiteral("Elapsed total: ") + utility::SecondsToClockText(lastCount.seconds));
}

void TfrmHistory::btMarkAllClick() {
  dbe::Cursor& t = pageToTable();
  if (!t.isOpen() || t.isEmpty()) {
    utility::ShowInfoBox(tr8(kNoEventsToMark), this);
    return;
  }
  bool clear = false;
  {
    TfrmQMarkAll ask(this);
    ask.setWindowTitle(tr8(kMarkCaption));
    if (ask.exec() != QDialog::Accepted) return;
    // ClearMarks equal to 1 asks for every mark to be cleared first.
    clear = ask.ClearMarks == 1;
  }
  abortRequested = false;
  showCount(true);
  history::MarkResult r;
  auto unmark = [this](int64_t row) {
    // Every 25 rows; ui::processMessages keeps Abort reachable.
    if (row % 25 == 0) statPanel0->setText(QStringLiteral("Unmarking : %1").arg(row));
    ui::processMessages();
    return !abortRequested && !closed_;
  };
  try {
    auto walk = history::OpenWalkCursor(t.database(), pageQuery(currentPage()), false);
    r = history::MarkContacts(*walk, *tblContact, clear, unmark, loopStep("Marking : "));
  } catch (const std::exception& ex) {
    showCount(false);
    ui::showException(ex);
    return;
  }
  showCount(false);
  // An abort while unmarking shows no message.
  if (r.aborted) return;
  statPanel0->clear();
  ui::messageBox(history::MarkedText(r), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
}

// Gives an empty text when the database is unknown or when reading it fails.
QString TfrmHistory::letterFolderOf(const QString& db) {
  try {
    if (!tblDatabase_->isOpen()) tblDatabase_->open();
    if (!tblDatabase_->findKey({dbe::Value(db.toStdString())})) return QString();
    return text(*tblDatabase_, "LetterPath");
  } catch (const std::exception&) {
    return QString();
  }
}

void TfrmHistory::btDeleteClick() {
  const QString kind = nothingSelected();
  if (kind.isEmpty()) {
    utility::ShowErrorBox(tr8(kNothingToDelete), this);
    return;
  }
  const int page = currentPage();
  dbe::Cursor& t = pageToTable();
  bool one = true, letters = false;
  {
    TfrmDeleteEvent dlg(this);
    if (h_.applyFonts) h_.applyFonts(&dlg);
    dlg.fromPage = page;
    dlg.animations = h_.animations;
    const QString date = dateOf(t, "EventDate").toString(utility::ShortDateFormat());
    const QString time = timeOf(t, "EventTime").toString(utility::LongTimeFormat());
    dlg.Label1->setText(QStringLiteral("%1 %2 %3 at %4")
                            .arg(text(t, "Type"),
                                 t.fieldByName("Completed").asBoolean() ? QStringLiteral("(done)")
                                                                        : QStringLiteral("(not done)"),
                                 date, time));
    dlg.Label2->setText(
        QStringLiteral("%1 %2 %3 %4").arg(text(t, "DB"), text(t, "First"), text(t, "Last"), text(t, "Company")));
    dlg.Label3->setText(windowTitle());
    if (dlg.exec() != QDialog::Accepted) return;
    one = dlg.rbDeleteOne->isChecked();
    // The dialog has closed: whether the box was offered is read against the dialog.
    letters = dlg.cbLetters->isVisibleTo(&dlg) && dlg.cbLetters->isChecked();
  }
  const history::LetterFolderOf folderOf = [this](const QString& db) { return letterFolderOf(db); };
  history::DeleteResult r;
  // One event deletes from the page's cursor. All events delete through a walk cursor, with the DB
  // lookup when letter files go too.
  if (one) {
    r = history::DeleteOneEvent(t, letters, folderOf);
  } else {
    abortRequested = false;
    showCount(true);
    try {
      auto walk = history::OpenWalkCursor(t.database(), pageQuery(page), letters);
      r = history::DeleteAllEvents(*walk, letters, folderOf, loopStep("Deleting : "));
      if (!r.error.isEmpty()) utility::ShowErrorBox(r.error, this);
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
    showCount(false);
    statPanel0->setText(QStringLiteral("Deleted %1").arg(r.deleted));
    // Rows another program held stay; the status line alone would not say so.
    if (r.held > 0 && !r.heldBy.isEmpty())
      utility::ShowErrorBox(r.deleted > 0 ? tr8(kRowsHeldBy).arg(r.deleted).arg(r.held).arg(r.heldBy)
                                          : tr8(kNoRowDeletedHeldBy).arg(r.held).arg(r.heldBy),
                            this);
    else if (r.held > 0)
      utility::ShowErrorBox(r.deleted > 0 ? tr8(kRowsHeld).arg(r.deleted).arg(r.held) : tr8(kNoRowDeleted).arg(r.held),
                            this);
    // Advice is given only after a walk that deleted kPackingAdviceRows rows or more.
    if (r.deleted >= history::kPackingAdviceRows)
      ui::messageBox(tr8(kPacking), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
  }
  // The held message for a single delete; the walk's messages are given above.
  if (one && r.held > 0) utility::ShowErrorBox(tr8(kRowHeld), this);
  if (r.changed > 0) utility::ShowErrorBox(tr8(kRowChanged), this);
  if (r.busy > 0) utility::ShowErrorBox(tr8(kContactBusy).arg(r.busy), this);
  if (!r.refusedFiles.isEmpty())
    utility::ShowErrorBox(tr8(kRefusedFiles).arg(r.refusedFiles.join(QLatin1Char('\n'))), this);
  if (const QString open = common::DeletedWhileOpenText(r.deletedWhileOpen); !open.isEmpty())
    utility::ShowWarningBox(open, this);
  // Reapplied so the deleted rows leave the grid.
  turnFilterOnAll(page);
  refreshAllTables(page);
}

void TfrmHistory::updateEditItem() {
  const bool letters = currentPage() == history::pgLetters;
  // Edit existing letter is shown only on the Letters page, and enabled only when the row's file
  // is found inside a letter folder.
  miEdit->setVisible(letters);
  if (!letters) return;
  dbe::Cursor& t = *tables[history::pgLetters];
  QString path;
  miEdit->setEnabled(t.isOpen() && !t.isEmpty() &&
                     history::LetterFileOfRow(t, [this](const QString& db) { return letterFolderOf(db); }, path));
}

void TfrmHistory::btEditClick() {
  dbe::Cursor& t = *tables[history::pgLetters];
  const QString summary = t.isOpen() && !t.isEmpty() ? text(t, "Summary").trimmed() : QString();
  if (summary.isEmpty()) {
    utility::ShowErrorBox(tr8(kNoLetter), this);
    return;
  }
  QString path;
  bool refused = false;
  if (!history::LetterFileOfRow(t, [this](const QString& db) { return letterFolderOf(db); }, path, &refused)) {
    // A file found only outside its folder gets kOutsideFolder; any other failure gets
    // kCouldNotLoad, with the Summary in both.
    utility::ShowErrorBox(tr8(refused ? kOutsideFolder : kCouldNotLoad).arg(summary), this);
    return;
  }
  assert(h_.editLetter);   // given by the window's maker
  h_.editLetter(this, path);
}

void TfrmHistory::btPrintClick() {
  HistoryPrintOptions options;
  {
    TfrmHistoryPrintSel sel(this);
    if (sel.exec() != QDialog::Accepted) return;
    options.printDetails = sel.cbDetails->isChecked();
    options.highlightNotDone = sel.cbBold->isChecked();
  }
  // The All page gives an empty kind.
  options.eventKind = history::PageKind(currentPage());
  options.reportTitle = windowTitle();
  RunHistoryPrint(pageToTable(), options, this);
}

void TfrmHistory::pnlFilterClick() {
  // Without a filter chooser, or when none is chosen, nothing changes; otherwise the scope is
  // applied again.
  if (!h_.pickFilter || !h_.pickFilter(this)) return;
  toggleFilterGlyph();
  cbWhoClick();
}

void TfrmHistory::keyPressEvent(QKeyEvent* e) {
  // During a walk Escape aborts. Delete and Insert then fall through to QDialog.
  if (e->key() == Qt::Key_Escape && looping_) {
    btAbortClick();
    return;
  }
  if (!looping_ && e->key() == Qt::Key_Delete) {
    btDeleteClick();
    return;
  }
  if (!looping_ && e->key() == Qt::Key_Insert) {
    btAddClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TfrmHistory::eventFilter(QObject* o, QEvent* e) {
  // A click on the filter label acts like the "..." button.
  if (o == pnlFilter && e->type() == QEvent::MouseButtonRelease) {
    pnlFilterClick();
    return true;
  }
  if (e->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(e);
    // Return or Enter in a grid opens the event.
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
      btModifyClick();
      return true;
    }
    // Forwarded so the grids obey the same rules as the window.
    if (ke->key() == Qt::Key_Delete || ke->key() == Qt::Key_Insert || ke->key() == Qt::Key_Escape) {
      keyPressEvent(ke);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfrmHistory::closeEvent(QCloseEvent* e) {
  // While a walk runs, the close is refused and the walk is asked to stop.
  if (looping_) {
    // The loop stops first; the window closes when it asks again.
    btAbortClick();
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TfrmHistory::done(int r) {
  // accept and reject land here too; during a walk they only abort.
  if (looping_) {
    btAbortClick();
    return;
  }
  // FormClose runs once even when done is called again.
  if (!closed_) FormClose();
  QDialog::done(r);
}

void TfrmHistory::FormClose() {
  closed_ = true;
  history::Choices& last = history::LastChoices();
  // Kept for the next opening in this run.
  last = choices();
  if (h_.tblSettings && h_.tblSettings->isOpen()) {
    try {
      dbe::Cursor& s = *h_.tblSettings;
      // edit() only from browse; a row already being edited is written as it is.
      if (s.state() == dbe::State::Browse) s.edit();
      for (int p = 0; p < history::kPageCount; ++p) {
        if (!tables[p]->isOpen()) continue;   // a page not visited keeps its layout
        QString t1, t2, t3;
        common::GridLayoutToText(*tables[p], t1, t2, t3);
        s.fieldByName(kLayoutFields[p]).setAsString(t1.toStdString());
      }
      s.post();
    } catch (const std::exception& ex) {
      // A failed save is cancelled, leaving the settings row in browse.
      if (h_.tblSettings->state() != dbe::State::Browse) h_.tblSettings->cancel();
      utility::ShowErrorBox(tr8(kLayoutNotSaved).arg(QString::fromUtf8(ex.what())), this);
    }
  }
  for (auto& t : tables) {
    try {
      // The record filters capture the window, so they are cleared before it goes.
      t->setFiltered(false);
      t->setRecordFilter(nullptr);
      t->close();
    } catch (const std::exception&) {
    }
  }
}

// ---- entry routine -------------------------------------------------------------------------


void ShowHistory(ContactScreen& main) {
  // Does nothing without an open contact table and a current contact.
  if (!main.tblContact || !main.tblContact->isOpen() || main.isNullContact()) return;
  dbe::Cursor& contact = *main.tblContact;
  HistoryHandovers h;
  h.tblSettings = main.tblSettings.get();
  h.currentDB = globals::CurrentDB;
  h.contactRecno = text(contact, "Recno").left(30);
  h.contactWho = common::JoinNameParts(text(contact, "FirstName"), text(contact, "LastName"), text(contact, "Company")) +
                 QStringLiteral(" of database ") + text(contact, "DB");
  // A filter counts only when one exists, is active, and the screen has a row test.
  auto filterActive = [&main] { return main.currentFilter && main.currentFilter->active && main.filterRowTest; };
  // With no active filter every contact passes.
  h.contactFilter = [&main, filterActive](const dbe::RowView& row) { return !filterActive() || main.filterRowTest(row); };
  h.filterText = [&main] { return main.filterCaption(); };
  // Always reports success, so the window reapplies its choices after the chooser.
  h.pickFilter = [&main](QWidget*) {
    main.SpeedButton11Click();
    return true;
  };
  h.addEvent = [&main](bool completed) { return AddEventForContact(main.screenWindow(), main.addEventHandovers(), completed); };
  h.openEvent = [&main](QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                        const QString& type) { main.openEventEditor(owner, date, time, recno, type); };
  // Switches to the contact's database when it differs (case ignored), and switches back when the
  // contact is not found there.
  h.gotoContact = [&main](const QString& db, const QString& recno) {
    const QString previous = globals::CurrentDB;
    const bool switched = db.compare(previous, Qt::CaseInsensitive) != 0;
    if (switched) main.enterOtherDatabase(db);
    if (main.gotoRecno(recno, true)) return true;
    if (switched) main.enterOtherDatabase(previous);
    return false;
  };
  h.showHelp = ui::HelpService::showContext;
  h.editLetter = [](QWidget*, const QString& path) { LaunchWordProcessor(path, 6, 0, false); };
  h.applyFonts = [&main](QWidget* w) { ApplyScreenFonts(w, main.screenFonts, FormShowHint(main.screenWindow())); };
  h.animations = AnimationsEnabled();
  {
    // Scoped so the window is destroyed before the main screen moves back to its contact.
    TfrmHistory w(h, main.screenWindow());
    h.applyFonts(&w);
    w.addCompleted = true;
    w.exec();
  }
  // Back on the contact the main window holds now, in its own database.
  const QString recno = text(contact, "Recno");
  // The contact cursor's current Recno, read after the window closes, is sought again.
  if (!recno.isEmpty()) main.gotoRecno(recno, false);
  try {
    // Refreshed so the main screen's events reflect additions and deletions made in the window.
    if (main.tblEvent2 && main.tblEvent2->isOpen()) main.tblEvent2->refresh();
  } catch (const std::exception& ex) {
    ui::showException(ex);
  }
  main.summaryTotals();
}
