/*
 * Counts the records of the import source while the window shows the running total and a Cancel
 * button. The first show calls doit. A dBASE or Paradox source asks the table for its count. Any
 * other source is read again through a FileObject of its own, one line or record at a time. The
 * label is updated and events are let through every 10 lines, so a Cancel click can set
 * CountCancelled and end the loop. Every path ends in UpdateAcceptProbability, which reads
 * RecordTotal.
 */
#include "import/Count.h"

#include "import/Accept.h"
#include "import/Files.h"
#include "import/Impgen.h"
#include "import/SourceTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace obimport {

TfrmCount::TfrmCount(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Counting Records"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Label1 = new QLabel(QStringLiteral("Now counting records ... standby"), this);
  Panel1 = new QFrame(this);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Label2 = new QLabel(QStringLiteral("0"), Panel1);
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->addWidget(Label2);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setProperty("helpContext", 2300);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Panel1);
  layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(CancelBtn, &QPushButton::clicked, this, &TfrmCount::CancelBtnClick);
  FormCreate();
}

void TfrmCount::FormCreate() {
  RecordTotal = 0;
  CountCancelled = false;
}

void TfrmCount::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TfrmCount::FormShow() {
  // showEvent runs on every show, and doit pumps events while it runs, so the flag lets only the
  // first show count.
  if (counted_) return;
  counted_ = true;
  doit();
}

void TfrmCount::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TfrmCount::FormClose() { RecordTotal = 0; }

void TfrmCount::CancelBtnClick() { CountCancelled = true; }

void TfrmCount::doit() {
  if (SourceType == kDBaseTable || SourceType == kParadoxTable) {
    try {
      RecordTotal = static_cast<int>(tblsource().countRecords());
    } catch (const std::exception&) {
      // The import itself reports where the table is damaged.
      RecordTotal = 0;
    }
    UpdateAcceptProbability();
    return;
  }
  RecordTotal = 0;
  CountCancelled = false;
  // The count reads the file a second time, through a file of its own: the
  // source stays where the import stands and the record on show is kept.
  FileObject f(SourceFile().name, QStringLiteral("Source file"));
  // RecordTotal is already 0 here, so a file that cannot be opened counts as empty.
  if (!f.Assign() || !f.Reset() || f.status != FileObject::kBound) {
    f.Close();
    UpdateAcceptProbability();
    return;
  }
  const LineMode mode = SourceType == kCommaDelimited ? LineMode::Record : LineMode::Field;
  int lines = 0;
  while (!CountCancelled && !f.Eof()) {
    ReadSourceLine(f, mode);
    ++lines;
    if (lines % 10 == 0) {
      Label2->setText(QString::number(lines));
      // The Cancel click is delivered here, inside the loop. Updating only every tenth line keeps
      // the pumping cheap.
      QCoreApplication::processEvents();
    }
  }
  const bool readOk = f.status == FileObject::kBound;
  f.Close();
  // Each record is SourceFieldCount lines. For example, 31 lines at 3 fields give 10 records, and
  // the partial record is dropped.
  if (SourceType == kOneFieldPerLine && SourceFieldCount > 0) lines /= SourceFieldCount;
  RecordTotal = CountCancelled || !readOk ? 0 : lines;
  Label2->setText(QString::number(RecordTotal));
  UpdateAcceptProbability();
}

}  // namespace obimport
