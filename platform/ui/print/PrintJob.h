#pragma once
// Where recorded pages go: the print choice (a printer or a PDF file, a page
// range and a number of copies) and the print job that replays the pages
// there.
//
// Tests answer the print choice through the dialogs hook of
// platform/ui/Dialogs.h: setNextFileName(path) chooses a PDF file with every
// page in one copy, setNextFileName(testing::printAnswer(path, 2, 3, 2))
// pages 2 to 3 in two copies, and an empty answer cancels. No test reaches a
// printer.
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class QPrinter;
class QPrinterInfo;
class QWidget;
class QFont;

namespace ui::print {

class PageRecorder;
struct RecordedPage;

struct PrintChoice {
  QString printerName;   // a printer of the system (used when pdfPath is empty)
  QString pdfPath;       // a PDF file to write
  int fromPage = 0;      // 1-based; 0 with toPage 0: every page
  int toPage = 0;
  int copies = 1;
  bool toPdf() const { return !pdfPath.isEmpty(); }
  // "Print to file" under a name that is not a PDF file's (no ".pdf"):
  // printouts that offer a plain-text file take it as asking for one.
  bool toTextFile() const { return toPdf() && !pdfPath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive); }
};

// A print job that cannot start or failed on the way; what() says why in
// words a user can read.
class PrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The print dialog: a printer of the system or a PDF file (the only choice
// when no printer is installed), with a page range when `pageCount` > 0, and
// the copies. False when cancelled.
bool choosePrint(QWidget* parent, PrintChoice& choice, int pageCount = 0);

// The font a printout asks for by name: "Courier" and "Courier New" are the
// fixed-pitch face of the Liberation fonts, "Times New Roman" and "Arial"
// their serif and sans faces.
QFont printerFont(const QString& family, int pointSize);

// Whether a printer with these paper sizes (any size at all when `anySize`)
// takes paper of the size `wanted`, either way round. A printer that names
// no sizes is taken to take any.
bool printerTakesPaper(const QList<QPageSize>& sizes, bool anySize, const QPageSize& wanted);

class PrintJob {
 public:
  // A printer that is not installed throws PrintError.
  explicit PrintJob(const PrintChoice& choice);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // The page printouts are laid out on unless they have their own paper
  // (a document's, a stock's): Letter unless the printer names its own.
  QPageLayout pageLayout() const;
  int resolution() const;

  // Sends the choice's page range of `pages` in its number of copies (each
  // copy complete before the next), each on the paper, in the orientation
  // and within the margins of its recorded page. A printer without that
  // paper asks first whether to print on its own paper instead (the page
  // placed from the paper's top-left corner as laid out); No throws
  // PrintError saying which paper it lacks. Throws PrintError when the
  // target cannot start or fails on the way; the job is ended either way. A
  // printer keeps the pages sent before. A PDF file is written under a name
  // of its own beside the chosen one and takes that name only once every
  // byte is written and synced: on failure (a full disk, a target that is no
  // regular file) the message says why, no file is left and a file already
  // there of that name stays as it was.
  void print(const PageRecorder& pages);

 private:
  // On a printer (`info`) without the paper of a page from `from` to `to`,
  // asks once whether to print on its own paper: that paper when the user
  // takes it, none when the printer has every page's paper. No throws
  // PrintError.
  std::optional<QPageLayout> askForPaper(const QPrinterInfo& info, const PageRecorder& pages, int from,
                                         int to) const;
  // The sheet a page of `page` layout prints on: on a printer (`info`)
  // without that paper, `printersPaper` as askForPaper gave it.
  QPageLayout sheetLayout(const QPageLayout& page, const QPrinterInfo& info,
                          const std::optional<QPageLayout>& printersPaper) const;

  PrintChoice choice_;
  std::unique_ptr<QPrinter> printer_;   // none for a PDF file
};

// The standard box for a failed print job: an error box with the reason.
void showPrintFailure(const PrintError& error, QWidget* parent = nullptr);

// ---- test hook -----------------------------------------------------------------
namespace testing {

// The answer of a print choice for a PDF file with a page range and copies.
QString printAnswer(const QString& pdfPath, int fromPage, int toPage, int copies);

// While the dialogs hook is on, every job keeps what it was given: the pages
// of the last recording printed and the choice it was printed with.
const QList<RecordedPage>& lastPrinted();
const PrintChoice& lastChoice();
int printJobs();          // jobs that sent at least one page since the last clear
void clearPrinted();

// Makes the next jobs fail when they reach their n-th sheet (1: at once);
// 0 turns this off.
void failAtSheet(int n);

}  // namespace testing
}  // namespace ui::print
