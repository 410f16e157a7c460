#pragma once
// The field assignment window: presents the source fields one at a time with
// sample values and lets the user pick, for each, the contact field or
// pseudo-field it goes to. The result is the field mapping of the import run
// (import/Impgen.h).
#include <QDialog>
#include <QList>
#include <QStringList>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dbe {
class Cursor;
}

namespace obimport {

// One entry of the target list: the caption shown and the code assigned (a
// contact field's name or a pseudo-field code).
struct TargetItem {
  QString caption;
  QString code;
  bool operator==(const TargetItem&) const = default;
};

// The target list as the mapping stands: "(Not used)", then the contact
// fields that are still free (Memo always) and not filled by the program
// itself, under their captions (from the logical database's row and the
// settings row the cursors stand on); the pseudo-fields not yet ruled out
// follow FirstName, Zip and Addr2.
QList<TargetItem> TargetFieldList(const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow);

// Maps source field `position` to `code` as the window's assignment does:
// the mapping entry and use marks, and the pseudo-fields the choice rules out.
void AssignTarget(int position, const QString& code);

// True when the code names a date (or date-time) field of CONTACT.DB.
bool IsDateTarget(const QString& code);

// The samples of a text source, read from the source once and then served
// from memory: the first records of a comma-delimited file, or the first
// lines of a file with one field per line, read as the importer reads them.
// A record (or line) the importer refuses shows as refused, with the reason,
// and no sample follows it: the import stops there.
class SourceSamples {
 public:
  // Sample n (from 1) of source field `position` (from 1), as CsvSample and
  // LineSample give it: empty when the source has no such record or line.
  QString sample(int position, int n);
  // Forgets what was read (a new source).
  void clear();

 private:
  struct Entry {
    QStringList fields;   // comma-delimited: the record's fields; per line: the line
    QString refused;      // why the importer refuses it; empty when it takes it
  };
  // Reads up to `count` entries of the source from its start.
  void readUpTo(int count);
  QString source_;
  QList<Entry> entries_;
  bool complete_ = false;   // nothing more can be read
};

class TFrmascii : public QDialog {
  Q_OBJECT
 public:
  // The cursors stand on the target database's DATABASE.DB row and the
  // SETTINGS.DB row (for the captions); either may be null.
  TFrmascii(const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow, QWidget* parent = nullptr);

  QLabel* Label5 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label1 = nullptr;
  QFrame* PnlEdits = nullptr;
  QLabel* LblSrcField = nullptr;
  QLabel* LblField = nullptr;
  std::array<QLineEdit*, 8> Edits{};  // Edit1 ... Edit8
  QListWidget* sourcedata = nullptr;
  QListWidget* FieldNames = nullptr;
  QListWidget* used = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* BtAssign = nullptr;
  QPushButton* BtNextRecord = nullptr;
  QPushButton* BtRetry = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* BtHelp = nullptr;

  // The source field being assigned, from 1.
  int position() const { return position_; }

  void FormShow();
  void prepareascii();
  void loadfieldlist();
  void acceptfield();
  void SetEdits();
  void ClearEdits();
  void btAssignClick();
  void FieldNamesClick();
  void btNextRecordClick();
  void BtRetryClick();
  void btCancelClick();
  void BtHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Reads the samples of the current position into sourcedata.
  void readSamples(bool processMessages);
  void showSourceFieldName();
  void updateButtons();

  const dbe::Cursor* databaseRow_;
  const dbe::Cursor* settingsRow_;
  int position_ = 1;
  int remembered_ = -1;
  QStringList samples_;
  SourceSamples sourceSamples_;
};

}  // namespace obimport
