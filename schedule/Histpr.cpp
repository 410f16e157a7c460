/*
 * Prints a history page's events onto a report canvas and drives that report from a status dialog.
 * PrintHistory sets the margins, header and footer, then walks the cursor from its first row
 * inside a WalkScope, printing a contact line whenever Recno changes, one event line per row, a
 * line of the kind's own fields on the kind pages and, on request, the memo. The PageRecorder
 * overload only wraps a canvas around the recorder. TfrmHistoryPrint's runBody runs that overload
 * with its options, and RunHistoryPrint sets those options before exec, then previews the recorded
 * pages.
 */
#include "schedule/Histpr.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "core/MainUtil.h"
#include "letters/Preview.h"
#include "schedule/History.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/ReportCanvas.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

namespace print = ui::print;
QString tr8(const char* s) { return QString::fromUtf8(s); }

const auto& text = mainutil::fieldText;

// Columns laid one after another from `left`: each width in turn, 0 the last
// one open to the right margin.
QList<print::ReportColumn> stops(qreal left, std::initializer_list<qreal> widths, int shade = 0) {
  QList<print::ReportColumn> cols;
  for (qreal w : widths) {
    print::ReportColumn c;
    c.left = left;
    c.width = w;
    c.shade = shade;
    cols << c;
    left += w;
  }
  return cols;
}

}  // namespace

bool PrintHistory(print::ReportCanvas& canvas, dbe::Cursor& events, const HistoryPrintOptions& o,
                  const std::function<bool(int page)>& keepGoing) {
  const QFont body = print::reportFont(QStringLiteral("Arial"), 10);
  const QFont bold = print::reportFont(QStringLiteral("Arial"), 10, print::Bold);
  const QFont titleFont = print::reportFont(QStringLiteral("Arial"), 12, print::Bold);
  const QFont footFont = print::reportFont(QStringLiteral("Times New Roman"), 8);
  // Built once before any page, so every footer carries the same stamp.
  const QString stamp = o.printedAt.date().toString(utility::ShortDateFormat()) + QLatin1Char(' ') +
                        o.printedAt.time().toString(utility::LongTimeFormat());
  canvas.setMargins(0.75, 0.5, 0.75, 0.5);
  canvas.setBodyBottom(canvas.pageHeight() - 0.75);
  // The header keeps the caller's font and gives it back afterwards; when that font has no family
  // name, the body font is set instead.
  canvas.onHeader = [&] {
    const QFont keep = canvas.font();
    canvas.setFont(titleFont);
    if (!o.reportTitle.isEmpty()) canvas.printCenter(o.reportTitle, canvas.pageWidth() / 2);
    canvas.newLine(2);
    canvas.setFont(keep.family().isEmpty() ? body : keep);
  };
  canvas.onFooter = [&] {
    const QFont keep = canvas.font();
    canvas.setFont(footFont);
    // Half an inch above the page bottom, which lies below the body bottom set at 0.75.
    const qreal baseline = canvas.pageHeight() - 0.5;
    canvas.printAt(QStringLiteral("Page %1").arg(canvas.pageNumber()), canvas.marginLeft(), baseline);
    canvas.printAt(stamp, canvas.pageWidth() - canvas.marginRight(), baseline, Qt::AlignRight);
    canvas.setFont(keep);
  };
  canvas.setFont(body);
  // An empty cursor gives a one-line report, returns true and never asks keepGoing.
  if (events.isEmpty()) {
    canvas.setColumns({});
    canvas.println(QStringLiteral("No history"));
    canvas.finish();
    return true;
  }
  const auto contactStops = stops(0.75, {2.5, 3.0, 1.0}, 7);
  const auto eventStops = stops(1.0, {1.25, 1.0, 1.0, 0.75, 0});
  const QString kind = o.eventKind;
  bool completed = true;
  bool finished = true;
  {
    // The scope ends before finish, so the cursor is back on its row (and its controls back on)
    // before the last page closes.
    history::WalkScope walk(events);
    QString previousRecno;
    bool first = true;
    events.first();
    while (!events.eof()) {
      // The page number can be below 1 before anything is printed; keepGoing is never given less
      // than 1.
      if (keepGoing && !keepGoing(std::max(1, canvas.pageNumber()))) {
        finished = false;
        break;
      }
      canvas.setFont(o.printDetails ? bold : body);
      // A contact line whenever the contact changes (by its key, not its name).
      const QString recno = text(events, "Recno");
      // first is needed because previousRecno starts empty and would match a row whose Recno is
      // empty.
      if (first || recno != previousRecno) {
        canvas.setColumns(contactStops);
        canvas.printRow({text(events, "First") + QLatin1Char(' ') + text(events, "Last"), text(events, "Company"),
                         text(events, "DB")});
        previousRecno = recno;
        first = false;
      }
      // The highlight makes the event line bold; the body font is set again right after that line.
      completed = events.fieldByName("Completed").asBoolean();
      if (o.highlightNotDone && !completed) canvas.setFont(bold);
      const QDate date = mainutil::fieldDate(events, "EventDate");
      const QTime time = mainutil::fieldTime(events, "EventTime");
      canvas.setColumns(eventStops);
      canvas.printRow({date.toString(utility::ShortDateFormat()) + QLatin1Char(' ') +
                           (date.isValid() ? date.toString(QStringLiteral("ddd")) : QString()),
                       time.toString(utility::LongTimeFormat()), text(events, "Type"),
                       completed ? QStringLiteral("Done") : QStringLiteral("Not done"), text(events, "sWhen")});
      canvas.setFont(body);
      // Only rows whose Type equals the page's kind get this line, so the All page (empty kind)
      // never prints it; the last branch serves TO-DO and any other kind.
      if (!kind.isEmpty() && text(events, "Type") == kind) {
        if (kind == QLatin1String("CALL")) {
          canvas.setColumns(stops(1.25, {1.0, 1.0, 2.25, 0}));
          // Elapse is printed only for completed calls; a call not done leaves that column blank.
          canvas.printRow({text(events, "StatusEnglish"), completed ? text(events, "Elapse") : QString(),
                           text(events, "Where"), text(events, "Summary")});
        } else if (kind == QLatin1String("LETTER")) {
          canvas.setColumns(stops(1.25, {1.0, 1.0, 0}));
          canvas.printRow({text(events, "StatusEnglish"), text(events, "TemplateName"), text(events, "Summary")});
        } else if (kind == QLatin1String("MEETING")) {
          canvas.setColumns(stops(1.25, {1.0, 0}));
          canvas.printRow({text(events, "DurationStr"), text(events, "Summary")});
        } else {
          canvas.setColumns(stops(1.25, {0}));
          canvas.printRow({text(events, "Summary")});
        }
      }
      if (o.printDetails) {
        const QString memo = text(events, "Memo");
        if (!memo.trimmed().isEmpty()) canvas.printMemo(memo, 2.0, 4.5, 2, nullptr);
      }
      // A new page is begun only when next() returns true and two lines or fewer are left.
      if (events.next() && canvas.linesLeft() <= 2) canvas.newPage();
    }
  }
  canvas.finish();
  // When keepGoing stops the walk, the canvas is still finished, so the pages printed so far stay
  // recorded, but the result is false.
  return finished;
}

