#pragma once
// The record importer: turns the current source record into one new row of
// CONTACT.DB in the target logical database, as the field mapping says, with
// the contact's key, its date and time of addition and its mailing address
// rendered from the address templates; and the loops that read the source
// record by record and import all records or a random selection.
//
// The accept-records window owns one importer for the length of an import.
#include "core/Interrupted.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace dbe {
class Cursor;
}

namespace obimport {

// The settings the importer reads once from the row of SETTINGS.DB.
struct ImportSettings {
  bool FormatSalut = false;
  bool FormatHonor = false;
  int FormatWhich = 0;
  QString lblCity = QStringLiteral("City");
  QString lblState = QStringLiteral("State");
  QString lblZip = QStringLiteral("Zip");
  QString lblCountry = QStringLiteral("Country");
  std::array<QString, 6> templates;  // FormatUS ... FormatSpecial
};
// From the current row of an open SETTINGS.DB cursor.
ImportSettings ReadImportSettings(dbe::Cursor& settings);

// The category codes present in a text: "A"-"Z" then "0"-"5", each once.
QString CategoryLetters(const QString& text);

// The record of a one-field-per-line source is built as one comma-delimited
// line: each value quoted (inner quotes doubled) and followed by a comma.
void AppendQuotedField(const QString& value);
void ClearRecordBuffer();

class RecordImporter {
 public:
  // `contact`: the open CONTACT.DB cursor the rows go to.
  RecordImporter(dbe::Cursor& contact, ImportSettings settings);
  ~RecordImporter();
  RecordImporter(const RecordImporter&) = delete;
  RecordImporter& operator=(const RecordImporter&) = delete;

  // "Convert to mixed case" of the accept-records window.
  bool mixedCase = false;
  // Called after each posted row and each record of the loops, so the window
  // shows its counters.
  std::function<void()> refreshCounters;

  enum class Outcome {
    Posted,     // a row was added
    Empty,      // no mapped field had a value: no row, not counted
    Failed,     // reported; nothing was added and the import must stop
  };
  // Imports the current source record (CurrentLine, or the source table's
  // current record).
  Outcome importonerecord();

  // Set once no further record may be imported: the data folder ran low on
  // space, a row could not be posted, or the source could not be read.
  bool stopped() const;

  // ---- reading the source ----
  enum class ReadResult { Record, End, Damaged };
  // Goes back to the start of the source.
  bool startReading();
  // Reads the next record: CurrentLine for text sources, the next row of the
  // source table. A malformed or unreadable record is reported, naming it.
  ReadResult readNextRecord();
  // The number of the record last read, from 1.
  int64_t recordNumber() const;

  // Imports the rest of the source, each record drawn against
  // AcceptProbability (the rest rejected). With recordOnShow, the current
  // record is drawn first. Stops at the end of the source, when
  // cancelRequested() says so, or when stopped(). Rows are committed in
  // batches; every row posted is committed when the loop ends.
  void importAll(bool recordOnShow, const std::function<bool()>& cancelRequested = {});

  // ---- the helpers of importonerecord ----
  // Sets a field that a pseudo-field produced, unless a source field is
  // mapped to it directly; the value loses its leading blanks.
  void SetDerivedField(const QString& name, const QString& value);
  // Appends a blank and the value to a field of the new row.
  void AppendToContactField(const QString& name, const QString& value);
  void SetContactDB();
  // Renders MailAddr and SecondAddr of the new row.
  void BuildMailingAddress();

  // Attempts at posting a row before the import gives up.
  static constexpr int kMaxPostAttempts = 20;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// The record an import run keeps in the data folder while it goes, and the
// next start's routine for a run a crash ended: it says how many records of
// which file went in (the rows of its database added since the run began).
inline constexpr const char* kImportRecordKind = "import";
interrupted::Outcome FinishInterruptedImport(const oprecord::Record& record, const QString& dataDir);

}  // namespace obimport
