#pragma once
// A string grid printed as plain text lines in a fixed-pitch font: the title,
// "Printed : " with the date and time, two empty lines, then one line per row
// (the header first) with each cell in a column as wide as the grid shows it,
// 6 pixels to a character.
#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;
namespace ui::print {
struct PrintChoice;
}

namespace printit {

// The line of one row: each cell left-aligned, cut or padded with blanks to
// its column's width div 6 characters, then one blank.
QString GridRowText(const QStringList& cells, const QList<int>& columnWidths);

// Prints the grid on the printer or PDF file chosen by the caller's print
// choice. The grid's header labels are its first row when the header shows.
// Rows wider than the page print on a landscape page, in a smaller font when
// even that is too narrow, down to a readable size; wider still, the rows
// take more sheets across. No row is cut.
// A failure shows ShowPrintError; the rows already written stay printed.
void PrintGridAsText(const QTableWidget& grid, const QString& title, const QString& fontName, int fontSize,
                     const ui::print::PrintChoice& choice, QWidget* parent = nullptr);

// Prints the lines as plain text in 10-point Courier, each after three
// blanks: the title, "Printed : " with the date and time, two empty lines,
// then the lines. A failure shows ShowPrintError and prints no further line.
void PrintMemoAsText(const QStringList& lines, const QString& title, const ui::print::PrintChoice& choice,
                     QWidget* parent = nullptr);

// The heading of a text printout: the title, "Printed : " with today's date,
// two blanks and the time, then two empty lines.
QStringList HeadingLines(const QString& title);

// The longest of the lines by the characters it prints (the printouts'
// font is fixed-pitch), without its trailing blanks.
QString WidestLine(const QStringList& lines);

// "Error printing report ... quitting", with the reason on the next line
// when there is one.
void ShowPrintError(QWidget* parent = nullptr, const QString& reason = QString());

}  // namespace printit
