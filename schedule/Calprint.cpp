// The calendar screen's day printout: the shown day's open events, one block
// of lines per event in a three-column table.
#include "schedule/Calscr.h"

#include "core/Utility.h"
#include "platform/ui/print/ReportCanvas.h"
#include "schedule/Calfuncs.h"

#include <QImage>
#include <QLocale>

namespace calscr {

namespace {

namespace print = ui::print;

// %1 is the weekday's name in the names locale and %2 is the short date.
const char* const kTitle = "Daily Calendar for %1 %2";
// %1 is the page number; %2 and %3 are the date and time of printing.
const char* const kFooter = "Page %1  %2 at %3";

// Vertical positions in the canvas's units. The header starts at 0.5 and the table heading at 1.0.
// Body lines stop at 10.0, and the footer text sits a quarter line above 10.5.
constexpr qreal kHeaderTop = 0.5, kBodyTop = 1.0, kBodyBottom = 10.0, kFooterBottom = 10.5;
constexpr qreal kTableLeft = 0.5;
// Widths of the Time, What and Who columns, 7.5 together. From the left edge of 0.5 the table
// therefore ends at 8.0.
constexpr qreal kWidths[] = {1.25, 1.0, 5.25};
constexpr int kBlockLines = 7;   // the longest block with its closing rule

// Columns are laid side by side, each starting where the previous one ends. Heading columns are
// boxed and centred; body columns draw side lines only and inset their text by 0.02.
QList<print::ReportColumn> tableColumns(bool heading) {
  QList<print::ReportColumn> cols;
  qreal left = kTableLeft;
  for (qreal w : kWidths) {
    print::ReportColumn c;
    c.left = left;
    c.width = w;
    if (heading) {
      c.boxed = true;
      c.align = Qt::AlignHCenter;
    } else {
      c.sides = true;
      c.inset = 0.02;
    }
    cols << c;
    left += w;
  }
  return cols;
}

QString timeText(const QTime& t) { return t.toString(utility::LongTimeFormat()); }

}  // namespace

void PrintDayReport(print::ReportCanvas& canvas, const QList<DayReportRow>& rows, const DayReportOptions& o) {
  const QFont titleFont = print::reportFont(QStringLiteral("Arial"), 16);
  const QFont kindsFont = print::reportFont(QStringLiteral("Arial"), 10);
  const QFont body = print::reportFont(QStringLiteral("Times New Roman"), 10);
  const QFont heading = print::reportFont(QStringLiteral("Times New Roman"), 10, print::Bold);
  const QFont footFont = print::reportFont(QStringLiteral("Arial"), 8);
  // 0.5 + 1.25 + 1.0 + 5.25 = 8.0: the right end of the rule drawn under each block.
  const qreal tableRight = kTableLeft + kWidths[0] + kWidths[1] + kWidths[2];

  QString kinds = QStringLiteral("Events printed: ");
  const std::pair<int, const char*> parts[] = {
      {kCall, "Calls"}, {kMeeting, "Meetings"}, {kLetter, "Letters"}, {kTodo, "To-dos"}};
  // Each kind adds " Calls " when it is shown and " No calls " when it is not, in the order calls,
  // meetings, letters, to-dos, so the line also states what the check boxes left out.
  for (const auto& [kind, word] : parts) {
    const QString w = QLatin1String(word);
    kinds += o.shown[kind] ? QLatin1Char(' ') + w + QLatin1Char(' ') : QStringLiteral(" No ") + w.toLower() + QLatin1Char(' ');
  }
  const QString title = QString::fromLatin1(kTitle).arg(utility::NamesLocale().toString(o.day, QStringLiteral("dddd")),
                                                        o.day.toString(utility::ShortDateFormat()));

  canvas.setMargins(kTableLeft, kHeaderTop, kTableLeft, kTableLeft);
  canvas.setBodyBottom(kBodyBottom);
  // The header and footer lambdas capture this call's fonts, title and options by reference. They
  // are therefore valid only until PrintDayReport returns.
  canvas.onHeader = [&] {
    canvas.setY(kHeaderTop);
    canvas.setFont(titleFont);
    canvas.printCenter(title, canvas.pageWidth() / 2);
    canvas.newLine();
    canvas.setFont(kindsFont);
    canvas.printCentered(kinds);
    canvas.setY(kBodyTop);
    canvas.setFont(heading);
    // The header leaves the heading columns set, which is why each block sets the body columns
    // again before printing.
    canvas.setColumns(tableColumns(true));
    canvas.printRow({QStringLiteral("Time"), QStringLiteral("What"), QStringLiteral("Who")});
  };
  canvas.onFooter = [&] {
    canvas.setFont(footFont);
    const QString text = QString::fromLatin1(kFooter).arg(
        QString::number(canvas.pageNumber()), o.printedAt.date().toString(utility::ShortDateFormat()),
        timeText(o.printedAt.time()));
    // The midpoint between the left and right margins, so the footer is centred on the printable
    // width.
    const qreal middle = (canvas.marginLeft() + canvas.pageWidth() - canvas.marginRight()) / 2;
    canvas.printAt(text, middle, kFooterBottom - canvas.lineHeight() / 4, Qt::AlignHCenter);
  };

  canvas.setFont(body);
  canvas.newPage();   // the first page, with its header, even for a day without events
  const QList<print::ReportColumn> columns = tableColumns(false);
  const qreal whatLeft = columns[1].left;
  for (const DayReportRow& r : rows) {
    const int kind = KindOf(r.type);
    // A type outside the four kinds (KindOf gives -1), or a kind whose box is unticked, prints
    // nothing and takes no space.
    if (kind < 0 || !o.shown[kind]) continue;
    // A whole block moves to a new page when fewer than kBlockLines lines are left, so no event's
    // lines are split across pages.
    if (canvas.linesLeft() < kBlockLines) canvas.newPage();
    canvas.setFont(body);
    canvas.setColumns(columns);
    // The glyph is 0.8 of a line high and sits at the What column's left. The type's text starts
    // just right of it, on the same line as the first row.
    const qreal glyph = canvas.lineHeight() * 0.8;
    canvas.printImage(Glyph(GlyphName(kind)).toImage(), whatLeft + 0.04, glyph, true);
    canvas.printLeft(r.type, whatLeft + 0.08 + glyph);
    canvas.printRow({timeText(r.time), QString(),
                     QStringLiteral("Name: %1 %2").arg(r.firstName, r.lastName)});
    // The second row shows the end time: start plus duration, capped at 23:59 by AddMinutesCapped.
    // For example, 16:30 with 120 minutes gives 18:30, while 23:00 with 90 minutes gives 23:59.
    canvas.printRow({timeText(calfuncs::AddMinutesCapped(static_cast<std::int16_t>(r.duration), r.time)), QString(),
                     QStringLiteral("Company: ") + r.company});
    canvas.printRow({utility::MinutesToText(r.duration), QString(),
                     QStringLiteral("Addr: ") + r.addr + QStringLiteral("  ") + r.city + QLatin1Char(' ') + r.state +
                         QLatin1Char(' ') + r.zip});
    // The Where row is left out when empty, so a block can be one line shorter than kBlockLines.
    if (!r.where.isEmpty()) canvas.printRow({QString(), QString(), QStringLiteral("Where: ") + r.where});
    canvas.printRow({QString(), QString(),
                     QStringLiteral("Phone1: ") + r.phone + QStringLiteral("  ") + QStringLiteral("Phone2: ") +
                         r.phone2 + QStringLiteral("  ") + QStringLiteral("Fax1: ") + r.fax});
    canvas.printRow({QString(), QString(), QStringLiteral("Database: ") + r.db});
    canvas.rule(kTableLeft, tableRight);
    // The line feed after the rule; the next block decides whether it fits.
    canvas.setY(canvas.y() + canvas.lineHeight());
  }
  canvas.finish();
}

}  // namespace calscr
