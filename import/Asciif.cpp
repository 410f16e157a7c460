/*
 * Runs the field-assignment step. For each source field in turn it shows up to eight samples and
 * lets the user pick a target from a list rebuilt after every choice. It records the pick with
 * AssignTarget, which also rules out the pseudo-fields the pick conflicts with. Text sources get
 * their samples from SourceSamples, which rereads the file from its start and keeps the entries;
 * table sources are read with TableFieldAsText. Showing the window resets the mapping and starts
 * again at field 1. Each assignment advances position_ until the source's field count is passed,
 * or, for a file with one field per line, until Next Record fixes the count.
 */
#include "import/Asciif.h"

#include "core/Alias.h"
#include "core/Companions.h"
#include "import/Dateform.h"
#include "import/Files.h"
#include "import/Forms.h"
#include "import/Impgen.h"
#include "import/SourceTable.h"
#include "platform/ui/LongLoop.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include <initializer_list>

namespace obimport {

namespace {

// Target codes are contact field names cut to this many characters: a 25-character name gives a
// 20-character code.
constexpr int kCodeChars = 20;
// Samples kept per field, one per Edits box.
constexpr int kSampleLimit = 8;
// Reads tried per field: empty samples of non-line sources are skipped, so up to this many reads
// are spent gathering kSampleLimit.
constexpr int kSampleReads = 50;

// A set flag keeps the pseudo-field out of every later TargetFieldList built in the run.
void ruleOut(std::initializer_list<int> pseudoFields) {
  for (int n : pseudoFields) PseudoFieldFlags[n] = true;
}

void addPseudo(QList<TargetItem>& items, int number) {
  // Only pseudo-fields whose flag is still clear are offered.
  if (!PseudoFieldFlags[number]) items.append({PseudoFieldCaptions[number], PseudoFieldCode(number)});
}

// Only these source types have field names to show in LblField.
bool isTableSource() { return SourceType == kDBaseTable || SourceType == kParadoxTable; }

// The name of source table field `position` (from 1).
QString sourceFieldName(int position) {
  // An out-of-range position gives an empty name, shown as "(Field: )".
  if (position < 1 || position > tblsource().fieldCount()) return QString();
  return QString::fromStdString(tblsource().fieldDef(position - 1).name);
}

}  // namespace

QList<TargetItem> TargetFieldList(const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow) {
  // Captions load once, on the first list built.
  if (PseudoFieldCaptions[1].isEmpty()) LoadPseudoFieldCaptions();
  QList<TargetItem> items;
  // Pseudo-field 1 always heads the list and is never ruled out.
  items.append({PseudoFieldCaptions[1], PseudoFieldCode(1)});
  const auto& fields = ContactFields();
  for (size_t pos = 0; pos < fields.size(); ++pos) {
    const QString name = QString::fromStdString(fields[pos].name);
    // Fields past the end of FieldUseMarks count as unmarked.
    const int mark = pos < FieldUseMarks.size() ? FieldUseMarks[pos] : 0;
    // A field with a use mark drops out of the list, except Memo, which stays offered.
    if ((mark == 0 || name == QLatin1String("Memo")) && !alias::IsHiddenField(name, 2)) {
      items.append({alias::FieldCaption(name, databaseRow, settingsRow), name.left(kCodeChars)});
    }
    // The pseudo-fields come right after these three fields, whether or not the field itself was
    // listed; after FirstName the order is 6, 2, 3.
    if (name == QLatin1String("FirstName")) {
      for (int n : {6, 2, 3}) addPseudo(items, n);
    } else if (name == QLatin1String("Zip")) {
      for (int n : {7, 4, 5}) addPseudo(items, n);
    } else if (name == QLatin1String("Addr2")) {
      addPseudo(items, 8);
    }
  }
  return items;
}

void AssignTarget(int position, const QString& code) {
  AssignSourceField(position, code);
  // A pseudo-field choice rules out its own group: picking 5 rules out 4, 5 and 7, while picking 4
  // rules out only 4 and 5.
  switch (PseudoFieldNumber(code)) {
    // Pseudo-field 1 rules nothing out, so it can be picked for any number of fields.
    case 1: return;
    case 2:
    case 3:
    case 6: ruleOut({2, 3, 6}); return;
    case 4: ruleOut({4, 5}); return;
    case 5: ruleOut({4, 5, 7}); return;
    case 7: ruleOut({5, 7}); return;
    case 8: ruleOut({8}); return;
    default: break;
  }
  // Plain fields rule out the pseudo-fields that would also fill them: picking City removes 4 and
  // 5 from every later list.
  if (code == QLatin1String("FirstName") || code == QLatin1String("LastName")) {
    ruleOut({2, 3});
  } else if (code == QLatin1String("City") || code == QLatin1String("State")) {
    ruleOut({4, 5});
  } else if (code == QLatin1String("Zip")) {
    ruleOut({5});
  } else if (code == QLatin1String("Addr1") || code == QLatin1String("Addr2")) {
    ruleOut({8});
  }
}

bool IsDateTarget(const QString& code) {
  const int pos = ContactFieldPosition(code, true);
  // Any code ContactFieldPosition does not find is not a date.
  if (pos < 0) return false;
  const dbe::FieldType type = ContactFields()[pos].type;
  return type == dbe::FieldType::Date || type == dbe::FieldType::DateTime;
}

TFrmascii::TFrmascii(const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow, QWidget* parent)
    : QDialog(parent), databaseRow_(databaseRow), settingsRow_(settingsRow) {
  setWindowTitle(QStringLiteral("Assign source fields to Ombrex fields"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setToolTip(QStringLiteral("Choose Next Record when you have reached the first record in your field a second time."));

  Label5 = new QLabel(QStringLiteral("Step Three:"), this);
  QFont bold = Label5->font();
  bold.setBold(true);
  Label5->setFont(bold);
  Label7 = new QLabel(QStringLiteral("Assign source file fields to corresponding Ombrex fields"), this);
  Label6 = new QLabel(QStringLiteral("Each of the fields from the Source File will be presented to you one at a time. "
                                     "Select the proper Ombrex field and click on the Assign button."),
                      this);
  Label6->setWordWrap(true);
  Label1 = new QLabel(QStringLiteral("Assign to the Ombrex field based on the arrows. (<<<<<)"), this);

  PnlEdits = new QFrame(this);
  PnlEdits->setFrameShape(QFrame::Panel);
  PnlEdits->setFrameShadow(QFrame::Sunken);
  auto* editsLayout = new QVBoxLayout(PnlEdits);
  editsLayout->addWidget(new QLabel(QStringLiteral("Actual Data from the Source File for"), PnlEdits));
  LblSrcField = new QLabel(QStringLiteral("Field No. 1"), PnlEdits);
  LblField = new QLabel(QStringLiteral("(Field Name)"), PnlEdits);
  LblField->setVisible(false);
  editsLayout->addWidget(LblSrcField);
  editsLayout->addWidget(LblField);
  // Eight read-only boxes, filled by SetEdits for sources other than one field per line.
  for (QLineEdit*& edit : Edits) {
    edit = new QLineEdit(PnlEdits);
    edit->setReadOnly(true);
    editsLayout->addWidget(edit);
  }
  sourcedata = new QListWidget(this);
  sourcedata->setProperty("helpContext", 600);

  FieldNames = new QListWidget(this);
  used = new QListWidget(this);
  Label4 = new QLabel(QStringLiteral("Hint: Select (not used) if you can't find a matching field."), this);
  BtAssign = new QPushButton(QStringLiteral("&Assign>>>"), this);
  BtAssign->setDefault(true);
  BtAssign->setToolTip(QStringLiteral("Choose Assign to select the matching Ombrex field."));
  BtNextRecord = new QPushButton(QStringLiteral("&Next Record"), this);
  BtRetry = new QPushButton(QStringLiteral("&Start over"), this);
  btCancel = new QPushButton(QStringLiteral("&Cancel and exit"), this);
  BtHelp = new QPushButton(QStringLiteral("&Help"), this);

  auto* fieldsLabel = new QLabel(QStringLiteral("&Ombrex Fields:"), this);
  fieldsLabel->setBuddy(FieldNames);
  auto* usedLabel = new QLabel(QStringLiteral("Selected Fields:"), this);

  auto* grid = new QGridLayout;
  // PnlEdits and sourcedata share this cell; prepareascii makes only one of them visible.
  grid->addWidget(PnlEdits, 1, 0);
  grid->addWidget(sourcedata, 1, 0);
  grid->addWidget(fieldsLabel, 0, 1);
  grid->addWidget(FieldNames, 1, 1);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(BtAssign);
  middle->addWidget(BtNextRecord);
  middle->addStretch();
  grid->addLayout(middle, 1, 2);
  grid->addWidget(usedLabel, 0, 3);
  grid->addWidget(used, 1, 3);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Label4, 1);
  buttons->addWidget(BtRetry);
  buttons->addWidget(btCancel);
  buttons->addWidget(BtHelp);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label5);
  layout->addWidget(Label7);
  layout->addWidget(Label6);
  layout->addWidget(Label1);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);
  // Runs after sourcedata's own context is set and before BtHelp's, so sourcedata keeps 600,
  // BtHelp ends with 2306, and every other child gets 2342.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (!w->property("helpContext").isValid()) w->setProperty("helpContext", 2342);
  }
  BtHelp->setProperty("helpContext", 2306);
  resize(760, 480);

  connect(BtAssign, &QPushButton::clicked, this, &TFrmascii::btAssignClick);
  connect(FieldNames, &QListWidget::itemClicked, this, &TFrmascii::FieldNamesClick);
  // Every selection change re-enables or disables Assign and Next Record; a double click assigns
  // at once.
  connect(FieldNames, &QListWidget::itemSelectionChanged, this, &TFrmascii::updateButtons);
  connect(FieldNames, &QListWidget::itemDoubleClicked, this, &TFrmascii::acceptfield);
  connect(BtNextRecord, &QPushButton::clicked, this, &TFrmascii::btNextRecordClick);
  connect(BtRetry, &QPushButton::clicked, this, &TFrmascii::BtRetryClick);
  connect(btCancel, &QPushButton::clicked, this, &TFrmascii::btCancelClick);
  connect(BtHelp, &QPushButton::clicked, this, &TFrmascii::BtHelpClick);
}

