/*
 * Lays a report definition out on a ReportCanvas: a page header, one block of lines per record,
 * then total blocks. A run calls initheader, reportinit and begin first; begin hooks Reportheader
 * up as the canvas's header callback and opens the first page. After that the caller passes each
 * record to printRecord, optionally with the identity lines that createcustomid builds into
 * identityBlock, and ends with printtotal and finish. The engine's shared state is reportLine (the
 * page row the current block starts on), nextRecordLine and nextGroupLine (where later blocks
 * start), the pending blank, rule and page flags, and the per-entry sums kept in the definition's
 * layout entries. Each entry's field lookup is cached in resolved_.
 */
#include "letters/Rpengine.h"

#include "core/Alias.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/print/ReportCanvas.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace rpform {

// 79 dots. They are appended after a suffix that starts with "." and then cut off by the field's
// clip box, so they fill the space to the field's end.
QString alldots() { return QString(79, QLatin1Char('.')); }

namespace {

// Texts of the engine.
constexpr const char* kPageNumber = "Page Number";
// kPageNumber and kMemo, above, also serve as markers in the header slots. Reportheader replaces
// them with the page number text and with the memo lines.
constexpr const char* kPageNumberText = "Page Number ";
constexpr const char* kMemo = "Memo";
constexpr const char* kPhone1 = "Phone 1 : ";
constexpr const char* kPhone2 = "Phone 2 : ";
constexpr const char* kFaxPhone = "FaxPhone : ";
constexpr const char* kTotals = "Totals";
constexpr const char* kAverages = "Averages";
constexpr const char* kLargest = "Largest Value";
constexpr const char* kSmallest = "Smallest Value";
constexpr const char* kMinimum = " Minimum";
constexpr const char* kCounted = "Records Counted";
constexpr const char* kIndent = "   ";

// Starting values for the extremes. gather's seen flag replaces them with the first real value,
// and printTotalBlock prints 0 for an entry that never saw one.
constexpr double kStartLargest = -999999999;
constexpr double kStartSmallest = 999999999;

// The engine's texts are plain ASCII, so a Latin-1 conversion is enough.
QString L(const char* text) { return QString::fromLatin1(text); }

// The texts of the dates formatted last are kept, one per slot of the day's
// number: a report prints the same few thousand dates over and over, in date
// order or contact by contact.
QString dateText(int day) {
  struct Kept {
    int day = 0;
    QString text;
  };
  // The cache is per thread and is emptied whenever the short date format changes, so a text made
  // with the old format is never returned.
  static thread_local QString keptFormat;
  static thread_local std::array<Kept, 4096> kept;
  const QString format = utility::ShortDateFormat();
  if (format != keptFormat) {
    kept.fill(Kept{});
    keptFormat = format;
  }
  // The slot is the day number modulo 4096. For example, day 5000 uses slot 904, and a later
  // request for day 904 overwrites it. A slot is reformatted whenever the kept day differs. The
  // null-text check covers the empty default slot, whose day field is 0.
  Kept& slot = kept[unsigned(day) % kept.size()];
  if (slot.day != day || slot.text.isNull()) slot = {day, utility::dateOfDay(day).toString(format)};
  return slot.text;
}
QString timeText(int ms) { return QTime::fromMSecsSinceStartOfDay(ms).toString(utility::LongTimeFormat()); }

// A field a pseudo field reads: a data set without it ends the run.
const dbe::Field& need(const dbe::Cursor* data, const char* name) {
  // A null cursor raises the same FieldNotFound exception as a missing field, so pseudo fields of
  // an absent table also end the run.
  if (!data) throw dbe::FieldNotFound(std::string("Field '") + name + "' not found.", std::string());
  return data->fieldByName(name);
}

QString text(const dbe::Cursor* data, const char* name) { return QString::fromStdString(need(data, name).asString()); }

// Prefix, value and suffix, with the dot leaders a suffix starting with "." asks for.
QString decorated(const layoutstruct& f, const QString& value) {
  // Example: prefix "$", value "12" and suffix "." give "$12." followed by 79 dots. The leader is
  // clipped later at the field's end.
  QString t = f.prefix + value + f.suffix;
  if (f.suffix.startsWith(QLatin1Char('.'))) t += alldots();
  return t;
}

bool isNumberType(dbe::FieldType t) {
  return t == dbe::FieldType::Short || t == dbe::FieldType::Integer || t == dbe::FieldType::Number ||
         t == dbe::FieldType::Money;
}

// The pseudo field names.
enum class Pseudo {
  None, Blank, BlankC, NotUsed, Line, LineC, PageC, SalutFirstLast, FirstLast, ElapsedTime, CityStateZip,
  EventDateTime, CustomId, Status
};

// Only an exact match on the upper-cased name counts, so "Blank" matches but "BLANK " does not.
// Any other name is treated as a real field (None).
Pseudo pseudoOf(const QString& upperName) {
  static const std::pair<const char*, Pseudo> names[] = {
      {"BLANK", Pseudo::Blank},         {"BLANKC", Pseudo::BlankC},
      {"NOT USED", Pseudo::NotUsed},    {"LINE", Pseudo::Line},
      {"LINEC", Pseudo::LineC},         {"PAGEC", Pseudo::PageC},
      {"SALUTFIRSTLAST", Pseudo::SalutFirstLast}, {"FIRSTLAST", Pseudo::FirstLast},
      {"ELAPSEDTIME", Pseudo::ElapsedTime},       {"CITYSTATEZIP", Pseudo::CityStateZip},
      {"EVENTDATETIME", Pseudo::EventDateTime},   {"CUSTOMID", Pseudo::CustomId},
      {"STATUS", Pseudo::Status}};
  for (const auto& [name, kind] : names)
    if (upperName == QLatin1String(name)) return kind;
  return Pseudo::None;
}

// Adds a value to an entry's accumulators.
void gather(layoutstruct& f, double v) {
  // Only nonzero values raise count, so an average taken as sum over count ignores zeros. For
  // example, the values 0, 4 and 8 give sum 12 and count 2, so the average is 6. The seen flag
  // lets the first value set both extremes whatever the sentinels are.
  f.sum += v;
  if (!f.seen || v > f.largest) f.largest = v;
  if (!f.seen || v < f.smallest) f.smallest = v;
  f.seen = true;
  if (v != 0) ++f.count;
}

}  // namespace


