/*
 * Shows and records the printout of one contact's notes. The note window fills TfrmNotePrint's
 * inputs and runs it. The dialog offers all notes or a date range, or in single-note mode just the
 * current note. OK checks the typed dates and makes sure a printer has been chosen, asking for one
 * if Setup was never used. It then fills a NotePrintOptions and passes it with the note cursor to
 * PrintNoteReport. PrintNoteReport records the pages and hands them to the print job. The dialog
 * closes only when printing succeeds.
 */
#include "contacts/Noteprin.h"

#include "core/MainUtil.h"
#include "core/Printit.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/ReportCanvas.h"
#include "schedule/PickerCombo.h"
#include "platform/ui/DateEntry.h"
#include "schedule/Pickdate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr const char* kCaption = "Print a contact note";
constexpr const char* kSingle = "Print a single note for %1 %2";
constexpr const char* kAll = "Print ALL notes ";
constexpr const char* kRange = "Print selected range of notes";
constexpr const char* kTitle = "Note report for %1";
constexpr const char* kHeading = "Contact Notes";
constexpr const char* kContinued = "Note on %1 %2  (continued)";
constexpr const char* kPage = "Page ";
constexpr const char* kNotADate = "'%1' is not a valid date";

using mainutil::tr8;
using mainutil::fieldText;
using mainutil::fieldTime;

}  // namespace

// Parses with the same short date format the date boxes display, so whatever a box shows is
// accepted here; any text it cannot read becomes an exception carrying the kNotADate message,
// which callers show in an error box.
QDate NotePrintDate(const QString& text) {
  // As the date boxes read what is typed.
  const QDate d = ui::DateEntry::dateOf(text, utility::ShortDateFormat());
  if (!d.isValid()) throw std::runtime_error(tr8(kNotADate).arg(text).toStdString());
  return d;
}

// Builds the pages row by row: a centred title, the section heading, then each note's date/time
// row followed by its wrapped memo. Every page gets a footer with the page number, the contact
// name and today's date.
void PrintNoteReport(ui::print::PageRecorder& pages, dbe::Cursor& notes, const QString& name,
                     const NotePrintOptions& o) {
  using ui::print::reportFont;
  ui::print::ReportCanvas c(pages);
  c.setMargins(1, 0.5, 1, 0.5);
  c.setBodyBottom(10.5);
  const QFont body = reportFont(QStringLiteral("Times New Roman"), 9);
  const QFont heading =
      reportFont(QStringLiteral("Times New Roman"), 12, ui::print::Bold | ui::print::Italic | ui::print::Underline);
  const QFont dateFont = reportFont(QStringLiteral("Times New Roman"), 12, ui::print::Bold);
  const QString today = o.today.toString(utility::ShortDateFormat());
  // Runs for each page the canvas closes; the baseline sits 0.5 above the page bottom, inside the
  // bottom margin, so the footer stays clear of the body, which stops at 10.5.
  c.onFooter = [&] {
    c.setFont(reportFont(QStringLiteral("Times New Roman"), 10));
    const qreal base = c.pageHeight() - 0.5;
    c.printAt(tr8(kPage) + QString::number(c.pageNumber()), c.marginLeft(), base);
    c.printAt(name, c.pageWidth() / 2, base, Qt::AlignHCenter);
    c.printAt(today, c.pageWidth() - c.marginRight(), base, Qt::AlignRight);
  };
  auto section = [&] { c.printHeading(tr8(kHeading), 4, heading, body); };

  c.setFont(reportFont(QStringLiteral("Times New Roman"), 14));
  c.printCentered(tr8(kTitle).arg(name));
  c.newLine();
  section();

  const qreal column = 6.5;
  // Two columns for the date and the time, starting at 1 and 2.2, each 1.2 wide.
  const QList<ui::print::ReportColumn> cells = {{1, 1.2, true}, {2.2, 1.2, true}};
  auto printOne = [&] {
    const QDate date = mainutil::fieldDate(notes, "EventDate");
    // In range mode a note without a date, or one outside from..to, is skipped; e.g. with from..to
    // covering one week, a note dated the day after is left out. Single-note and all modes print
    // undated notes with a blank date.
    if (!o.all && !o.singleNote && (!date.isValid() || date < o.from || date > o.to)) return;
    const QString dateText = date.isValid() ? date.toString(utility::ShortDateFormat()) : QString();
    const QTime time = fieldTime(notes, "EventTime");
    const QString timeText = time.isValid() ? time.toString(utility::LongTimeFormat()) : QString();
    c.setFont(dateFont);
    c.setColumns(cells);
    c.printRow({dateText, timeText});
    c.setFont(body);
    const QString memo = fieldText(notes, "Memo");
    // A positive memoWidth wraps with the memo widget's own font and pixel width, so the printed
    // lines break where they did on screen; otherwise the text wraps at the 6.5 report column.
    const QStringList lines = o.memoWidth > 0 ? ui::print::wrapText(memo, o.memoFont, o.memoWidth)
                                              : c.wrap(memo, column);
    auto continued = [&] { c.printHeading(tr8(kContinued).arg(dateText, timeText), 0, heading, body); };
    // Fewer than 3 lines left would strand the date row at the page foot, so the memo starts a
    // fresh page under a "continued" heading instead; printLines reuses the same heading for any
    // later breaks.
    if (!lines.isEmpty() && c.linesLeft() < 3) {
      c.newPage();
      continued();
    }
    c.printLines(lines, 1, 2, continued);
    // When 2 or fewer lines remain after a note, the next note starts on a new page that repeats
    // the section heading.
    if (c.linesLeft() <= 2) {
      c.newPage();
      section();
    }
  };

  if (o.singleNote) {
    if (!notes.isEmpty()) printOne();
  } else if (!notes.isEmpty()) {
    // The walk moves the note window's own cursor; the bookmark brings it back to the row it was
    // on, so the window still shows the same note afterwards.
    const dbe::Bookmark at = notes.bookmark();
    mainutil::ControlsOff off(notes);
    for (notes.first(); !notes.eof(); notes.next()) printOne();
    if (at.valid()) notes.gotoBookmark(at);
  }
  c.finish();
}

