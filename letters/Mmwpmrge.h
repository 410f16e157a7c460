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

namespace mmwpmrge {

// The fixed codes of the format.
QByteArray FileHeader();      // 30 bytes
QByteArray EndOfField();      // DE 0A 0A 00 00 00 00 0A 00 DE CC
QByteArray EndOfRecord();     // DE 0D 0A 00 00 00 00 0A 00 DE C7
// A field's text as the file holds it (without the end-of-field code).
QByteArray ConvertField(const QByteArray& text);

}  // namespace mmwpmrge

// Creates the file at `fileName` as given (an existing one is truncated) and
// writes the header; the next record writes no end-of-record code. False when
// the file cannot be created or the header not written whole.
bool CreateWpMergeFile(const QString& fileName);
// Called before the first field of each record: every call but the first
// after CreateWpMergeFile writes the end-of-record code. False when it was
// not written whole.
bool NextWpMergeRecord();
// Writes one field; false when the field or its end code was not written whole.
bool WriteWpMergeField(const QByteArray& text);
// Closes the file; false when it could not be closed cleanly.
bool CloseWpMergeFile();
// Why the last create, write or close failed, in words a user can read.
QString WpMergeFileError();
