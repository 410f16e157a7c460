#include "platform/ui/print/PrintJob.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A PDF file written whole or not at all: the bytes go to a new file beside
// the target under a name of its own, and only once every byte was written
// and synced does it take the target's name. Until then a file of that name
// stays as it was; on failure the new file goes. The first failed write is
// kept (errno), so a printout that ran out of room says so at the end.
class WholeFile : public QIODevice {
 public:
  explicit WholeFile(const QString& target) : target_(QFile::encodeName(target).toStdString()) {}
  ~WholeFile() override { discard(); }

  // Creates the new file; false with the reason in error().
  bool start() {
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return failWith(ENOTREG);
      mode_ = st.st_mode & 07777;
      keepMode_ = true;
    }
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temp_ = folder + "." + name + "." + QString::number(QRandomGenerator::system()->generate64(), 36).toStdString();
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      temp_.clear();
      return failWith(errno);
    }
    return open(QIODevice::WriteOnly);
  }

  bool failed() const { return errno_ != 0; }
  // Why the file could not be written ("No space left on device").
  QString error() const {
    return errno_ == ENOTREG ? QString() : QString::fromLocal8Bit(std::strerror(errno_));
  }
  bool notRegular() const { return errno_ == ENOTREG; }

  // Syncs the new file and gives it the target's name; false (the new file
  // removed, the target untouched) when any write failed or this fails.
  bool commit() {
    if (fd_ < 0) return false;
    if (!failed() && keepMode_ && ::fchmod(fd_, mode_) != 0) failWith(errno);
    if (!failed() && ::fsync(fd_) != 0) failWith(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && !failed()) failWith(errno);
    if (!failed() && ::rename(temp_.c_str(), target_.c_str()) != 0) failWith(errno);
    if (failed()) {
      discard();
      return false;
    }
    temp_.clear();
    close();
    return true;
  }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (isOpen()) close();
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    if (failed() || fd_ < 0) return -1;
    qint64 done = 0;
    while (done < len) {
      const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(len - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failWith(n < 0 ? errno : EIO);
        return -1;
      }
      done += n;
    }
    return done;
  }

 private:
  // Not an errno value: the target is there but is no regular file.
  static constexpr int ENOTREG = -1;
  bool failWith(int err) {
    if (!errno_) errno_ = err ? err : EIO;
    return false;
  }

  std::string target_, temp_;
  int fd_ = -1;
  int errno_ = 0;
  mode_t mode_ = 0;
  bool keepMode_ = false;
};

QString defaultPdfName() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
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
    // The PDF writer comes with its file when the job prints.
    pdfLayout_ = defaultPageLayout();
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

QPageLayout PrintJob::pageLayout() const { return printer_ ? printer_->pageLayout() : pdfLayout_; }
int PrintJob::resolution() const { return printer_ ? printer_->resolution() : kPdfResolution; }

void PrintJob::print(const PageRecorder& recorder) {
  const int count = recorder.pageCount();
  const int from = choice_.fromPage > 0 ? choice_.fromPage : 1;
  const int to = choice_.toPage > 0 ? std::min(choice_.toPage, count) : count;
  if (from > to) throw PrintError(tr8(kNothing).toStdString());
  const int sheets = (to - from + 1) * std::max(1, choice_.copies);

  // A PDF is written under a name of its own and takes the chosen name only
  // when complete.
  std::unique_ptr<WholeFile> file;
  std::unique_ptr<QPdfWriter> pdf;
  QPagedPaintDevice* device = printer_.get();
  if (!printer_) {
    file = std::make_unique<WholeFile>(choice_.pdfPath);
    if (!file->start()) {
      throw PrintError((file->notRegular() ? tr8(kNotRegular).arg(choice_.pdfPath)
                                           : tr8(kCannotStartPdf).arg(choice_.pdfPath, file->error()))
                           .toStdString());
    }
    pdf = std::make_unique<QPdfWriter>(file.get());
    pdf->setResolution(kPdfResolution);
    pdf->setPageLayout(pdfLayout_);
    device = pdf.get();
  }
  // Pages recorded across the sheet go out across it.
  device->setPageOrientation(recorder.layout().orientation());

  QPainter painter;
  auto fail = [&](const QString& why) {
    if (painter.isActive()) painter.end();
    if (file) file->discard();
    throw PrintError(why.toStdString());
  };
  auto notWritten = [&] { return tr8(kNotWritten).arg(choice_.pdfPath, file->error()); };
  int sheet = 0;
  for (int copy = 0; copy < std::max(1, choice_.copies); ++copy) {
    for (int p = from; p <= to; ++p) {
      ++sheet;
      if (record().failAtSheet > 0 && sheet >= record().failAtSheet) fail(tr8(kStopped).arg(sheet).arg(sheets));
      if (!painter.isActive()) {
        if (!painter.begin(device))
          fail(file ? tr8(kCannotStartPdf).arg(choice_.pdfPath, file->error())
                    : tr8(kCannotStart).arg(choice_.printerName));
        if (ui::testing::dialogHookInstalled()) {
          record().pages = recorder.pages();
          record().choice = choice_;
          ++record().jobs;
        }
      } else if (!device->newPage()) {
        fail(tr8(kStopped).arg(sheet).arg(sheets));
      }
      recorder.page(p - 1).replay(painter);
      // A file that has stopped taking bytes gets no more pages.
      if (file && file->failed()) fail(notWritten());
    }
  }
  if (!painter.end()) fail(tr8(kNotFinished));
  if (file) {
    pdf.reset();
    if (!file->commit()) throw PrintError(notWritten().toStdString());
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