// ---- window ----------------------------------------------------------------------

TfrmNotePrint::TfrmNotePrint(dbe::Cursor& notes, QWidget* parent) : QDialog(parent), notes_(notes) {
  setObjectName(QStringLiteral("frmNotePrint"));
  setWindowTitle(tr8(kCaption));
  auto* outer = new QVBoxLayout(this);
  pnlSingle = new QWidget(this);
  auto* single = new QHBoxLayout(pnlSingle);
  lblSingle = new QLabel(pnlSingle);
  single->addWidget(lblSingle);
  outer->addWidget(pnlSingle);

  pnlRange = new QWidget(this);
  auto* range = new QGridLayout(pnlRange);
  rbAll = new QRadioButton(tr8(kAll), pnlRange);
  rbRange = new QRadioButton(tr8(kRange), pnlRange);
  rbAll->setChecked(true);
  range->addWidget(rbAll, 0, 0, 1, 3);
  range->addWidget(rbRange, 1, 0, 1, 3);
  // Builds one grid row: label, date box and a "..." button. Each box routes its keys through this
  // dialog's eventFilter so that Ctrl+Enter opens the picker.
  auto dateRow = [this, range](int row, QLabel*& label, const char* text, ui::DateEntry*& edit,
                               QToolButton*& button) {
    label = new QLabel(tr8(text), pnlRange);
    edit = new ui::DateEntry(pnlRange);
    edit->setDisplayFormat(utility::ShortDateFormat());
    edit->setBlankAllowed(false);
    edit->installEventFilter(this);
    button = new QToolButton(pnlRange);
    button->setText(QStringLiteral("..."));
    button->setFocusPolicy(Qt::NoFocus);
    range->addWidget(label, row, 0);
    range->addWidget(edit, row, 1);
    range->addWidget(button, row, 2);
  };
  dateRow(2, lblStart, "Start date", edStart, btStart);
  dateRow(3, lblEnd, "End date", edEnd, btEnd);
  outer->addWidget(pnlRange);

  auto* buttons = new QHBoxLayout;
  btOK = new QPushButton(tr8("OK"), this);
  btOK->setDefault(true);
  btSetup = new QPushButton(tr8("Setup"), this);
  btCancel = new QPushButton(tr8("Cancel"), this);
  ui::setDropsEdits(btCancel);
  for (QPushButton* b : {btOK, btSetup, btCancel}) buttons->addWidget(b);
  outer->addLayout(buttons);

  // Any change to the All radio button re-runs enableRange, so the date widgets are only usable
  // while Range is chosen.
  connect(rbAll, &QRadioButton::toggled, this, &TfrmNotePrint::enableRange);
  connect(btStart, &QToolButton::clicked, this, [this] { pickDate(edStart); });
  connect(btEnd, &QToolButton::clicked, this, [this] { pickDate(edEnd); });
  // Editing either box may move the other so that start never comes after end; see keepOrder.
  connect(edStart, &QLineEdit::editingFinished, this, [this] { keepOrder(edStart); });
  connect(edEnd, &QLineEdit::editingFinished, this, [this] { keepOrder(edEnd); });
  connect(btOK, &QPushButton::clicked, this, &TfrmNotePrint::btOKClick);
  connect(btSetup, &QPushButton::clicked, this, &TfrmNotePrint::btSetupClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmNotePrint::~TfrmNotePrint() = default;

void TfrmNotePrint::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The inputs are set by the caller after construction, so the panels, label and dates are filled
  // in here rather than in the constructor. Both boxes start at the current note's date.
  pnlSingle->setVisible(singleNote);
  pnlRange->setVisible(!singleNote);
  lblSingle->setText(tr8(kSingle).arg(firstName, lastName));
  const QString d = noteDate.isValid() ? noteDate.toString(utility::ShortDateFormat()) : QString();
  edStart->setDate(noteDate);
  edEnd->setDate(noteDate);
  enableRange();
}

void TfrmNotePrint::enableRange() {
  const bool on = rbRange->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{edStart, edEnd, lblStart, lblEnd, btStart, btEnd})
    w->setEnabled(on);
}