QString rtrim(const QString& text) {
  // Only trailing spaces and tabs are removed. Leading blanks stay, because header alignment
  // measures the text as it will print.
  qsizetype n = text.size();
  while (n > 0 && (text[n - 1] == QLatin1Char(' ') || text[n - 1] == QLatin1Char('\t'))) --n;
  return text.left(n);
}

// A Number prints with up to 10 significant digits and no group separators. Every other type goes
// through the locale's currency formatting with two decimals.
QString CurrencyOrFloatToStr(dbe::FieldType type, double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  if (type == dbe::FieldType::Number) {
    QString out = locale.toString(value, 'g', 10);
    return out;
  }
  return QLocale().toCurrencyString(value, QString(), 2);
}

// A null number prints as 0. A null or zero date prints as "-", and printOrPreviewRecord does not
// count that dash. A null time and any unlisted type, Memo included, give empty text.
QString FieldText(const dbe::Field& field) {
  switch (field.type()) {
    case dbe::FieldType::Alpha: return QString::fromStdString(field.asString());
    case dbe::FieldType::Short:
    case dbe::FieldType::Integer: return QString::number(field.isNull() ? 0 : field.asInteger());
    case dbe::FieldType::Logical: return field.asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case dbe::FieldType::Number:
    case dbe::FieldType::Money: return CurrencyOrFloatToStr(field.type(), field.isNull() ? 0 : field.asFloat());
    case dbe::FieldType::Date: {
      const int day = field.isNull() ? 0 : field.asDate().day;
      return day > 0 ? dateText(day) : QStringLiteral("-");
    }
    case dbe::FieldType::Time: return field.isNull() ? QString() : timeText(field.asTime().ms);
    default: return QString();
  }
}

namespace {

// Whether FieldText gives no text, found without making the text where the
// type tells (numbers and truth values always print; a text field is empty
// when its value is).
bool fieldTextIsEmpty(const dbe::Field& field) {
  switch (field.type()) {
    case dbe::FieldType::Alpha: return field.asString().empty();
    case dbe::FieldType::Short:
    case dbe::FieldType::Integer:
    case dbe::FieldType::Logical:
    case dbe::FieldType::Number:
    case dbe::FieldType::Money: return false;
    // Dates and times still need their text built. A date is never empty, because an unset date
    // yields "-".
    default: return FieldText(field).isEmpty();
  }
}

}  // namespace

QString getstring_fromname(const dbe::Cursor* data, const QString& fieldName) {
  // A null cursor or an unknown field name gives empty text rather than an error.
  const dbe::Field* f = data ? data->findField(fieldName.toStdString()) : nullptr;
  return f ? FieldText(*f) : QString();
}

// ---- engine ------------------------------------------------------------------------------

ReportEngine::ReportEngine(ui::print::ReportCanvas& canvas, reportstruct& definition)
    : canvas_(canvas), def_(definition), memo_(std::make_unique<ui::print::ReportMemo>()) {}

ReportEngine::~ReportEngine() = default;