// ---- samples ------------------------------------------------------------------

void SourceSamples::clear() {
  // Also clears complete_, so the next read tries the file again.
  source_.clear();
  entries_.clear();
  complete_ = false;
}

void SourceSamples::readUpTo(int count) {
  FileObject& f = SourceFile();
  // A file of another name makes what is cached useless.
  if (f.name != source_) clear();
  source_ = f.name;
  // Reads nothing once the end or a refusal was reached, or when enough entries are held.
  if (complete_ || entries_.size() >= count) return;
  if (f.status != FileObject::kBound) f.Assign();
  // A file that cannot be bound or reset counts as read to its end, so every sample is then empty.
  if (!f.Reset() || f.status != FileObject::kBound) {
    complete_ = true;
    return;
  }
  // Read anew from the start: the window is not the file's only reader.
  // Twice what is asked, so that later positions seldom read again.
  const int want = std::max({count, static_cast<int>(entries_.size()) * 2, 16});
  // The kept entries are read again with the rest, as reading starts from the file's start.
  entries_.clear();
  while (entries_.size() < want) {
    if (f.Eof()) {
      complete_ = true;
      return;
    }
    Entry e;
    if (SourceType == kCommaDelimited) {
      bool unterminated = false, tooLong = false;
      const QString record = ReadSourceLine(f, LineMode::Record, &unterminated, &tooLong);
      // Record numbers in the message count from 1, this record included.
      const int number = static_cast<int>(entries_.size()) + 1;
      if (unterminated)
        e.refused = QStringLiteral("(Record %1 is refused: a quoted field that begins in it is not closed.)").arg(number);
      else if (tooLong)
        e.refused = QStringLiteral("(Record %1 is refused: it is longer than %2 characters.)").arg(number).arg(kMaxRecordChars);
      else
        e.fields = CsvFields(record);
    } else {
      bool tooLong = false;
      const QString line = ReadSourceLine(f, LineMode::Field, nullptr, &tooLong);
      if (tooLong)
        e.refused = QStringLiteral("(Line %1 is refused: it is longer than %2 characters.)")
                        .arg(entries_.size() + 1)
                        .arg(kMaxRecordChars);
      else
        e.fields = QStringList{line};
    }
    entries_.append(e);
    // A refused entry is kept, so its reason shows as its sample, but nothing after it is read.
    if (!e.refused.isEmpty()) {
      complete_ = true;
      return;
    }
  }
}

