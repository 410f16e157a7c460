/*
 * Runs the record-accepting step of the import: the dialog shows each source record's mapped
 * fields in a list and hands accepted records to a RecordImporter that writes to the contact
 * cursor. Single accept and reject go through shownextrecord, while accept-all and random
 * acceptance pass the rest of the source to importAllRecords, whose loop calls back into
 * refreshCounters and cancelRequested. The globals AbortRequested and ImportCancelled carry a
 * cancel from the button into that loop. Every ending path sets ended_ and stamps the target's
 * DATABASE.DB rows through StampImport, either via quitimport or via btCancelClick.
 */
#include "import/Doimpwin.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "import/Accept.h"
#include "import/Doimp.h"
#include "import/Frandom.h"
#include "import/Forms.h"
#include "import/Impgen.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace obimport {

// Set by bt2CancelClick, possibly while the loop is pumping events in refreshCounters;
// cancelRequested consumes it and clears it again.
bool AbortRequested = false;
// Stays true once the user confirms, so every later cancelRequested call in the same loop also
// returns true; the constructor resets both flags for each new dialog.
bool ImportCancelled = false;

namespace {

// Example: counter refreshes asked for at 0, 40 and 120 ms into a loop are shown at 0 and 120 ms
// only.
constexpr int kRefreshMs = 100;

// The first row of the settings table is read; on any exception the message is shown and default
// settings are returned, so the import still goes ahead.
ImportSettings readSettings() {
  try {
    auto table = dbe::Session::instance().database(globals::kAlias).table(tables::kSettings);
    table->open();
    table->first();
    return ReadImportSettings(*table);
  } catch (const std::exception& e) {
    ui::showException(e);
    return {};
  }
}

// Table sources read their values by zero-based field index, the others by splitting CurrentLine;
// shownextrecord picks the reader from this.
bool isTableSource() { return SourceType == kDBaseTable || SourceType == kParadoxTable; }

}  // namespace

// Returns true even when no row's DB matches TargetDB, because a pass with no matching row throws
// nothing.
bool StampImport(int acceptedCount) {
  try {
    auto table = dbe::Session::instance().database(globals::kAlias).table(tables::kDatabase);
    table->open();
    const QDateTime now = common::Now();
    const std::string target = TargetDB.toStdString();
    for (table->first(); !table->eof(); table->next()) {
      if (table->fieldByName("DB").asString() != target) continue;
      table->edit();
      // The date is stored as a day number and the time as milliseconds since midnight, both taken
      // from the same Now() so they agree.
      table->fieldByName("DateImport").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
      table->fieldByName("TimeImport").setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()});
      table->fieldByName("NumImport").setAsInteger(acceptedCount);
      table->post();
    }
    return true;
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
}

