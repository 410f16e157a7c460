#pragma once
// The history printout: the events a history page displays, in its order,
// under a line for each contact (a new one whenever the contact changes),
// with the kind's own fields on the kind pages and, on request, the notes.
// "Print events?" asks for the options, "Print status" runs the report once,
// and the report preview shows it.
#include <QDateTime>
#include "platform/ui/print/ReportStatus.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
namespace dbe {
class Cursor;
}
namespace ui::print {
class PageRecorder;
class ReportCanvas;
}  // namespace ui::print

struct HistoryPrintOptions {
  QString eventKind;          // empty for the All page, else "CALL", "LETTER", "MEETING", "TO-DO"
  QString reportTitle;        // printed at the head of every page
  bool printDetails = false;  // the notes of each event
  bool highlightNotDone = false;
  QDateTime printedAt;        // the footers' date and time
};

// Prints the rows of `events` (a history page's cursor, with its looked-up
// and calculated fields) from the first; the cursor returns to its row.
// keepGoing is asked before each row; false ends the report (result false).
bool PrintHistory(ui::print::ReportCanvas& canvas, dbe::Cursor& events, const HistoryPrintOptions& options,
                  const std::function<bool(int page)>& keepGoing = {});
bool PrintHistory(ui::print::PageRecorder& pages, dbe::Cursor& events, const HistoryPrintOptions& options,
                  const std::function<bool(int page)>& keepGoing = {});

// "Print events?": the two options.
class TfrmHistoryPrintSel : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmHistoryPrintSel(QWidget* parent = nullptr);
  QCheckBox *cbDetails, *cbBold;
  QPushButton *Button1, *Button2;
};

// "Print status": runs the report once when shown; Cancel stops it.
class TfrmHistoryPrint : public ui::print::ReportStatusDialog {
  Q_OBJECT
 public:
  TfrmHistoryPrint(dbe::Cursor& events, ui::print::PageRecorder& report, QWidget* parent = nullptr);
  HistoryPrintOptions options;

 protected:
  bool runBody(QString& closingText) override;

 private:
  dbe::Cursor& events_;
  ui::print::PageRecorder& report_;
};

// Runs the report on `events` with the status window and shows the preview
// unless it was cancelled.
void RunHistoryPrint(dbe::Cursor& events, HistoryPrintOptions options, QWidget* parent);