void ReportEngine::initheader(const QString& title, const QString& subtitle, int leftMarginTenths,
                              const QStringList& memoLines, const QDateTime& runAt) {
  // The margin arrives in tenths, so 5 becomes 0.5 in the canvas's units. Header slots 1 to 5 hold
  // text, alignment (0 left, 1 centred, 2 right) and header line. The date and time are fixed
  // once, at runAt.
  leftMargin = leftMarginTenths * 0.1;
  header[1] = {title, 1, 0};
  header[2] = {subtitle, 1, 1};
  header[3] = {runAt.date().toString(utility::ShortDateFormat()) + QLatin1Char(' ') +
                   runAt.time().toString(utility::LongTimeFormat()),
               1, 2};
  header[4] = {L(kPageNumber), 2, 2};
  header[5] = {L(kMemo), 2, 0};
  headerMemoLines = memoLines;
  // The grouping memory is cleared so that the first record never counts as the same contact or
  // event as one from an earlier run.
  lastRecno.clear();
  lastEventDate = lastEventTime = 0;
  lastEventKind.clear();
  reportLine = 1;
  // Every entry's accumulators are reset here, not only the used ones. A definition reused for a
  // second run therefore starts its totals from zero.
  for (int n = 1; n <= kMaxFields; ++n) {
    layoutstruct& f = def_.fields[n];
    f.sum = 0;
    f.largest = kStartLargest;
    f.smallest = kStartSmallest;
    f.count = 0;
    f.seen = false;
  }
}

void ReportEngine::reportinit(const QString& fontName, int fontSize, dbe::Cursor* eventTable,
                              dbe::Cursor* contactTable, dbe::Cursor* settingsTable, dbe::Cursor* databaseTable) {
  // The font name is kept to at most 40 characters.
  reportFontName = fontName.left(40);
  reportFontSize = fontSize;
  eventTable_ = eventTable;
  contactTable_ = contactTable;
  settingsTable_ = settingsTable;
  databaseTable_ = databaseTable;
  // Any range on an open contact table is removed before the run reads it.
  if (contactTable_ && contactTable_->isOpen()) contactTable_->cancelRange();
  // The cached field lookups refer to the previous cursors, so they are dropped.
  resolved_ = {};
}

void ReportEngine::clearPending() { pendingBlankLine = pendingRule = pendingPage = false; }

void ReportEngine::begin() {
  canvas_.setFont(ui::print::reportFont(reportFontName, reportFontSize));
  canvas_.setMargins(leftMargin, 0.5, 0.5, 0.5);
  // The callback is set before the first newPage so that the opening page gets its header like the
  // later ones.
  canvas_.onHeader = [this] { Reportheader(); };
  canvas_.newPage();
}

void ReportEngine::newPage() { canvas_.newPage(); }

int ReportEngine::pageNumber() const { return canvas_.pageNumber(); }

void ReportEngine::finish() { canvas_.finish(); }

// ---- primitives ----

void ReportEngine::printfield(int offset, const QString& text, bool print, double start, double end) {
  if (!print) return;
  // Rows are canvas slots counted from the block's top. Row offset 0 is slot reportLine + 1. The
  // clip box starts 0.05 left of the text and ends at the field's end, so overlong text does not
  // run into the next column.
  canvas_.printClipped(text, start + leftMargin, canvas_.slotBaseline(offset + reportLine + 1),
                       start + leftMargin - 0.05, end + leftMargin);
}

void ReportEngine::printnumber(int offset, const QString& text, bool print, double end) {
  if (!print) return;
  // Numbers are right-aligned on the field's end, so a column of values lines up on its last
  // digit.
  canvas_.printAt(text, end + leftMargin, canvas_.slotBaseline(offset + reportLine + 1), Qt::AlignRight);
}

void ReportEngine::printZfield(int offset, const layoutstruct& field, bool print, const QString& text) {
  printfield(offset, text, print, field.start * 0.1, field.end * 0.1);
}

void ReportEngine::printZnumber(int offset, const layoutstruct& field, bool print, const QString& text) {
  printnumber(offset, text, print, field.end * 0.1);
}

void ReportEngine::printhline(int offset, bool print, double end, double start) {
  if (!print) return;
  // The rule sits a quarter line below the row's baseline, between that row and the next.
  const double y = canvas_.slotBaseline(offset + reportLine + 1) + canvas_.lineHeight() / 4;
  canvas_.ruleAt(start + leftMargin, end + leftMargin, y);
}

// A full-width rule from 0.1 to (width + 0.1) tenths. A width of 80 runs from 0.1 to 8.1.
void ReportEngine::drawline(int offset, bool print) { printhline(offset, print, (def_.width + 0.1) * 0.1, 0.1); }

// ---- page header ----

