#pragma once
// Reading the import source and the field mapping of an import run.
//
// Sources: a text file with one field per line (type 0), a comma-delimited
// text file (type 1), a dBase table (type 2) and a Paradox table (type 3).
// Text sources are read through the source FileObject; tables through
// tblsource(). A comma-delimited record is one line, or several when a quoted
// field holds line breaks: a field in double quotes may hold commas, line
// breaks and doubled quotes ("" for one "). Lines end in CR, LF or CR LF; a
// line break at the very end of the file adds no record.
//
// The mapping says, for each source field position 1 to 210, which field of
// CONTACT.DB receives it, or which pseudo-field splits it into several, and
// how its dates are written. It is saved to and loaded from an import
// specification (.IMP) file of 422 lines:
//   1         source type 0-3
//   2-211     target of source field 1-210 (field name, pseudo-field code or empty)
//   212       two-digit-year pivot (0-80, 20 by default)
//   213-422   date format code of source field 1-210 (1-12, -1 none)
//
// The run state below is program-wide: the import windows read and write it.
#include "platform/dbe/Types.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace files {
class FileObject;
}

namespace obimport {

using files::FileObject;

// ---- source -------------------------------------------------------------------

enum SourceTypes { kOneFieldPerLine = 0, kCommaDelimited = 1, kDBaseTable = 2, kParadoxTable = 3 };

extern int SourceType;
// Fields of the source; for a one-field-per-line source the lines that make one record.
extern int SourceFieldCount;
// The source record last read (for a one-field-per-line source: its lines as
// one comma-delimited record, built by AppendQuotedField).
extern QString CurrentLine;

// The source FileObject (kind "Source file").
FileObject& SourceFile();

// Detects the kind of the source and its field count: ".dbf" files are dBase
// tables, ".db" files Paradox tables (by the file name's extension), any other
// file is comma-delimited when its first record has 3 fields or more, else
// one field per line. Sets SourceType and SourceFieldCount. A source that
// cannot be opened or read gives its message and false.
bool DetectSourceType(const QString& path, int& type, int& count);

// How ReadSourceLine ends a line.
enum class LineMode {
  Plain,   // at CR, LF or CR LF, at most 4000 characters (the rest comes as the next line)
  Field,   // at CR, LF or CR LF, however long (up to kMaxRecordChars)
  Record,  // the same, except inside a quoted field, whose line breaks stay in the record as LF
};

// Reads one line (or comma-delimited record) from the file's current place;
// the line end is taken and not returned. Characters below 32 become blanks.
// In Record mode `unterminated`, when given, is set when the file ends inside
// a quoted field or the record outgrows kMaxRecordChars inside one. In Field
// and Record mode `tooLong`, when given, is set when the line or record
// outgrows kMaxRecordChars otherwise (a malformed record).
QString ReadSourceLine(FileObject& file, LineMode mode = LineMode::Plain, bool* unterminated = nullptr,
                       bool* tooLong = nullptr);
constexpr int kMaxLineChars = 4000;
constexpr int kMaxRecordChars = 1 << 20;

// Fields of a comma-delimited record (at least 1).
int CountCsvFields(const QString& line);
// CountCsvFields of the first record of the source file.
int CountFirstLineFields();
// True when no record of a comma-delimited file has more fields than an
// earlier one; SourceFieldCount becomes the largest count.
bool CheckFieldCounts(const QString& path);
// All fields of a comma-delimited record, trimmed and unquoted.
QStringList CsvFields(const QString& line);
// Field n (from 1) of a record; empty when it has fewer fields.
QString CsvField(const QString& line, int n);
// The same without a copy: valid until a field of another record is asked for.
const QString& CsvFieldOf(const QString& line, int n);
// The first n characters trimmed, without one leading and one trailing quote.
QString TrimmedLineText(const QString& line, int n);

// Sample readers for the field assignment window and the record display.
QString LineSample(int position, int n);
QString CsvSample(int fieldNumber, int n);
// Field `fieldIndex` (from 0) of the source table as text; n > 0 first moves
// to record n, n = 0 reads the current record.
QString TableFieldAsText(int fieldIndex, int n);
// A value of a table field as that text: strings as they are, whole numbers
// in decimal, numbers and money with up to two decimals, dates and times in
// the program's display formats (date-times as dates), the first line of a
// memo; other types give an empty text.
QString TableValueText(const dbe::Value& value, dbe::FieldType type);

// Opens the source table (type 2 dBase, 3 Paradox) and gives its field count;
// -1, after a message naming the file and the reason, when it cannot be opened.
int OpenSourceTable(const QString& path, int type);
// Closes the source file and the source table.
void CloseImportFiles();

// ---- mapping ------------------------------------------------------------------

constexpr int kMaxSourceFields = 210;

// Entry i (1-210) of each: index 0 of ImportMapping is unused, DateCodes[0]
// is the two-digit-year pivot.
extern std::array<QString, kMaxSourceFields + 1> ImportMapping;
extern std::array<int, kMaxSourceFields + 1> DateCodes;
// By position (from 0) of a CONTACT.DB field: 0 free, 1 a source field is
// mapped to it, 2 a pseudo-field fills it.
extern std::array<int, kMaxSourceFields + 1> FieldUseMarks;
// Index 2-8: that pseudo-field is in use.
extern std::array<bool, 9> PseudoFieldFlags;
extern QString SpecFilePath;
extern bool SpecLoaded;
// The logical database the contacts go to.
extern QString TargetDB;
// Index 1-8: the captions of the pseudo-fields.
extern std::array<QString, 9> PseudoFieldCaptions;

constexpr int kDefaultPivot = 20;

// The pseudo-field codes, index 1-8 ("x1notused" ... "x8addr1&2").
QString PseudoFieldCode(int number);
// The number (1-8) of a pseudo-field code, 0 for anything else.
int PseudoFieldNumber(const QString& target);

// The fields of CONTACT.DB that the mapping refers to, in table order. Until
// a program sets them from its open contact table they are the declared ones.
void UseContactFields(const std::vector<dbe::FieldDef>& fields);
const std::vector<dbe::FieldDef>& ContactFields();
// Position (from 0) of a contact field, exactly as spelt or without regard to
// case; -1 when there is none.
int ContactFieldPosition(const QString& name, bool caseSensitive);

void LoadPseudoFieldCaptions();
// Empties the mapping: no targets, every date code -1, pivot 20, no use marks,
// no pseudo-field flags; seeds the random-number generator.
void ResetMapping();
// Use mark 2 for a field a pseudo-field fills; an error box for an unknown one.
void MarkContactFieldDerived(const QString& name);
// Use mark 1 for a directly mapped field; pseudo-field codes and empty targets
// change nothing. False for a name CONTACT.DB lacks.
bool MarkMappedField(const QString& target);
// Maps source field i (1-210) to a target, as the field assignment makes it:
// the entry, its use marks and its pseudo-field flag.
void AssignSourceField(int i, const QString& target);

// Reads a specification file into the mapping (and SourceType). A target
// that is neither a field of CONTACT.DB nor a pseudo-field is reported and
// skipped. A file that cannot be read, or whose first line is not a source
// type, leaves the mapping unchanged and gives false after its message.
bool LoadImpSpec(const QString& path);
// IMPORT.IMP in the program folder, where the mapping goes when no file is chosen.
QString DefaultSpecFilePath();
// Writes the mapping to SpecFilePath, or to DefaultSpecFilePath();
// refused, with its message, when the data folder's volume has less than
// 10000 bytes free. False when nothing was written.
bool SaveImpSpec();

}  // namespace obimport
