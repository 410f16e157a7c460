/*
 * Maps printer numbers (positions in the system's list of printer names) to names and back, and
 * reports the page layout and resolution a print job would use for a named printer. printerFor
 * sets a printer up in the way PrintJob's constructor does. An empty or unknown name falls back to
 * a PDF printer on the default page layout, so these queries return a layout instead of throwing.
 */
#include "platform/ui/print/PrinterNumbers.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>

#include <memory>

namespace ui::print {

QString printerNameOfNumber(int number) {
  const QStringList names = QPrinterInfo::availablePrinterNames();
  // A number outside the list gives the default printer, else the first one listed, else an empty
  // name.
  if (number >= 0 && number < names.size()) return names.at(number);
  const QString fallback = QPrinterInfo::defaultPrinterName();
  if (!fallback.isEmpty()) return fallback;
  return names.isEmpty() ? QString() : names.first();
}

int printerNumberOf(const QString& name) {
  if (name.isEmpty()) return -1;
  // -1 when the name is not listed.
  return static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(name));
}

namespace {

// The printer a print job to `name` would print on, as the job sets it up.
std::unique_ptr<QPrinter> printerFor(const QString& name) {
  const QPrinterInfo info = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
  // No such printer: a PDF printer stands in, on Letter with quarter-inch margins.
  if (info.isNull()) {
    auto pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pdf->setOutputFormat(QPrinter::PdfFormat);
    pdf->setPageLayout(defaultPageLayout());
    return pdf;
  }
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  const QPageSize size = info.defaultPageSize();
  printer->setPageSize(size.isValid() ? size : QPageSize(QPageSize::Letter));
  printer->setFullPage(false);
  return printer;
}

}  // namespace

bool choosePrintTargetWhenNone(QWidget* parent, PrintChoice& choice) {
  // Asks only when no target is chosen yet; `choice` is changed only when the dialog is accepted.
  if (choice.toPdf() || !choice.printerName.isEmpty()) return true;
  PrintChoice chosen = choice;
  if (!choosePrint(parent, chosen)) return false;
  choice = chosen;
  return true;
}

// Each call builds a new printer for the query.
QPageLayout printerPageLayout(const QString& name) { return printerFor(name)->pageLayout(); }

int printerResolution(const QString& name) { return printerFor(name)->resolution(); }

}  // namespace ui::print
