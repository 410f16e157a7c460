/*
 * Shows a report's recorded pages in a modal dialog, with a row of zoom, paging, print, help and
 * close buttons and two number boxes above a PreviewView. The view holds the page and the zoom.
 * Its pageChanged and zoomChanged signals update the boxes and the page label. The boxes are read
 * when the user leaves them or presses Return, and they set the view. The pages reach the view
 * only at the first show. pages_ is a reference, so the recorder must outlive the dialog, as it
 * does in ShowReportPreview.
 */
#include "letters/Preview.h"

#include "platform/ui/Help.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PreviewView.h"
#include "platform/ui/print/PrintJob.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kCaption = "Report print preview";
constexpr const char* kPage = "Page ";
constexpr const char* kOf = " of ";
constexpr int kHelpContext = 3610;
constexpr int kScrollUnits = 20;

QString tr8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TfrmRepPreview::TfrmRepPreview(const ui::print::PageRecorder& pages, QWidget* parent)
    : QDialog(parent), pages_(pages) {
  setObjectName(QStringLiteral("frmRepPreview"));
  setWindowTitle(tr8(kCaption));
  auto* outer = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  // Every tool button is made NoFocus, so a click never takes the keyboard focus from the number
  // boxes or the dialog.
  auto button = [this, tools](const char* text, const char* hint) {
    auto* b = new QToolButton(this);
    b->setText(tr8(text));
    if (hint) b->setToolTip(tr8(hint));
    b->setFocusPolicy(Qt::NoFocus);
    tools->addWidget(b);
    return b;
  };
  SBZoomIn = button("+", "Zoom In");
  SBZoomOut = button("-", "Zoom Out");
  SBZoomPageWidth = button("<->", "Zoom Page Width");
  SBZoomPage = button("[ ]", "Zoom Whole Page");
  tools->addWidget(new QLabel(tr8("Zoom %"), this));
  ZoomEdit = new ui::NumberLine(this, 1, ui::print::PreviewView::kMinZoom, ui::print::PreviewView::kMaxZoom);
  ZoomEdit->setMaximumWidth(60);
  tools->addWidget(ZoomEdit);
  SBPrevPage = button("<", "Prev Page (PgUp key)");
  SBNextPage = button(">", "Next Page (PgDn key)");
  tools->addWidget(new QLabel(tr8("Page #"), this));
  // The page box starts with the range 1 to 1; pageChange widens it once the view reports its
  // pages.
  PageEdit = new ui::NumberLine(this, 0, 1, 1);
  PageEdit->setMaximumWidth(50);
  tools->addWidget(PageEdit);
  PageLabel = new QLabel(tr8("Page 1 of 1"), this);
  tools->addWidget(PageLabel);
  tools->addStretch(1);
  SBPrint = button("Print", nullptr);
  SBDone = button("Close print preview", nullptr);
  sbHelp = button("Help", nullptr);
  outer->addLayout(tools);
  FilePreview1 = new ui::print::PreviewView(this);
  // The view takes no focus either, so it never takes the navigation keys that keyPressEvent
  // handles.
  FilePreview1->setFocusPolicy(Qt::NoFocus);
  outer->addWidget(FilePreview1, 1);

  // Return or Enter in either box is caught by eventFilter and applies that box at once, and the
  // key goes no further.
  for (QLineEdit* e : {ZoomEdit, PageEdit}) e->installEventFilter(this);
  connect(SBZoomIn, &QToolButton::clicked, FilePreview1, &ui::print::PreviewView::zoomIn);
  connect(SBZoomOut, &QToolButton::clicked, FilePreview1, &ui::print::PreviewView::zoomOut);
  connect(SBZoomPageWidth, &QToolButton::clicked, FilePreview1, &ui::print::PreviewView::zoomPageWidth);
  connect(SBZoomPage, &QToolButton::clicked, FilePreview1, &ui::print::PreviewView::zoomWholePage);
  connect(SBPrevPage, &QToolButton::clicked, this, [this] { FilePreview1->setPage(FilePreview1->page() - 1); });
  connect(SBNextPage, &QToolButton::clicked, this, [this] { FilePreview1->setPage(FilePreview1->page() + 1); });
  connect(SBPrint, &QToolButton::clicked, this, &TfrmRepPreview::SBPrintClick);
  connect(SBDone, &QToolButton::clicked, this, &QDialog::accept);
  connect(sbHelp, &QToolButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  // Whatever changes the view (a button, a key or a box), these keep the boxes and the page label
  // in step.
  connect(FilePreview1, &ui::print::PreviewView::pageChanged, this, &TfrmRepPreview::pageChange);
  connect(FilePreview1, &ui::print::PreviewView::zoomChanged, this, &TfrmRepPreview::zoomChange);
  connect(ZoomEdit, &QLineEdit::editingFinished, this, &TfrmRepPreview::ZoomEditExit);
  connect(PageEdit, &QLineEdit::editingFinished, this, &TfrmRepPreview::PageEditExit);

  // The window takes the whole screen.
  if (const QScreen* s = QGuiApplication::primaryScreen()) resize(s->availableGeometry().size());
}

TfrmRepPreview::~TfrmRepPreview() = default;

// The first show hands the pages to the view and starts at page-width zoom; shown_ keeps a later
// show from resetting the zoom the user chose. zoomChange is called directly so the box shows the
// starting zoom even if no zoomChanged came.
void TfrmRepPreview::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  FilePreview1->setPages(&pages_);
  FilePreview1->zoomPageWidth();
  zoomChange(FilePreview1->zoom());
}