TfrmDoimp::TfrmDoimp(dbe::Cursor& contact, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Accept records"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  Label4 = new QLabel(QStringLiteral("Step Four:"), this);
  QFont bold = Label4->font();
  bold.setBold(true);
  Label4->setFont(bold);
  Label5 = new QLabel(QStringLiteral(" Select records from the source file to be placed into Ombrex."), this);
  datalist = new QListWidget(this);
  datalist->setProperty("helpContext", 800);
  CheckBox1 = new QCheckBox(QStringLiteral("C&onvert to mixed case. (JOHN SMITH becomes John Smith)"), this);

  Panel1 = new QFrame(this);
  BtAcceptOne = new QPushButton(QStringLiteral("&Accept this contact"), Panel1);
  BtAcceptOne->setDefault(true);
  BtReject = new QPushButton(QStringLiteral("&Reject this contact"), Panel1);
  BtAll = new QPushButton(QStringLiteral("Accep&t all contacts"), Panel1);
  BtnRandom = new QPushButton(QStringLiteral("Acce&pt random"), Panel1);
  btCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
  btHelp = new QPushButton(QStringLiteral("&Help"), Panel1);
  auto* choices = new QVBoxLayout(Panel1);
  for (QPushButton* b : {BtAcceptOne, BtReject, BtAll, BtnRandom, btCancel, btHelp}) choices->addWidget(b);
  choices->addStretch();

  Panel2 = new QFrame(this);
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Raised);
  lblAccepted = new QLabel(QStringLiteral("0"), Panel2);
  lblRejected = new QLabel(QStringLiteral("0"), Panel2);
  lblTotal = new QLabel(QStringLiteral("0"), Panel2);
  bt2Cancel = new QPushButton(QStringLiteral("&Cancel import"), Panel2);
  auto* progress = new QGridLayout(Panel2);
  progress->addWidget(new QLabel(QStringLiteral("Progress Indicator"), Panel2), 0, 0, 1, 2);
  progress->addWidget(new QLabel(QStringLiteral("Accepted:"), Panel2), 1, 0);
  progress->addWidget(lblAccepted, 1, 1);
  progress->addWidget(new QLabel(QStringLiteral("Rejected:"), Panel2), 2, 0);
  progress->addWidget(lblRejected, 2, 1);
  progress->addWidget(new QLabel(QStringLiteral("Total:"), Panel2), 3, 0);
  progress->addWidget(lblTotal, 3, 1);
  progress->addWidget(bt2Cancel, 4, 0, 1, 2);
  progress->setRowStretch(5, 1);
  Panel2->setVisible(false);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(datalist, 1);
  left->addWidget(CheckBox1);
  body->addLayout(left, 1);
  body->addWidget(Panel1);
  body->addWidget(Panel2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label4);
  layout->addWidget(Label5);
  layout->addLayout(body, 1);
  for (QWidget* w : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(BtAcceptOne),
                     static_cast<QWidget*>(BtReject), static_cast<QWidget*>(BtAll), static_cast<QWidget*>(BtnRandom)}) {
    w->setProperty("helpContext", 2350);
  }
  resize(620, 380);

  connect(BtAcceptOne, &QPushButton::clicked, this, &TfrmDoimp::btAcceptOneClick);
  connect(BtReject, &QPushButton::clicked, this, &TfrmDoimp::btRejectClick);
  connect(BtAll, &QPushButton::clicked, this, &TfrmDoimp::btAllClick);
  connect(BtnRandom, &QPushButton::clicked, this, &TfrmDoimp::btRandomClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmDoimp::btCancelClick);
  connect(bt2Cancel, &QPushButton::clicked, this, &TfrmDoimp::bt2CancelClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmDoimp::btHelpClick);

  // FormCreate
  AbortRequested = false;
  ImportCancelled = false;
  ClearRecordBuffer();
  ResetAcceptCounters();
  importer_ = std::make_unique<RecordImporter>(contact, readSettings());
  importer_->refreshCounters = [this] { refreshCounters(); };
  // The checkbox only sets a flag on the importer, so the change applies to the next record
  // imported, not to the one already listed.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { importer_->mixedCase = on; });
  if (!importer_->startReading()) {
    // The source's own message has said why it cannot be read.
    quitimport();
    return;
  }
  shownextrecord();
  updatestatus();
}

TfrmDoimp::~TfrmDoimp() = default;

// Callers should use this rather than exec(), since an import that ended in the constructor must
// not open an empty modal dialog.
int TfrmDoimp::run() { return ended_ ? result() : exec(); }

void TfrmDoimp::shownextrecord() {
  datalist->clear();
  // Reading happens before the list is filled, so an End or Damaged result leaves the list empty
  // and ends the import.
  switch (importer_->readNextRecord()) {
    case RecordImporter::ReadResult::End:
      utility::ShowErrorBox(SourceType == kOneFieldPerLine ? QStringLiteral("That was the last record")
                                                           : QStringLiteral("The record is empty"),
                            this);
      quitimport();
      return;
    case RecordImporter::ReadResult::Damaged:
      // The importer has named the record; the import ends as at the source's end.
      quitimport();
      return;
    case RecordImporter::ReadResult::Record: break;
  }
  const bool table = isTableSource();
  // ImportMapping is indexed from 1, and the loop stops at whichever of SourceFieldCount and
  // kMaxSourceFields is smaller; unmapped fields are skipped.
  for (int i = 1; i <= SourceFieldCount && i <= kMaxSourceFields; ++i) {
    const QString& target = ImportMapping[i];
    if (target.isEmpty()) continue;
    // Table fields are numbered from 0, hence i - 1, while CsvField takes the 1-based position on
    // the current line.
    const QString value = table ? TableFieldAsText(i - 1, 0) : CsvField(CurrentLine, i);
    const int pseudo = PseudoFieldNumber(target);
    // A nonzero pseudo field number shows its caption instead of the mapped target name.
    datalist->addItem((pseudo ? PseudoFieldCaptions[pseudo] : target) + QStringLiteral(": ") + value);
  }
  // Recomputed after every record shown, so the acceptance probability follows the counts as they
  // change.
  UpdateAcceptProbability();
}

void TfrmDoimp::updatestatus() {
  lblRejected->setText(QString::number(RejectedCount));
  lblAccepted->setText(QString::number(AcceptedCount));
  lblTotal->setText(QString::number(AcceptedCount + RejectedCount));
}

void TfrmDoimp::refreshCounters() {
  // An invalid timer always refreshes, which is why importAllRecords invalidates it before the
  // loop; processMessages lets the cancel button be pressed while the loop runs.
  if (sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kRefreshMs) return;
  updatestatus();
  ui::processMessages();
  sinceRefresh_.start();
}

