#pragma once
// Printers remembered by number, as the settings file keeps them: the
// position of the printer among the system's printers, -1 for the default
// printer. A number no printer has any more falls back to the default one.
#include <QPageLayout>
#include <QString>

class QWidget;

namespace ui::print {

struct PrintChoice;

// The printer of `number`: the default printer for -1 and for a number no
// printer has; empty when no printer is installed.
QString printerNameOfNumber(int number);
// The number of the printer `name`; -1 for the default printer, an unknown
// name or an empty one.
int printerNumberOf(const QString& name);

// Makes sure the choice has a target: without a printer to print on and no
// PDF file chosen, asks the print choice (a PDF file). False when cancelled.
bool choosePrintTargetWhenNone(QWidget* parent, PrintChoice& choice);

// The page a print job to the printer `name` draws on, and its resolution:
// the printer's own page (Letter when it names none), or, with no printer
// (an empty name or one not installed), the PDF file's.
QPageLayout printerPageLayout(const QString& name);
int printerResolution(const QString& name);

}  // namespace ui::print