void ReportEngine::Reportheader() {
  canvas_.setFont(ui::print::reportFont(reportFontName, reportFontSize));
  handIdle();
  // The page size is read again on every header, so a page with a different height still gets the
  // right number of record rows.
  linesPerPage = canvas_.slotsPerPage();
  reportLine = 1;
  int largest = 0;
  bool memoDrawn = false;
  for (int e = 1; e <= 5; ++e) {
    const headerstruct& h = header[e];
    if (h.text.isEmpty()) continue;
    QStringList texts;
    const bool memo = h.text == QLatin1String(kMemo);
    if (memo)
      texts = headerMemoLines;
    else if (h.text == QLatin1String(kPageNumber))
      texts << L(kPageNumberText) + QString::number(canvas_.pageNumber());
    else
      texts << h.text;
    for (const QString& raw : texts) {
      const QString t = rtrim(raw);
      const double w = canvas_.textWidth(t);
      double start = 0.1, end = 4.0;
      if (h.alignment == 1) {
        // Integer division: a width of 80 tenths puts the middle at 4. A title 2.0 wide with a 0.5
        // margin then spans 3.15 to 5.35, which includes half the margin and 0.1 of slack on each
        // side.
        const int middle = def_.width / 20;
        start = middle - w / 2 + leftMargin / 2 - 0.1;
        end = middle + w / 2 + leftMargin / 2 + 0.1;
      } else if (h.alignment == 2) {
        // Right alignment ends at the definition's width. For example, with width 80 and a text
        // 1.5 wide, the text spans 6.45 to 8.0.
        start = def_.width * 0.1 - w - 0.05;
        end = def_.width * 0.1;
      }
      printfield(h.line, t, true, start, end);
      if (memo) {
        // Each memo line takes a row of its own. The other header texts share rows through their
        // line numbers.
        ++reportLine;
        memoDrawn = true;
      }
    }
    // Without filter lines the memo still keeps its line, so the headings
    // start below the page number.
    if (memo && !memoDrawn) ++reportLine;
    largest = std::max(largest, h.line);
  }
  // The header takes as many rows as its highest line number, on top of any rows the memo lines
  // added.
  reportLine += largest - 1;

  int headingHeight = 0;
  for (int n = 1; n <= kMaxFields; ++n) {
    const layoutstruct& f = def_.fields[n];
    if (f.fieldName.isEmpty()) continue;
    const QString upper = f.fieldName.toUpper();
    // headingHeight is the highest line any entry uses, BLANK entries included, so the record's
    // rows are all reserved in the headings area.
    headingHeight = std::max(headingHeight, f.line);
    if (upper == QLatin1String("BLANK")) continue;
    if (upper == QLatin1String("LINE")) {
      printhline(f.line, true, f.end * 0.1, f.start * 0.1);
      continue;
    }
    QString heading = f.heading;
    dbe::Cursor* table = f.table != 0 ? eventTable_ : contactTable_;
    const dbe::Field* field = table ? table->findField(f.fieldName.toStdString()) : nullptr;
    // A heading written as "<fieldname>" is replaced by the field's caption from the alias tables.
    // Entries whose field cannot be found keep the literal text.
    if (field && heading == QLatin1String("<fieldname>"))
      heading = alias::FieldCaption(QString::fromStdString(field->name()), databaseTable_, settingsTable_);
    // Only Number and Money headings are right-aligned here. They then sit over values that
    // printnumber also right-aligns at the same end.
    if (field && (field->type() == dbe::FieldType::Number || field->type() == dbe::FieldType::Money))
      printZnumber(f.line, f, true, heading);
    else
      printZfield(f.line, f, true, heading);
  }
  reportLine += headingHeight;
  printhline(0, true, def_.width * 0.1, 0.1);
  ++reportLine;
  // The first record starts on the row just below the rule under the headings.
  nextRecordLine = reportLine;
  handIdle();
}

// ---- records ----

dbe::Field* ReportEngine::fieldOf(int entry, dbe::Cursor* data) {
  Resolved& r = resolved_[entry];
  // The lookup is cached per entry and per cursor, and a failed lookup is cached too. It is redone
  // only when the entry is read through a different cursor.
  if (!r.looked || r.data != data) {
    r.data = data;
    r.looked = true;
    r.field = data ? data->findField(def_.fields[entry].fieldName.toStdString()) : nullptr;
  }
  return r.field;
}

int ReportEngine::pseudoOfEntry(int entry) {
  Resolved& r = resolved_[entry];
  const QString& name = def_.fields[entry].fieldName;
  // The kind is stored as an int, and a negative value means it has not been looked up yet. A
  // changed field name in the entry forces a new lookup.
  if (r.pseudo < 0 || r.pseudoName != name) {
    r.pseudoName = name;
    r.pseudo = int(pseudoOf(name.toUpper()));
  }
  return r.pseudo;
}

void ReportEngine::printRecord(dbe::Cursor* contact, dbe::Cursor* event, const QStringList& identity) {
  // The first pass prints nothing and returns the record's height in rows. The second pass uses
  // that height to move a whole record to a new page when it will not fit, and to place the next
  // record.
  const int measured = printOrPreviewRecord(contact, event, false, 0, identity);
  printOrPreviewRecord(contact, event, true, measured, identity);
}