void TfrmRepPreview::pageChange(int page) {
  // The range follows the page count each time and never falls below 1 to 1, even with no pages.
  // On page 3 of 7 the range is 1 to 7 and the label reads "Page 3 of 7".
  PageEdit->setRange(1, std::max(1, FilePreview1->pageCount()));
  PageEdit->showValue(page);
  PageLabel->setText(tr8(kPage) + QString::number(page) + tr8(kOf) + QString::number(FilePreview1->pageCount()));
}

void TfrmRepPreview::zoomChange(double zoom) { ZoomEdit->showValue(zoom); }

// The zoom and the page typed are read as every number box reads; a text
// that does not read, or a zoom or page out of range, is refused with a
// message, and the view stays as it was.
void TfrmRepPreview::ZoomEditExit() {
  // Before read() gets it, z is the view's zoom to one decimal: 123.456 becomes 1234.56, then
  // 1235, then 123.5. A refused text returns here with the view unchanged.
  double z = std::round(FilePreview1->zoom() * 10) / 10;
  if (!ZoomEdit->read(z)) return;
  // setZoom is skipped only when the value read matches the view's unrounded zoom within
  // qFuzzyCompare's tolerance.
  if (!qFuzzyCompare(z, FilePreview1->zoom())) FilePreview1->setZoom(z);
  zoomChange(FilePreview1->zoom());
}

void TfrmRepPreview::PageEditExit() {
  // The page goes through a double for read(); int() then drops any fraction, so 3.7 would ask for
  // page 3.
  double n = FilePreview1->page();
  if (!PageEdit->read(n)) return;
  if (int(n) != FilePreview1->page()) FilePreview1->setPage(int(n));
  PageEdit->showValue(FilePreview1->page());
}

void TfrmRepPreview::SBPrintClick() {
  ui::print::PrintChoice choice;
  choice.fromPage = 1;
  choice.toPage = FilePreview1->pageCount();
  if (!ui::print::choosePrint(this, choice, FilePreview1->pageCount())) return;
  // A "from" page of 0 is page 1; a "to" page out of range is the last page.
  const int count = FilePreview1->pageCount();
  if (choice.fromPage < 1) choice.fromPage = 1;
  // With 5 pages, a "to" page of 9 or of 0 becomes 5, and copies below 1 become 1.
  if (choice.toPage < 1 || choice.toPage > count) choice.toPage = count;
  if (choice.copies < 1) choice.copies = 1;
  try {
    ui::print::PrintJob job(choice);
    job.print(pages_);
  } catch (const ui::print::PrintError& e) {
    ui::print::showPrintFailure(e, this);
  }
}

bool TfrmRepPreview::eventFilter(QObject* o, QEvent* e) {
  if ((o == ZoomEdit || o == PageEdit) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (o == ZoomEdit)
        ZoomEditExit();
      else
        PageEditExit();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfrmRepPreview::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_PageUp: FilePreview1->setPage(FilePreview1->page() - 1); return;
    case Qt::Key_PageDown: FilePreview1->setPage(FilePreview1->page() + 1); return;
    // Home goes to page 1, and Up and Down scroll kScrollUnits lines. Escape accepts rather than
    // rejects, as the Close button does.
    case Qt::Key_Home: FilePreview1->setPage(1); return;
    case Qt::Key_Down: FilePreview1->scrollLines(kScrollUnits); return;
    case Qt::Key_Up: FilePreview1->scrollLines(-kScrollUnits); return;
    case Qt::Key_Escape: accept(); return;
    default: QDialog::keyPressEvent(e);
  }
}

// The dialog lives on the stack and exec blocks, so `pages` outlives every use of it.
void ShowReportPreview(const ui::print::PageRecorder& pages, QWidget* parent) {
  TfrmRepPreview preview(pages, parent);
  preview.exec();
}