QString SourceSamples::sample(int position, int n) {
  if (n < 1 || position < 1) return QString();
  if (SourceType == kCommaDelimited) {
    readUpTo(n);
    if (n > entries_.size()) return QString();
    const Entry& e = entries_[n - 1];
    // A record with fewer fields than the position gives an empty sample.
    return e.refused.isEmpty() ? e.fields.value(position - 1) : e.refused;
  }
  // One field per line: the lines from two before the position, the
  // position's own marked with arrows.
  const int index = std::max(position - 3, 0) + n - 1;
  readUpTo(index + 1);
  // Past the end of the file, or past a refused line, the sample is empty.
  if (index >= entries_.size()) return QString();
  const Entry& e = entries_[index];
  QString line = e.refused.isEmpty() ? e.fields.value(0) : e.refused;
  if (n == std::min(position, 3)) line += QStringLiteral("  <<<<<<");
  // The arrows are appended before the trim, which is given the full length; a refusal is returned
  // as it is.
  return e.refused.isEmpty() ? TrimmedLineText(line, static_cast<int>(line.size())) : line;
}

// ---- the window ------------------------------------------------------------------

void TFrmascii::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show the program asks for resets the assignment; a window-system show, such as
  // restoring from minimized, keeps the work done.
  if (!event->spontaneous()) FormShow();
}

