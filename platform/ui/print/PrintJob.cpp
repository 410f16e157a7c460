#include "platform/ui/print/PrintJob.h"

#include "platform/sys/SaveFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <algorithm>

namespace ui::print {

namespace {

const char* const kCaption = "Print";
constexpr int kPdfResolution = 1200;   // as a high-resolution printer's PDF
const char* const kNotInstalled = "The printer %1 is not installed.";
const char* const kCannotStartPdf = "Printing could not start: the file %1 cannot be written (%2).";
const char* const kNotRegular = "Printing could not start: %1 is not a regular file.";
const char* const kNotWritten = "The file %1 could not be written: %2.";
const char* const kCannotStart = "Printing could not start on the printer %1.";
const char* const kStopped = "Printing stopped at page %1 of %2.";
const char* const kNotFinished = "The printout could not be finished.";
const char* const kNothing = "There is nothing to print in the pages chosen.";
const char* const kNoPaperAsk = "The printer %1 has no paper of the size %2 the printout is laid out for.  "
                                "Print it on the printer's own paper, %3, instead?";
const char* const kNoPaper = "Nothing was printed: the printer %1 has no paper of the size %2.";

struct TestRecord {
  QList<RecordedPage> pages;
  PrintChoice choice;
  int jobs = 0;
  int failAtSheet = 0;
};

TestRecord& record() {
  static TestRecord r;
  return r;
}

QString tr8(const char* text) { return QString::fromUtf8(text); }

// "path|from|to|copies" (testing::printAnswer) or a bare name: a PDF file
// when it names one, else a printer.
void readAnswer(const QString& answer, PrintChoice& choice) {
  choice = PrintChoice();
  QString name = answer;
  const QStringList parts = answer.split(QLatin1Char('|'));
  if (parts.size() >= 4) {
    name = parts.mid(0, parts.size() - 3).join(QLatin1Char('|'));
    choice.fromPage = parts[parts.size() - 3].toInt();
    choice.toPage = parts[parts.size() - 2].toInt();
    choice.copies = std::max(1, parts.last().toInt());
  }
  if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) || QFileInfo(name).isAbsolute())
    choice.pdfPath = name;
  else
    choice.printerName = name;
}

QString defaultPdfName() {
  // A folder that is there: the Documents folder when the user has one, else home.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::homePath();
  return QDir(dir).filePath(QStringLiteral("print.pdf"));
}

}  // namespace

bool choosePrint(QWidget* parent, PrintChoice& choice, int pageCount) {
  const QString caption = tr8(kCaption);
  QString answer;
  if (ui::testing::answerFromHook(ui::testing::DialogKind::Print, caption,
                                  choice.toPdf() ? choice.pdfPath : choice.printerName, QString(), &answer)) {
    if (answer.isEmpty()) return false;
    readAnswer(answer, choice);
    return true;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!choice.printerName.isEmpty()) printer.setPrinterName(choice.printerName);
  if (choice.toPdf() || QPrinterInfo::availablePrinters().isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(choice.toPdf() ? choice.pdfPath : defaultPdfName());
  }
  printer.setCopyCount(std::max(1, choice.copies));
  QPrintDialog dialog(&printer, parent ? parent : QApplication::activeWindow());
  dialog.setWindowTitle(caption);
  QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile;
  if (pageCount > 0) {
    options |= QAbstractPrintDialog::PrintPageRange;
    dialog.setMinMax(1, pageCount);
  }
  dialog.setOptions(options);
  if (dialog.exec() != QDialog::Accepted) return false;
  PrintChoice chosen;
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    chosen.pdfPath = printer.outputFileName();
    if (chosen.pdfPath.isEmpty()) {
      chosen.pdfPath = ui::getSaveFileName(parent, caption, defaultPdfName(), QStringLiteral("PDF files|*.pdf"),
                                           QStringLiteral("pdf"));
      if (chosen.pdfPath.isEmpty()) return false;
    }
  } else {
    chosen.printerName = printer.printerName();
  }
  if (printer.printRange() == QPrinter::PageRange) {
    chosen.fromPage = printer.fromPage();
    chosen.toPage = printer.toPage();
  }
  chosen.copies = std::max(1, printer.copyCount());
  choice = chosen;
  return true;
}

bool printerTakesPaper(const QList<QPageSize>& sizes, bool anySize, const QPageSize& wanted) {
  const QSize points = wanted.sizePoints();
  return anySize || sizes.isEmpty() || std::any_of(sizes.begin(), sizes.end(), [&](const QPageSize& s) {
           return s.sizePoints() == points || s.sizePoints().transposed() == points;
         });
}