// Opens the date picker on a box. Text that is not a date is reported first and the picker is not
// opened.
void TfrmNotePrint::pickDate(QLineEdit* edit) {
  try {
    NotePrintDate(edit->text());
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    return;
  }
  TextPickerCombo combo(edit);
  // The picker leaves the box unchanged and nothing further happens when PickDateForCombo returns
  // false.
  if (!PickDateForCombo(combo)) return;
  // The date picked is the box's value, as a date typed and left.
  if (auto* box = qobject_cast<ui::DateEntry*>(edit)) box->commit();
  keepOrder(edit);
}

// Resolves a start later than end by copying the box just changed into the other one. For example,
// with end on the 3rd, typing the 10th into start also sets end to the 10th. If either box holds
// no valid date, nothing changes.
void TfrmNotePrint::keepOrder(QLineEdit* changed) {
  const QDate start = ui::DateEntry::dateOf(edStart->text(), utility::ShortDateFormat());
  const QDate end = ui::DateEntry::dateOf(edEnd->text(), utility::ShortDateFormat());
  if (!start.isValid() || !end.isValid() || start <= end) return;
  if (changed == edStart)
    edEnd->setText(edStart->text());
  else
    edStart->setText(edEnd->text());
}

bool TfrmNotePrint::eventFilter(QObject* o, QEvent* e) {
  if ((o == edStart || o == edEnd) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The keypad flag is masked out so that Ctrl with the keypad Enter key counts the same as
    // Ctrl+Return.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
      pickDate(static_cast<QLineEdit*>(o));
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfrmNotePrint::btSetupClick() {
  // Edits a copy of the current choice, starting from defaults when there is none; cancelling the
  // setup dialog leaves the previous choice in place.
  auto choice = std::make_unique<ui::print::PrintChoice>(choice_ ? *choice_ : ui::print::PrintChoice{});
  if (ui::print::choosePrint(this, *choice)) choice_ = std::move(choice);
}

void TfrmNotePrint::btOKClick() {
  NotePrintOptions o;
  o.singleNote = singleNote;
  // Single-note mode always counts as all, so the range filter in PrintNoteReport never hides the
  // one note.
  o.all = singleNote || rbAll->isChecked();
  try {
    if (!o.all) {
      // The dates as typed; one that is no date is said and keeps the focus.
      if (!edStart->commit() || !edEnd->commit()) return;
      o.from = NotePrintDate(edStart->text());
      o.to = NotePrintDate(edEnd->text());
    }
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    return;
  }
  // Without a printer chosen in Setup, OK asks where the pages go.
  if (!choice_) {
    auto choice = std::make_unique<ui::print::PrintChoice>();
    if (!ui::print::choosePrint(this, *choice)) return;
    choice_ = std::move(choice);
  }
  o.memoFont = memoFont;
  o.memoWidth = memoWidth;
  // The date is taken at OK time, so the footer shows the day the report was printed.
  o.today = QDate::currentDate();
  try {
    ui::print::PrintJob job(*choice_);
    ui::print::PageRecorder pages(job.pageLayout(), job.resolution());
    PrintNoteReport(pages, notes_, contactName, o);
    job.print(pages);
  } catch (const ui::print::PrintError& e) {
    ui::print::showPrintFailure(e, this);
    return;
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  accept();
}