void TFrmascii::FormShow() {
  // Everything assigned so far is dropped, so Start over and each new showing begin the mapping
  // afresh.
  ResetMapping();
  remembered_ = -1;
  BtAssign->setEnabled(false);
  used->clear();
  // Next Record exists only for files of one field per line, where the user sets the record's
  // length.
  BtNextRecord->setVisible(SourceType == kOneFieldPerLine);
  prepareascii();
}

void TFrmascii::prepareascii() {
  const bool perLine = SourceType == kOneFieldPerLine;
  // Per-line sources list their samples in sourcedata, with the arrows; other sources fill the
  // eight boxes.
  sourcedata->setVisible(perLine);
  PnlEdits->setVisible(!perLine);
  position_ = 1;
  sourcedata->clear();
  showSourceFieldName();
  // Only this first read lets pending events run between samples.
  readSamples(true);
  SetEdits();
  LblSrcField->setText(perLine ? QStringLiteral("Assign the %1 field, based on the location of the Arrows. (<<<<<<)")
                                     .arg(QLatin1String(companions::kProductName))
                               : QStringLiteral("Field No. 1"));
  loadfieldlist();
  updateButtons();
}

void TFrmascii::showSourceFieldName() {
  if (!isTableSource()) return;
  LblField->setText(QStringLiteral("(Field: ") + sourceFieldName(position_) + QLatin1Char(')'));
  LblField->setVisible(true);
}