void ReportEngine::printThisField(const QString& value, const QString& lineText, bool print, layoutstruct& field,
                                  int offset) {
  printZfield(offset, field, print, decorated(field, value));
  // The entry is counted only when printing, when the Count option is set, and when the line so
  // far holds text. An empty value at the start of a row is therefore not counted.
  if (print && !lineText.isEmpty() && field.Count) ++field.count;
}

void ReportEngine::printMemoField(layoutstruct& f, dbe::Field* field, bool print, int& i, int& k) {
  const double start = f.start * 0.1 + leftMargin;
  const double end = f.end * 0.1 + leftMargin;
  // The memo text is wrapped between the field's start and end. A missing field loads an empty
  // memo, which returns before anything is counted or printed.
  memo_->load(canvas_, field ? QString::fromStdString(field->asString()) : QString(), start, end);
  int slot = i + reportLine + 1;
  int n = memo_->lineCount();
  if (n < 1) return;
  if (!print) {
    // When measuring, k becomes the row after the memo's last line, so the record's height covers
    // the whole memo.
    k = n + i;
    return;
  }
  if (f.Count) ++f.count;
  int left = canvas_.slotsLeft(slot);
  // While the rows left on the page are fewer than the memo lines still to print, the engine
  // prints what fits, starts a new page and continues from the first record row there. Rows
  // already used in the record are reset with i = 0.
  while (left < memo_->remaining()) {
    const int printed = left > 0 ? memo_->print(canvas_, left, slot) : 0;
    newPage();
    i = 0;
    slot = reportLine + 1;
    n = n - printed + 1;
    left = canvas_.slotsLeft(slot);
    if (left <= 0) break;   // a page without room: the rest from its top
  }
  memo_->print(canvas_, 0, slot);
  // k again marks the row after the memo, as the record's end passes need.
  k = n + i;
}

