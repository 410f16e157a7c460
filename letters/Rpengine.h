#pragma once
// The report engine: lays out the records of a report definition on a report
// canvas, in line slots of the report font, with a page header and column
// headings on every page and a totals block at the end of a contact report.
//
// One engine object holds the state of one run (current line, lines per
// page, the pending blank line, rule and page of the next contact group, the
// last contact and event printed, the identity block). Horizontal positions
// of a definition are tenths of an inch from the left margin; the engine
// draws them in inches, shifted right by the left margin.
#include "letters/Rpform.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbe {
class Cursor;
class Field;
enum class FieldType;
}  // namespace dbe

namespace ui::print {
class ReportCanvas;
class ReportMemo;
}  // namespace ui::print

namespace rpform {

// One entry of the page header.
struct headerstruct {
  QString text;
  int line = 0;        // offset from the current line
  int alignment = 0;   // 0 left, 1 centred, 2 right
};

// 79 dots: the leaders of a suffix that starts with ".".
QString alldots();
// Without trailing blanks and tabs.
QString rtrim(const QString& text);
// A number as a report prints it: currency (2 decimals) unless the type is a
// float, which prints in the general format with 10 significant digits.
QString CurrencyOrFloatToStr(dbe::FieldType type, double value);
// The value of the named field of the data set's row as report text; empty
// for a name that is no field (or a data set that is missing).
QString getstring_fromname(const dbe::Cursor* data, const QString& fieldName);
// The value as text by the field's type (empty for memos and other blobs).
QString FieldText(const dbe::Field& field);

class ReportEngine {
 public:
  ReportEngine(ui::print::ReportCanvas& canvas, reportstruct& definition);
  ~ReportEngine();
  ReportEngine(const ReportEngine&) = delete;
  ReportEngine& operator=(const ReportEngine&) = delete;

  // ---- set-up, before the first page ----
  // Header texts, the left margin (tenths of an inch), the filter lines for
  // the header memo; clears the last record and the accumulators.
  void initheader(const QString& title, const QString& subtitle, int leftMarginTenths, const QStringList& memoLines,
                  const QDateTime& runAt);
  // The report font and the run's tables (the settings and logical-database
  // rows give the captions); the contact table's range is cancelled.
  void reportinit(const QString& fontName, int fontSize, dbe::Cursor* eventTable, dbe::Cursor* contactTable,
                  dbe::Cursor* settingsTable, dbe::Cursor* databaseTable);
  // Starts page 1 (the page header runs on every page).
  void begin();
  void newPage();
  // Ends the last page.
  void finish();
  void clearPending();

  // ---- drawing primitives (offsets are line offsets from the current line;
  // start and end inches from the left margin) ----
  void printfield(int offset, const QString& text, bool print, double start, double end);
  void printnumber(int offset, const QString& text, bool print, double end);
  void printZfield(int offset, const layoutstruct& field, bool print, const QString& text);
  void printZnumber(int offset, const layoutstruct& field, bool print, const QString& text);
  void printhline(int offset, bool print, double end, double start);
  void drawline(int offset, bool print);
  // The page header and the column headings.
  void Reportheader();

  // ---- records and totals ----
  // Measures the record, then prints it.
  void printRecord(dbe::Cursor* contact, dbe::Cursor* event, const QStringList& identity);
  int printOrPreviewRecord(dbe::Cursor* contact, dbe::Cursor* event, bool print, int measured,
                           const QStringList& identity);
  void printThisField(const QString& value, const QString& lineText, bool print, layoutstruct& field, int offset);
  // Rebuilds identityBlock from the contact table's current row.
  void createcustomid(bool showName, bool showCompany, bool showPhone, bool showAddress);
  // The fields of a contact (table 0) or event (table 1) row that printing a
  // record and the identity block read with the run's options: the
  // definition's fields (those of the entries of the other table too, when an
  // entry names no table), those its pseudo fields are made of, the grouping
  // and identity fields. Names as the definition gives them.
  std::vector<std::string> fieldsRead(int table) const;
  void printtotal(dbe::Cursor* contact);

  // Run by the engine whenever the user interface should get a turn.
  std::function<void()> idle;

  // Options of the run.
  bool groupByContact = true;
  bool namePrimary = true;
  bool showName = true, showCompany = true, showPhone = false, showAddress = false;
  bool allDatabases = false;

  // State of the run.
  int reportLine = 1;
  int linesPerPage = 0;
  int nextRecordLine = 0;
  int nextGroupLine = 0;
  bool pendingBlankLine = false, pendingRule = false, pendingPage = false;
  QString lastRecno;
  double lastEventDate = 0, lastEventTime = 0;
  QString lastEventKind;
  QStringList identityBlock;
  double leftMargin = 0.5;
  QString reportFontName = QStringLiteral("Arial");
  int reportFontSize = 10;
  std::array<headerstruct, 6> header;   // entries 1 to 5
  QStringList headerMemoLines;

  reportstruct& definition() { return def_; }
  // The page being printed (0 before the first).
  int pageNumber() const;

 private:
  dbe::Field* fieldOf(int entry, dbe::Cursor* data);
  // The pseudo field an entry names (0: none), found once per name.
  int pseudoOfEntry(int entry);
  void handIdle() {
    if (idle) idle();
  }
  void printMemoField(layoutstruct& f, dbe::Field* field, bool print, int& i, int& k);
  void printTotalBlock(int block, dbe::Cursor* contact);

  ui::print::ReportCanvas& canvas_;
  reportstruct& def_;
  dbe::Cursor *eventTable_ = nullptr, *contactTable_ = nullptr, *settingsTable_ = nullptr, *databaseTable_ = nullptr;
  std::unique_ptr<ui::print::ReportMemo> memo_;
  // Each entry's field, found once per data set, and its pseudo field.
  struct Resolved {
    dbe::Cursor* data = nullptr;
    dbe::Field* field = nullptr;
    bool looked = false;
    QString pseudoName;
    int pseudo = -1;
  };
  std::array<Resolved, kMaxFields + 1> resolved_;
};

// ---- the walks of a run ----
// Asked before each contact or event with the number of records so far;
// false stops the walk (the pages so far stay).
using KeepGoing = std::function<bool(int)>;
// Whether the contact cursor's current row passes the contact filter.
using ContactPasses = std::function<bool(dbe::Cursor&)>;

// A contact report: every contact of `contacts` in its order (the caller sets
// its index and range), each passing contact with its events of the
// definition's kind that pass the event filter (or alone, for a definition
// without event fields), then the totals. The event cursor's index is
// "iRecno" for the walk and restored after it. False when stopped.
bool contactReport(ReportEngine& engine, dbe::Cursor& contacts, dbe::Cursor& events, const ContactPasses& passes,
                   const KeepGoing& keepGoing);
// A calendar report: every event of the definition's kind in date and time
// order that passes the event filter, with its contact (found by key in `contacts`, whose index
// the caller makes the primary one) when that passes the contact filter.
// No totals. False when stopped.
bool calendarReport(ReportEngine& engine, dbe::Cursor& contacts, dbe::Cursor& events, const ContactPasses& passes,
                    const KeepGoing& keepGoing);

}  // namespace rpform
