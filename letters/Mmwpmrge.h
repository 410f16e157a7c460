#pragma once
// The WordPerfect 6 secondary merge file: a data file of records and fields
// that WordPerfect's merge reads. The writer knows nothing of contacts: its
// caller creates the file, starts each record, hands over each field's text
// (Windows-1252 bytes) in the order the fields are wanted, and closes it.
//
// Layout: a 30-byte WordPerfect prefix; then the records, each its fields in
// order, with the end-of-record code between two records (none after the
// last). A field is its converted text and the end-of-field code; converting
// turns a blank (20) into 80 and CR LF (0D 0A) into the hard return CC, and
// copies every other byte. A field is written whole, however long.
//
// One merge file is open at a time (module state, as the calls below say).
// The bytes go to the file in large pieces: a write the disk refuses makes
// that call and every later one give false, and the close as well.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mmwpmrge {

// The fixed codes of the format.
QByteArray FileHeader();      // 30 bytes
QByteArray EndOfField();      // DE 0A 0A 00 00 00 00 0A 00 DE CC
QByteArray EndOfRecord();     // DE 0D 0A 00 00 00 00 0A 00 DE C7
// A field's text as the file holds it (without the end-of-field code).
QByteArray ConvertField(const QByteArray& text);

}  // namespace mmwpmrge

// Starts the file at `fileName` as given and writes the header; the next
// record writes no end-of-record code. The file is written beside that name
// and takes it only when CloseWpMergeFile() finds it whole: until then, and
// when a write fails, an earlier file of that name stays as it was. False
// when the file cannot be started (a name held by a folder, device or FIFO
// is refused) or the header not written whole.
bool CreateWpMergeFile(const QString& fileName);
// Called before the first field of each record: every call but the first
// after CreateWpMergeFile writes the end-of-record code. False when it was
// not written whole.
bool NextWpMergeRecord();
// Writes one field; false when the field or its end code was not written whole.
bool WriteWpMergeField(const QByteArray& text);
// Closes the file and puts it in place; false, with the new file dropped,
// when a write failed or it could not be closed cleanly.
bool CloseWpMergeFile();
// Why the last create, write or close failed, in words a user can read.
QString WpMergeFileError();

// ---- the label data file ---------------------------------------------------------------
//
// Mailing labels print from a scratch dBase table, one row per label: the
// lines of one address with an optional comment line put in at a chosen
// place, in the character fields Field_1 to Field_10. The text is UTF-8 (only
// our own label preview reads the file). One label data file is written at a
// time (module state, as the calls below say).

class QPlainTextEdit;

namespace mmwpmrge {

inline constexpr int kLabelFields = 10;
inline constexpr int kLabelLineRoom = 80;    // characters of a line
inline constexpr int kLabelFieldBytes = 240; // UTF-8 bytes of a field: 80 characters of any plane-0 script

// The comment positions of the comment-line question.
enum CommentPosition { BeforeFirst, AfterFirst, AfterSecond, AfterThird, AfterFourth, AfterLast, BeforeLast };

// An address broken into lines: ten entries (blank lines inside the address
// keep their place as empty entries), `count` of them not empty and `used`
// the entries up to the last non-empty one.
struct AddressLines {
  QString lines[kLabelFields];
  int count = 0;
  int used = 0;
};

// Lines end at CR LF. Each line keeps its first 80 characters and loses its
// leading and trailing blanks and control characters; the break stops when
// only blank text is left, and lines after the tenth are dropped.
AddressLines BreakAddressIntoLines(const QString& text);

// The fields of one label row, Field_1 first: every line up to the last
// non-empty one, with the comment (when not empty) put in at `position`.
// "After the last line" and "Before the last line" count from the last
// non-empty line; a position past the address's lines leaves the comment out,
// and so does an address of ten lines, which fills the row by itself. Empty
// when the address gives no row: no line, or ten non-empty lines.
QStringList LabelRowFields(const AddressLines& address, const QString& comment, int position);

// The names of the ten fields.
QString LabelFieldName(int index);   // 0 -> "Field_1"

}  // namespace mmwpmrge

// Creates the table at `fileName` and keeps it open for appending. It
// replaces an existing file of that name (whatever the letter case of its
// name) when CloseLabelDataFile() has written it whole; until then, and when
// that fails, the earlier file stays as it was. False when the table cannot
// be created.
bool CreateLabelDataFile(const QString& fileName);
// Appends the row of one address (see LabelRowFields) when it gives one;
// true when the row was written or the address gives none, false when the
// file refused it.
bool AppendLabelDataRow(const QString& address, const QString& comment, int position);
// Closes the table; false when it is not open or its rows could not all be
// written.
bool CloseLabelDataFile();
// Clears the memo and adds the address's lines up to the last non-empty one.
void LoadAddressIntoMemo(const QString& text, QPlainTextEdit* memo);