void TFrmascii::readSamples(bool processMessages) {
  // The wait cursor is pushed here and popped at the end, so each call must reach its end.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  samples_.clear();
  // Stops at kSampleLimit samples kept or kSampleReads tried, whichever comes first.
  for (int n = 1; samples_.size() < kSampleLimit && n <= kSampleReads; ++n) {
    QString sample;
    switch (SourceType) {
      case kOneFieldPerLine:
      case kCommaDelimited: sample = sourceSamples_.sample(position_, n); break;
      // Table fields count from 0, positions from 1.
      default: sample = TableFieldAsText(position_ - 1, n); break;
    }
    // Per-line sources keep empty samples so the list keeps the order of lines around the arrows;
    // other sources skip them.
    if (SourceType == kOneFieldPerLine || !sample.isEmpty()) {
      samples_.append(sample);
      sourcedata->addItem(sample);
    }
    if (processMessages) ui::processMessages();
  }
  QApplication::restoreOverrideCursor();
}

void TFrmascii::SetEdits() {
  for (int k = 0; k < kSampleLimit; ++k) {
    const QString sample = samples_.value(k);
    // Boxes beyond the samples found, and boxes for empty samples, read "Data NOT Found.".
    Edits[k]->setText(sample.isEmpty() ? QStringLiteral("Data NOT Found.") : sample);
  }
}

void TFrmascii::ClearEdits() {
  for (QLineEdit* edit : Edits) edit->clear();
}

void TFrmascii::loadfieldlist() {
  FieldNames->clear();
  for (const TargetItem& item : TargetFieldList(databaseRow_, settingsRow_)) {
    auto* row = new QListWidgetItem(item.caption, FieldNames);
    row->setData(Qt::UserRole, item.code);
  }
}

void TFrmascii::acceptfield() {
  QListWidgetItem* item = FieldNames->currentItem();
  // Nothing happens without a selected current row, so a double click with no selection does
  // nothing.
  if (!item || !item->isSelected()) return;
  // A row number, not a field: after the list is rebuilt the same row is selected again, whatever
  // field now stands there.
  remembered_ = FieldNames->row(item);
  used->addItem(item->text());
  const QString code = item->data(Qt::UserRole).toString();
  AssignTarget(position_, code);
  if (IsDateTarget(code)) {
    if (isTableSource()) {
      // Table sources take date code 4 without asking; text sources ask through the date-format
      // dialog.
      DateCodes[position_] = 4;
    } else {
      TFrmdateform dates(this);
      dates.exec();
      // The button clicked last counts, whichever way the dialog closed.
      DateCodes[position_] = dates.chosenCode();
    }
  }
  // Rebuilt so that the choice's effects, use marks and ruled-out pseudo-fields, show in the list.
  loadfieldlist();
  ++position_;
  // Example: with SourceFieldCount 3, the third assignment raises position_ to 4 and closes the
  // window; a per-line source goes on until Next Record.
  if (SourceType != kOneFieldPerLine && position_ > SourceFieldCount) {
    accept();
    return;
  }
  sourcedata->clear();
  ClearEdits();
  showSourceFieldName();
  readSamples(false);
  SetEdits();
  LblSrcField->setText(QStringLiteral("Field No. %1").arg(position_));
  // The rebuilt list may be shorter than the remembered row; then no row is set.
  if (remembered_ >= 0 && remembered_ < FieldNames->count()) FieldNames->setCurrentRow(remembered_);
  updateButtons();
}

void TFrmascii::updateButtons() {
  const bool selected = !FieldNames->selectedItems().isEmpty();
  BtAssign->setEnabled(selected);
  // A record of no lines is no record: "Next Record" waits for a first assignment.
  BtNextRecord->setEnabled(selected && position_ > 1);
}

void TFrmascii::btAssignClick() { acceptfield(); }

void TFrmascii::FieldNamesClick() { updateButtons(); }

void TFrmascii::btNextRecordClick() {
  if (position_ <= 1) return;
  // Example: Next Record at position 5 fixes the record at 4 lines, the ones assigned so far.
  SourceFieldCount = position_ - 1;
  accept();
}

void TFrmascii::BtRetryClick() { FormShow(); }

void TFrmascii::btCancelClick() {
  // The source file is closed before the window closes with rejection.
  SourceFile().Close();
  reject();
}

void TFrmascii::BtHelpClick() { ShowHelpContext(2306, this); }

}  // namespace obimport