bool TfrmDoimp::cancelRequested() {
  if (AbortRequested) {
    // Cleared before the question is asked, so answering No lets the loop carry on until the
    // button is pressed again.
    AbortRequested = false;
    if (ui::messageBox(QStringLiteral("Do you really wish to cancel the operation? "),
                       QStringLiteral("Cancel operation?"), ui::Icon::None, ui::Buttons::YesNo, ui::Sound::None,
                       this) == ui::IdYes) {
      ImportCancelled = true;
    }
  }
  return ImportCancelled;
}

void TfrmDoimp::quitimport() {
  // ended_ makes this run once, though the loop end, a stopped importer and the source's end can
  // each reach it.
  if (ended_) return;
  ended_ = true;
  // Built before the files are closed so it shows the count of this import.
  const QString message = QStringLiteral("Finished. Imported %1 records.").arg(AcceptedCount);
  CloseImportFiles();
  utility::ShowInfoBox(message, this);
  SaveImpSpec();
  finished();
  setResult(QDialog::Accepted);
  // done() is only called on a shown window; before exec() the stored result alone is enough for
  // run().
  if (isVisible()) done(QDialog::Accepted);
}

void TfrmDoimp::finished() { StampImport(AcceptedCount); }

void TfrmDoimp::btAcceptOneClick() {
  if (ended_) return;
  importer_->importonerecord();
  updatestatus();
  // A stopped importer ends the import here, before the record buffer is cleared and the next
  // record read.
  if (importer_->stopped()) {
    quitimport();
    return;
  }
  // Cleared before the next read so no value from the accepted record is left in the next one.
  ClearRecordBuffer();
  shownextrecord();
}

void TfrmDoimp::btRejectClick() {
  if (ended_) return;
  // Only the rejected label is updated here; the record is simply skipped by reading the next one.
  ++RejectedCount;
  lblRejected->setText(QString::number(RejectedCount));
  shownextrecord();
}

void TfrmDoimp::btAllClick() {
  if (ended_) return;
  // A certainty of 1.0 in percent mode makes importAllRecords' random selection a full acceptance.
  AcceptProbability = 1.0;
  RandomByPercent = true;
  importAllRecords();
}

void TfrmDoimp::btRandomClick() {
  if (ended_) return;
  TfrmRandom random(this);
  connect(&random, &TfrmRandom::helpRequested, this, [this](int context) { ShowHelpContext(context, this); });
  // A cancelled random dialog changes nothing and the user stays in the one-record-at-a-time view.
  if (random.exec() != QDialog::Accepted) return;
  // In percent mode the random dialog already set AcceptProbability; for the accept-X choice
  // UpdateAcceptProbability is called before the loop starts.
  if (!RandomByPercent) UpdateAcceptProbability();
  importAllRecords();
}

void TfrmDoimp::importAllRecords() {
  // The per-record buttons are hidden and the progress panel shown, so only the cancel button is
  // usable while the loop runs.
  Panel1->setVisible(false);
  Panel2->setVisible(true);
  // looping_ turns Escape and window closing into cancel requests for the duration of the loop.
  looping_ = true;
  sinceRefresh_.invalidate();
  // Blocks until the source ends or cancelRequested returns true; the window stays responsive only
  // through the events processed in refreshCounters.
  importer_->importAll(true, [this] { return cancelRequested(); });
  looping_ = false;
  updatestatus();
  // Reached after a cancel too, so the records already accepted are reported, saved to the spec
  // and stamped.
  quitimport();
}

void TfrmDoimp::btCancelClick() {
  if (ended_) return;
  ended_ = true;
  // The spec path is cleared so this import's specification is not kept; unlike quitimport, no
  // message is shown and no spec saved, but DATABASE.DB is still stamped.
  SpecFilePath.clear();
  SpecLoaded = false;
  finished();
  QDialog::reject();
}

void TfrmDoimp::bt2CancelClick() { AbortRequested = true; }

void TfrmDoimp::btHelpClick() { ShowHelpContext(2309, this); }

// Escape maps to the cancel that fits the moment: a cancel request during the loop, the Cancel
// button before the end, a plain close after it.
void TfrmDoimp::reject() {
  if (looping_) {
    bt2CancelClick();
  } else if (!ended_) {
    btCancelClick();
  } else {
    QDialog::reject();
  }
}

void TfrmDoimp::closeEvent(QCloseEvent* event) {
  if (looping_) {
    bt2CancelClick();
    // Ignoring the close keeps the dialog alive under the running loop; the loop then asks whether
    // to cancel.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace obimport