int ReportEngine::printOrPreviewRecord(dbe::Cursor* contact, dbe::Cursor* event, bool print, int measured,
                                       const QStringList& identity) {
  bool sameContact = false, sameEvent = false;
  // i is the current row of the record, starting at -1 and raised each time an entry's line number
  // grows. j is the row after the identity block, k is the row after a memo, and m is the highest
  // line number seen so far.
  int i = -1, j = 0, k = 0, m = 0;
  QString lineText = QStringLiteral(" ");

  const QString recno = contact && print ? text(contact, "Recno") : QString();
  if (print) {
    // When grouping by contact, a record with the same Recno as the one before continues at
    // nextGroupLine instead of opening a new block. Only its event fields print.
    if (groupByContact && recno == lastRecno) {
      sameContact = true;
      if (nextGroupLine > 0) reportLine = nextGroupLine;
    } else {
      // A new contact starts at nextRecordLine. Any pending blank row, rule or page break from
      // BLANKC, LINEC or PAGEC entries is applied first and then cleared.
      reportLine = nextRecordLine;
      if (pendingBlankLine) ++reportLine;
      if (pendingRule) drawline(-1, true);
      if (pendingPage) newPage();
      clearPending();
      nextRecordLine = reportLine + measured;
    }
    lastRecno = recno;
  }

  if (sameContact && groupByContact && event) {
    const dbe::Field& date = event->fieldByName("EventDate");
    const dbe::Field& time = event->fieldByName("EventTime");
    const double d = date.isNull() ? 0 : date.asDate().day;
    const double t = time.isNull() ? 0 : time.asTime().ms;
    const QString kind = text(event, "Type");
    // The event counts as a repeat only for the same contact, and only when its date, time and
    // Type all match the last one. Its event fields are then skipped as well.
    if (d == lastEventDate && t == lastEventTime && kind == lastEventKind) sameEvent = true;
  }
  if (print && event) {
    const dbe::Field& date = event->fieldByName("EventDate");
    const dbe::Field& time = event->fieldByName("EventTime");
    lastEventDate = date.isNull() ? 0 : date.asDate().day;
    lastEventTime = time.isNull() ? 0 : time.asTime().ms;
    lastEventKind = text(event, "Type").left(10);
  }

  // A record taller than a whole page is not moved, because it would not fit on the next page
  // either.
  if (print && reportLine + measured > linesPerPage && measured < linesPerPage) {
    newPage();
    nextRecordLine = reportLine + measured;
  }

  const bool skipContact = sameContact && groupByContact;
  const bool skipEvent = sameEvent && groupByContact;
  dbe::Cursor* data = nullptr;
  const int used = def_.usedFields();
  for (int n = 1; n <= used; ++n) {
    layoutstruct& f = def_.fields[n];
    if (f.line > m) {
      ++i;
      lineText.clear();
      m = f.line;
    }
    if (f.fieldName.isEmpty()) {
      handIdle();
      continue;
    }
    // An entry whose table is neither 0 nor 1 reads the same cursor as the entry before it.
    if (f.table == 0)
      data = contact;
    else if (f.table == 1)
      data = event;

    const Pseudo kind = Pseudo(pseudoOfEntry(n));
    switch (kind) {
      case Pseudo::Blank:
        lineText += QLatin1Char(' ');
        ++i, ++j, ++k;
        break;
      case Pseudo::BlankC: pendingBlankLine = true; break;
      case Pseudo::NotUsed: break;
      case Pseudo::LineC:
        if (print) pendingRule = true;
        break;
      case Pseudo::PageC:
        if (print) pendingPage = true;
        break;
      case Pseudo::Line: {
        int t = i;
        // The rule goes under the lowest row used so far, which is the current row, the identity
        // block's end or the memo's end. For example, with i = 2 and identity ending at j = 4, the
        // rule goes at row 3. An empty current line moves it up one row.
        if (t < j) t = j - 1;
        if (k > 0 && t < k) t = k - 1;
        printhline(lineText.isEmpty() ? t - 1 : t, print, f.end * 0.1, f.start * 0.1);
        break;
      }
      case Pseudo::SalutFirstLast:
      case Pseudo::FirstLast:
      case Pseudo::CityStateZip: {
        if (skipContact) break;
        QString value;
        if (kind == Pseudo::SalutFirstLast)
          value = text(data, "Salut") + QLatin1Char(' ') + text(data, "FirstName") + QLatin1Char(' ') +
                  text(data, "LastName");
        else if (kind == Pseudo::FirstLast)
          value = text(data, "FirstName") + QLatin1Char(' ') + text(data, "LastName");
        else {
          const QString city = text(data, "City");
          // The comma is added only after a non-empty city, and trailing blanks left by an empty
          // state or zip are cut. City "Oslo" with no state and zip gives "Oslo,".
          value = rtrim(city + (city.isEmpty() ? QString() : QStringLiteral(", ")) + text(data, "State") +
                        QLatin1Char(' ') + text(data, "Zip"));
        }
        lineText += value;
        printThisField(value, lineText, print, f, i);
        break;
      }
      case Pseudo::ElapsedTime:
      case Pseudo::EventDateTime:
      case Pseudo::Status: {
        if (skipEvent) break;
        QString value;
        if (kind == Pseudo::ElapsedTime) {
          const dbe::Field& e = need(data, "ElapsedTime");
          const int64_t seconds = e.isNull() ? 0 : e.asInteger();
          value = utility::SecondsToClockText(seconds);
          // The seconds are gathered (and counted) here, not as a printed text.
          lineText += value;
          printZfield(i, f, print, decorated(f, value));
          // The seconds go into the sums, so totals and averages print as clock text built from
          // seconds.
          if (print) gather(f, double(seconds));
          break;
        } else if (kind == Pseudo::EventDateTime) {
          const dbe::Field& d = need(data, "EventDate");
          const dbe::Field& t = need(data, "EventTime");
          value = (d.isNull() ? QString() : dateText(d.asDate().day)) + QLatin1Char(' ') +
                  (t.isNull() ? QString() : timeText(t.asTime().ms));
          // An event with neither a date nor a time gives empty text.
          value = rtrim(value.trimmed());
        } else {
          const QString status = text(data, "Status");
          // Only the first character of Status is given to the call result text.
          value = status.isEmpty() ? QString() : common::CallResultText(status.at(0));
        }
        lineText += value;
        printThisField(value, lineText, print, f, i);
        break;
      }
      case Pseudo::CustomId: {
        if (skipContact) break;
        if (print && f.Count) ++f.count;
        // Identity lines print on consecutive rows starting at the current one. The suffix and dot
        // leader go only on the first line. lineText is reset so that the lines count as text
        // without their content.
        for (int line = 0; line < identity.size(); ++line) {
          QString t = identity[line];
          if (line == 0) {
            t += f.suffix;
            if (f.suffix.startsWith(QLatin1Char('.'))) t += alldots();
          }
          printZfield(i + line, f, print, t);
          lineText = QStringLiteral(" ");
        }
        // j records where the block ends, so the record's height and any later LINE entry include
        // it.
        j = i + int(identity.size());
        break;
      }
      case Pseudo::None: {
        if ((f.table == 0 && skipContact) || (f.table == 1 && skipEvent)) break;
        dbe::Field* field = fieldOf(n, data);
        const dbe::FieldType type = field ? field->type() : dbe::FieldType::Alpha;
        if (type == dbe::FieldType::Memo) {
          printMemoField(f, field, print, i, k);
          break;
        }
        if (!print) {
          // Measuring: all that counts is whether the line holds text.
          if (field && !fieldTextIsEmpty(*field)) lineText += QLatin1Char(' ');
          break;
        }
        const QString value = field ? FieldText(*field) : QString();
        if (isNumberType(type)) {
          printZnumber(i, f, print, f.prefix + value + f.suffix);
          // Numbers are summed even when their text is 0. A null field adds 0, which gather
          // neither counts nor lets pass the extremes once others are seen.
          if (print) gather(f, field->isNull() ? 0 : field->asFloat());
          lineText += value;
        } else if (print) {
          const QString t = decorated(f, value);
          printZfield(i, f, true, t);
          // The "-" that marks an unset date is not counted.
          if (f.Count && !t.isEmpty() && t != QLatin1String("-")) ++f.count;
          lineText += t;
        } else {
          lineText += value;
        }
        break;
      }
    }
    handIdle();
  }

  // A last row holding text counts toward the height. Otherwise i stays on the last row that was
  // started.
  if (!lineText.isEmpty()) ++i;
  i = std::max(i, k);
  // nextGroupLine is taken before the identity block's end is included. Grouped events of the same
  // contact therefore continue beside that block rather than below it.
  if (print) nextGroupLine = reportLine + i;
  i = std::max(i, j);
  if (print) {
    // nextRecordLine covers the identity block too, and it never moves back above an earlier
    // measured height.
    nextRecordLine = std::max(nextRecordLine, reportLine + i);
    nextGroupLine = std::max(nextGroupLine, reportLine);
  }
  return i;
}

