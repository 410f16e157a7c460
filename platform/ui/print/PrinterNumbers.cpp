#include "platform/ui/print/PrinterNumbers.h"

#include <QPrinterInfo>
#include <QStringList>

namespace ui::print {

QString printerNameOfNumber(int number) {
  const QStringList names = QPrinterInfo::availablePrinterNames();
  if (number >= 0 && number < names.size()) return names.at(number);
  const QString fallback = QPrinterInfo::defaultPrinterName();
  if (!fallback.isEmpty()) return fallback;
  return names.isEmpty() ? QString() : names.first();
}

int printerNumberOf(const QString& name) {
  if (name.isEmpty()) return -1;
  return static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(name));
}

}  // namespace ui::print
