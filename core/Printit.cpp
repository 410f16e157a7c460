/*
 * Turns a table grid or a list of memo lines into plain text lines and sends them to a
 * TextPrinter. For a grid, each row (the header row first when it shows) is built by GridRowText
 * from the grid's column widths in pixels. WidestLine then picks the longest trimmed line, so the
 * printer can size the page before any row is written. Both print paths write the HeadingLines
 * heading first. Both catch PrintError and report it through ShowPrintError, and close() is
 * reached only when no error was thrown.
 */
#include "core/Printit.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPrinter.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTableWidget>

namespace printit {

namespace {

const char* const kPrintError = "Error printing report ... quitting";
const char* const kPrinted = "Printed : ";
// Column widths in pixels become characters by integer division: a 100-pixel column holds 16
// characters, and a 5-pixel one holds 0.
constexpr int kPixelsPerChar = 6;

QString cellText(const QTableWidget& grid, int row, int col) {
  // A cell with no item reads as empty text, so the row still keeps its column.
  const QTableWidgetItem* item = grid.item(row, col);
  return item ? item->text() : QString();
}

// The title, the time stamp and two empty lines, the first two after `indent`.
void writeHeading(ui::print::TextPrinter& printer, const QString& indent, const QString& title) {
  const QStringList lines = HeadingLines(title);
  // Only the title and the time stamp get the indent; the two empty lines stay empty. A memo
  // passes three blanks as the indent and a grid passes none.
  for (qsizetype i = 0; i < lines.size(); ++i) printer.writeLine(i < 2 ? indent + lines[i] : lines[i]);
}

}  // namespace

QStringList HeadingLines(const QString& title) {
  const QDateTime now = common::Now();
  return {title,
          QString::fromUtf8(kPrinted) + now.date().toString(utility::ShortDateFormat()) + QStringLiteral("  ") +
              now.time().toString(utility::LongTimeFormat()),
          QString(), QString()};
}

QString GridRowText(const QStringList& cells, const QList<int>& columnWidths) {
  QString line;
  for (int c = 0; c < columnWidths.size(); ++c) {
    // A column of 60 pixels gives 10 characters, so "Hello world" prints as "Hello worl" followed
    // by the separating blank. A zero or negative width leaves only that blank.
    const int width = std::max(0, columnWidths[c] / kPixelsPerChar);
    // Missing cells print as blanks, and cells beyond the last column width are dropped.
    const QString text = c < cells.size() ? cells[c] : QString();
    line += text.left(width).leftJustified(width, QLatin1Char(' ')) + QLatin1Char(' ');
  }
  return line;
}

void PrintGridAsText(const QTableWidget& grid, const QString& title, const QString& fontName, int fontSize,
                     const ui::print::PrintChoice& choice, QWidget* parent) {
  QList<int> widths;
  for (int c = 0; c < grid.columnCount(); ++c) widths.append(grid.columnWidth(c));
  auto row = [&](int r) {
    QStringList cells;
    for (int c = 0; c < grid.columnCount(); ++c) cells.append(cellText(grid, r, c));
    return cells;
  };
  QStringList lines;
  if (grid.horizontalHeader() && !grid.horizontalHeader()->isHidden()) {
    QStringList header;
    for (int c = 0; c < grid.columnCount(); ++c) {
      const QTableWidgetItem* item = grid.horizontalHeaderItem(c);
      // A column with no header item is labelled by its number counted from 1.
      header.append(item ? item->text() : QString::number(c + 1));
    }
    lines.append(GridRowText(header, widths));
  }
  for (int r = 0; r < grid.rowCount(); ++r) lines.append(GridRowText(row(r), widths));
  try {
    // Every row has the same width; a row wider than the page turns it or
    // shrinks the font rather than losing its end.
    ui::print::TextPrinter printer(choice, ui::print::printerFont(fontName, fontSize), WidestLine(lines));
    writeHeading(printer, QString(), title);
    {
      ui::HourGlass wait;
      for (const QString& line : lines) printer.writeLine(line);
    }
    printer.close();
  } catch (const ui::print::PrintError& e) {
    ShowPrintError(parent, QString::fromUtf8(e.what()));
  }
}

QString WidestLine(const QStringList& lines) {
  // A row's padding after its last cell prints nothing and takes no room.
  QString widest;
  for (const QString& line : lines) {
    const QString printed = utility::TrimRightText(line);
    // The comparison is strictly greater, so among lines of equal length the first one is kept.
    if (printed.size() > widest.size()) widest = printed;
  }
  return widest;
}

void PrintMemoAsText(const QStringList& lines, const QString& title, const ui::print::PrintChoice& choice,
                     QWidget* parent) {
  const QString indent(3, QLatin1Char(' '));
  try {
    // No widest line is given here, so memo lines go to the printer as they are, each after the
    // indent.
    ui::print::TextPrinter printer(choice, ui::print::printerFont(QStringLiteral("Courier"), 10));
    writeHeading(printer, indent, title);
    {
      ui::HourGlass wait;
      for (const QString& line : lines) printer.writeLine(indent + line);
    }
    printer.close();
  } catch (const ui::print::PrintError& e) {
    ShowPrintError(parent, QString::fromUtf8(e.what()));
  }
}

void ShowPrintError(QWidget* parent, const QString& reason) {
  const QString text = QString::fromUtf8(kPrintError);
  // With an empty reason the box shows the fixed message alone.
  utility::ShowErrorBox(reason.isEmpty() ? text : text + QLatin1Char('\n') + reason, parent);
}

}  // namespace printit