std::vector<std::string> ReportEngine::fieldsRead(int table) const {
  std::vector<std::string> out;
  auto add = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) out.emplace_back(n);
  };
  if (table == 0) {
    // These names are always read: the contact fields that grouping and the identity block use, or
    // the event fields that event grouping compares. The flags add the rest.
    add({"Recno", "Company", "LastName", "FirstName"});
    if (allDatabases) add({"DB"});
    if (showAddress) add({"Addr1", "Addr2", "City", "State", "Zip"});
    if (showPhone) add({"Phone1", "Phone2", "Fax1"});
  } else {
    add({"EventDate", "EventTime", "Type"});
  }
  const int used = def_.usedFields();
  for (int n = 1; n <= used; ++n) {
    const layoutstruct& f = def_.fields[n];
    // An entry of neither table reads the row of the entry before it.
    if (f.fieldName.isEmpty() || ((f.table == 0 || f.table == 1) && f.table != table)) continue;
    switch (pseudoOf(f.fieldName.toUpper())) {
      case Pseudo::None: out.push_back(f.fieldName.toStdString()); break;
      case Pseudo::SalutFirstLast: add({"Salut", "FirstName", "LastName"}); break;
      case Pseudo::FirstLast: add({"FirstName", "LastName"}); break;
      case Pseudo::CityStateZip: add({"City", "State", "Zip"}); break;
      case Pseudo::ElapsedTime: add({"ElapsedTime"}); break;
      case Pseudo::EventDateTime: add({"EventDate", "EventTime"}); break;
      case Pseudo::Status: add({"Status"}); break;
      default: break;
    }
  }
  return out;
}

// ---- identity block ----

void ReportEngine::createcustomid(bool showNameLine, bool showCompanyLine, bool showPhoneLines,
                                  bool showAddressLines) {
  identityBlock.clear();
  dbe::Cursor* c = contactTable_;
  if (!c) return;
  const QString company = text(c, "Company");
  const QString last = text(c, "LastName").left(80);
  const QString first = text(c, "FirstName").left(80);
  // The name is "Last, First" when both parts exist, otherwise whichever part is present. Both
  // parts are cut to 80 characters.
  const QString name = !last.isEmpty() && !first.isEmpty() ? last + QStringLiteral(", ") + first
                                                            : (!last.isEmpty() ? last : first);
  bool skipName = false, skipCompany = false;
  auto add = [&](QString line) {
    if (line.isEmpty()) return;
    // Empty lines are dropped, and every line after the first is indented by three spaces.
    if (!identityBlock.isEmpty()) line.prepend(L(kIndent));
    identityBlock << line;
  };
  auto addNameLine = [&] {
    if (!showNameLine || skipName) return;
    QString line = name;
    // A contact without a name shows its company on the name line and then skips the company line.
    // An empty company line likewise shows the name and skips the name line. The order comes from
    // namePrimary.
    if (line.isEmpty()) {
      line = company;
      skipCompany = true;
    }
    if (allDatabases) line += QStringLiteral(" (") + text(c, "DB") + QLatin1Char(')');
    add(line);
  };
  auto addCompanyLine = [&] {
    if (!showCompanyLine || skipCompany) return;
    QString line = company;
    if (line.isEmpty()) {
      line = name;
      skipName = true;
    }
    add(line);
  };
  if (namePrimary) {
    addNameLine();
    addCompanyLine();
  } else {
    addCompanyLine();
    addNameLine();
  }
  if (showAddressLines) {
    add(text(c, "Addr1"));
    add(text(c, "Addr2"));
    const QString city = text(c, "City");
    const QString state = text(c, "State");
    // A blank city or state prints the city alone, without the zip.
    if (!utility::IsBlankText(city) && !utility::IsBlankText(state))
      add(city + QStringLiteral(", ") + state + QLatin1Char(' ') + text(c, "Zip"));
    else
      add(city);
  }
  if (showPhoneLines) {
    const std::pair<const char*, const char*> phones[] = {{kPhone1, "Phone1"}, {kPhone2, "Phone2"}, {kFaxPhone, "Fax1"}};
    for (const auto& [label, field] : phones) {
      const QString number = text(c, field);
      if (!number.isEmpty()) add(L(label) + number);
    }
  }
}