QFont printerFont(const QString& family, int pointSize) {
  QString name = family;
  const bool courier = !family.compare(QLatin1String("Courier"), Qt::CaseInsensitive) ||
                       !family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive);
  if (courier) name = QStringLiteral("Liberation Mono");
  // The other printer faces reports ask for, by their metric twins.
  if (!family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive)) name = QStringLiteral("Liberation Serif");
  if (!family.compare(QLatin1String("Arial"), Qt::CaseInsensitive)) name = QStringLiteral("Liberation Sans");
  QFont font(name, pointSize > 0 ? pointSize : 10);
  if (courier) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
  }
  return font;
}

PrintJob::PrintJob(const PrintChoice& choice) : choice_(choice) {
  if (choice.toPdf()) {
    // The PDF writer comes with its file when the job prints; its sheets
    // take the paper of the pages they print.
    return;
  }
  const QPrinterInfo info = QPrinterInfo::printerInfo(choice.printerName);
  if (choice.printerName.isEmpty() || info.isNull()) throw PrintError(tr8(kNotInstalled).arg(choice.printerName).toStdString());
  printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  const QPageSize size = info.defaultPageSize();
  printer_->setPageSize(size.isValid() ? size : QPageSize(QPageSize::Letter));
  printer_->setFullPage(false);
  printer_->setCopyCount(1);  // the job sends each copy itself
}

PrintJob::~PrintJob() = default;

QPageLayout PrintJob::pageLayout() const { return printer_ ? printer_->pageLayout() : defaultPageLayout(); }
int PrintJob::resolution() const { return printer_ ? printer_->resolution() : kPdfResolution; }

namespace {

bool takesPaper(const QPrinterInfo& info, const QPageSize& size) {
  return printerTakesPaper(info.supportedPageSizes(), info.supportsCustomPageSizes(), size);
}

QString paperName(const QPageSize& size) {
  const QSizeF inches = size.size(QPageSize::Inch);
  const QLocale locale;
  return QStringLiteral("%1 (%2 x %3 in)")
      .arg(size.name(), locale.toString(inches.width(), 'f', 2), locale.toString(inches.height(), 'f', 2));
}

}  // namespace

QPageLayout PrintJob::sheetLayout(const QPageLayout& page, const QPrinterInfo& info,
                                  const std::optional<QPageLayout>& printersPaper) const {
  if (!page.isValid()) return pageLayout();
  if (!printersPaper || takesPaper(info, page.pageSize())) return page;
  QPageLayout own = *printersPaper;
  own.setOrientation(page.orientation());
  return own;
}

std::optional<QPageLayout> PrintJob::askForPaper(const QPrinterInfo& info, const PageRecorder& recorder, int from,
                                                 int to) const {
  if (!printer_) return std::nullopt;
  for (int p = from; p <= to; ++p) {
    const QPageSize wanted = recorder.page(p - 1).layout.pageSize();
    if (takesPaper(info, wanted)) continue;
    const QPageSize own = info.defaultPageSize().isValid() ? info.defaultPageSize() : QPageSize(QPageSize::Letter);
    const int answer = ui::messageBox(tr8(kNoPaperAsk).arg(choice_.printerName, paperName(wanted), paperName(own)),
                                      tr8(kCaption), Icon::Question, Buttons::YesNo, Sound::None,
                                      QApplication::activeWindow());
    if (answer != ui::IdYes) throw PrintError(tr8(kNoPaper).arg(choice_.printerName, paperName(wanted)).toStdString());
    return QPageLayout(own, QPageLayout::Portrait, QMarginsF());
  }
  return std::nullopt;
}