bool PrintHistory(print::PageRecorder& pages, dbe::Cursor& events, const HistoryPrintOptions& options,
                  const std::function<bool(int page)>& keepGoing) {
  print::ReportCanvas canvas(pages);
  return PrintHistory(canvas, events, options, keepGoing);
}

// ---- windows -----------------------------------------------------------------------------

TfrmHistoryPrintSel::TfrmHistoryPrintSel(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmHistoryPrintSel"));
  setWindowTitle(tr8("Print events?"));
  cbDetails = new QCheckBox(tr8("&Print detailed notes/memo along with each call/letter/meeting/to-do?"), this);
  cbBold = new QCheckBox(tr8("Highlight \"not done\" events?"), this);
  Button1 = new QPushButton(tr8("Print"), this);
  Button1->setDefault(true);
  Button2 = new QPushButton(tr8("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(cbDetails);
  outer->addWidget(cbBold);
  outer->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmHistoryPrint::TfrmHistoryPrint(dbe::Cursor& events, print::PageRecorder& report, QWidget* parent)
    : ReportStatusDialog(tr8("Printing Status"), 260, QStringLiteral("\n\n"), parent),
      events_(events),
      report_(report) {
  setObjectName(QStringLiteral("frmHistoryPrint"));
}

bool TfrmHistoryPrint::runBody(QString&) {
  // A caller that left printedAt unset gets the moment the report starts.
  if (!options.printedAt.isValid()) options.printedAt = common::Now();
  return PrintHistory(report_, events_, options, [this](int page) { return keepGoing(page); });
}

void RunHistoryPrint(dbe::Cursor& events, HistoryPrintOptions options, QWidget* parent) {
  print::PageRecorder pages;
  // aborted starts true; the status dialog lives in its own block, so it is gone before the
  // preview opens.
  bool aborted = true;
  {
    TfrmHistoryPrint status(events, pages, parent);
    status.options = std::move(options);
    status.exec();
    aborted = status.aborted();
  }
  // Only a report that ran without being cancelled reaches the preview.
  if (!aborted) ShowReportPreview(pages, parent);
}