// ---- totals ----

void ReportEngine::printTotalBlock(int block, dbe::Cursor* contact) {
  // The blocks are, in order, totals, averages, largest, smallest and the count, each selected by
  // its own option on the entry.
  static const char* const labels[] = {kTotals, kAverages, kLargest, kSmallest, kCounted};
  const int used = def_.usedFields();
  auto qualifies = [&](const layoutstruct& f) {
    if (f.fieldName.isEmpty()) return false;
    switch (block) {
      case 0: return f.Totals;
      case 1: return f.Averages;
      case 2: return f.Largest;
      case 3: return f.Smallest;
      default: return f.Count;
    }
  };
  int highest = 0;
  bool any = false;
  for (int n = 1; n <= used; ++n)
    if (qualifies(def_.fields[n])) {
      any = true;
      highest = std::max(highest, def_.fields[n].line);
    }
  if (!any) return;
  // A block that would run past the page's last line goes to the next page.
  if (reportLine + highest + 2 > linesPerPage) newPage();

  bool labelDrawn = false;
  for (int n = 1; n <= used; ++n) {
    const layoutstruct& f = def_.fields[n];
    if (!qualifies(f)) continue;
    if (!labelDrawn) {
      // The block's label prints once, on the line of the first entry that qualifies.
      printfield(f.line, L(labels[block]), true, 0.1, 2.0);
      labelDrawn = true;
    }
    const dbe::Field* field = contact ? contact->findField(f.fieldName.toStdString()) : nullptr;
    // The format follows the field's type in the given contact cursor. A field not found there, an
    // event field for instance, is formatted as a Number.
    const dbe::FieldType type = field ? field->type() : dbe::FieldType::Number;
    const bool elapsed = f.fieldName.toUpper() == QLatin1String("ELAPSEDTIME");
    const double largest = f.seen ? f.largest : 0;
    const double smallest = f.seen ? f.smallest : 0;
    QString value;
    switch (block) {
      case 0:
        value = elapsed ? utility::SecondsToClockText(int64_t(std::trunc(f.sum))) : CurrencyOrFloatToStr(type, f.sum);
        break;
      // count holds nonzero values only. The average is 0 when none were seen.
      case 1: value = CurrencyOrFloatToStr(type, f.count == 0 ? 0 : f.sum / f.count); break;
      case 2: value = CurrencyOrFloatToStr(type, largest); break;
      case 3:
        value = CurrencyOrFloatToStr(type, smallest);
        // The word " Minimum" is appended only when the first entry of the definition qualifies.
        if (n == 1) value += L(kMinimum);
        break;
      default: {
        const QString caption =
            alias::FieldCaption(field ? QString::fromStdString(field->name()) : f.fieldName, databaseTable_, settingsTable_);
        value = QString::number(f.count) + QLatin1Char(' ') + caption;
      }
    }
    if (block < 4)
      printZnumber(f.line + 1, f, true, value);
    else
      printZfield(f.line + 1, f, true, value);
  }
  if (labelDrawn) {
    drawline(highest + 1, true);
    if (highest > 0) reportLine += highest + 1;
  }
}

void ReportEngine::printtotal(dbe::Cursor* contact) {
  // Totals start one row above the lower of the current row and the next record's start.
  reportLine = std::max(reportLine, nextRecordLine) - 1;
  const int used = def_.usedFields();
  if (groupByContact)
    for (int n = 1; n <= used; ++n)
      if (def_.fields[n].fieldName.toUpper() == QLatin1String("PAGEC")) newPage();
  // Fewer than five rows left moves the totals to a new page before the rule that opens them.
  if (linesPerPage < 5 + reportLine) newPage();
  drawline(0, true);
  for (int block = 0; block < 5; ++block) printTotalBlock(block, contact);
  reportLine += 2;
}

}  // namespace rpform