void PrintJob::print(const PageRecorder& recorder) {
  const int count = recorder.pageCount();
  const int from = choice_.fromPage > 0 ? choice_.fromPage : 1;
  const int to = choice_.toPage > 0 ? std::min(choice_.toPage, count) : count;
  if (from > to) throw PrintError(tr8(kNothing).toStdString());
  const int sheets = (to - from + 1) * std::max(1, choice_.copies);
  // The printer's papers are looked up once a job; a PDF takes any.
  const QPrinterInfo info = printer_ ? QPrinterInfo(*printer_) : QPrinterInfo();
  const std::optional<QPageLayout> printersPaper = askForPaper(info, recorder, from, to);

  // A PDF is written under a name of its own and takes the chosen name only
  // when complete: until then a file of that name stays as it was, and on
  // failure the new file goes.
  std::unique_ptr<sys::SaveFile> file;
  std::unique_ptr<QPdfWriter> pdf;
  QPagedPaintDevice* device = printer_.get();
  if (!printer_) {
    file = std::make_unique<sys::SaveFile>(choice_.pdfPath);
    if (!file->open(QIODevice::WriteOnly)) {
      if (file->refusedKind()) throw PrintError(tr8(kNotRegular).arg(choice_.pdfPath).toStdString());
      throw PrintError(tr8(kCannotStartPdf).arg(choice_.pdfPath, file->errorString()).toStdString());
    }
    pdf = std::make_unique<QPdfWriter>(file.get());
    pdf->setResolution(kPdfResolution);
    device = pdf.get();
  }

  QPainter painter;
  auto fail = [&](const QString& why) {
    if (painter.isActive()) painter.end();
    if (file) file->cancelWriting();
    throw PrintError(why.toStdString());
  };
  auto notWritten = [&](const QString& why) { return tr8(kNotWritten).arg(choice_.pdfPath, why); };
  int sheet = 0;
  for (int copy = 0; copy < std::max(1, choice_.copies); ++copy) {
    for (int p = from; p <= to; ++p) {
      ++sheet;
      if (record().failAtSheet > 0 && sheet >= record().failAtSheet) fail(tr8(kStopped).arg(sheet).arg(sheets));
      // Each sheet is of the paper, margins and orientation its page was
      // laid out for, set before the sheet starts. Each is set on its own: a
      // printer refuses a whole layout whose margins are narrower than it
      // prints, paper and orientation with it, while margins alone refused
      // leave its own (the shift below keeps the page where it was laid out).
      const RecordedPage& page = recorder.page(p - 1);
      const QPageLayout sheetPage = sheetLayout(page.layout, info, printersPaper);
      device->setPageSize(sheetPage.pageSize());
      device->setPageOrientation(sheetPage.orientation());
      device->setPageMargins(sheetPage.margins(), sheetPage.units());
      if (!painter.isActive()) {
        if (!painter.begin(device))
          fail(file ? tr8(kCannotStartPdf).arg(choice_.pdfPath, file->errorString())
                    : tr8(kCannotStart).arg(choice_.printerName));
        if (ui::testing::dialogHookInstalled()) {
          record().pages = recorder.pages();
          record().choice = choice_;
          ++record().jobs;
        }
      } else if (!device->newPage()) {
        // The PDF writer refuses a new page once its file failed a write.
        if (file && file->error() != QFileDevice::NoError) fail(notWritten(sys::writeFailure(*file)));
        fail(tr8(kStopped).arg(sheet).arg(sheets));
      }
      // A printer may keep wider margins than the page asked for: the page
      // stays where it was laid out on the paper.
      const QPointF shift = page.layout.paintRect(QPageLayout::Point).topLeft() -
                            device->pageLayout().paintRect(QPageLayout::Point).topLeft();
      painter.save();
      painter.translate(shift * device->logicalDpiX() / 72.0);
      page.replay(painter);
      painter.restore();
      // A file that has stopped taking bytes gets no more pages.
      if (file && file->error() != QFileDevice::NoError) fail(notWritten(sys::writeFailure(*file)));
    }
  }
  if (!painter.end()) fail(tr8(kNotFinished));
  if (file) {
    pdf.reset();
    QString why;
    if (!sys::commitWhole(*file, &why)) throw PrintError(notWritten(why).toStdString());
  }
}

void showPrintFailure(const PrintError& error, QWidget* parent) {
  ui::messageBox(QString::fromUtf8(error.what()), QString(), Icon::Error, Buttons::Ok, Sound::Exclamation,
                 parent);
}

namespace testing {

QString printAnswer(const QString& pdfPath, int fromPage, int toPage, int copies) {
  return QStringLiteral("%1|%2|%3|%4").arg(pdfPath).arg(fromPage).arg(toPage).arg(copies);
}

const QList<RecordedPage>& lastPrinted() { return record().pages; }
const PrintChoice& lastChoice() { return record().choice; }
int printJobs() { return record().jobs; }
void clearPrinted() {
  record().pages.clear();
  record().choice = PrintChoice();
  record().jobs = 0;
}
void failAtSheet(int n) { record().failAtSheet = n; }

}  // namespace testing
}  // namespace ui::print
