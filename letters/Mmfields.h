#pragma once
// Merge fields: the 86 names a letter, a label comment line, an e-mail text
// or a web-site link can take from the current contact, written in a text as
// a marker "{{" + name + "}}".
//
// The table is fixed: positions 1 to 86 are a stored format (the built-in
// word processor keeps a merge field as its position), so nothing builds or
// changes it at run time.
//
// Values are read from the current row of a contact cursor, which the
// routines never move; the forms without a cursor read the main window's
// contact cursor.
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace dbe {
class Cursor;
}

namespace mmfields {

// How a merge field's value is made.
enum Kind {
  kPlain = 0,       // the text of the contact field of that name
  kMultiLine = 1,   // the same, with two blanks appended for every carriage return in it
  kCityStateZip = 2,   // City + ", " + State + two blanks + Zip
  kFirstLast = 3,   // FirstName + " " + LastName
  kDate = 4,        // today in the program's short date format
  kTime = 5,        // now in the locale's short time format
  kLongDate = 6,    // today in the locale's long date format
  kMoney = 7,       // the field's amount in the locale's currency format
};

int MergeFieldCount();   // 86
// The caption (the name written in a marker) and the contact field of the
// record at a position from 1 to 86; empty outside that range. The two are
// equal for every record.
QString MergeFieldCaption(int position);
QString MergeFieldFieldName(int position);
int MergeFieldKind(int position);

// The value of the merge field whose caption equals `name` without regard to
// case (names are not trimmed) for the contact the cursor stands on. An
// unknown name gives " Error: " + name + " ??". A closed or empty cursor, or a
// field the table lacks, reads as blank.
QString MergeFieldValue(const dbe::Cursor* contact, const QString& name);
QString MergeFieldValue(const QString& name);

// The marker scan every merge uses: each "{{" pairs with the first "}}"
// after it, and the marker is replaced by `valueOf`(its name, lower-cased and
// cut to 80 characters). A "}}" before any "{{" and an unclosed "{{" with
// what follows it stay as written; replaced values are never scanned again.
QString ReplaceMergeMarkers(const QString& text, const std::function<QString(const QString& name)>& valueOf);

// The text with every marker replaced by the value of the merge field it
// names (the name lower-cased and cut to 80 characters). Each "{{" pairs with
// the first "}}" after it; a "}}" before any "{{" and an unclosed "{{" with
// what follows it stay as written. Inserted values are never scanned again,
// so a value holding a marker stays as it is.
QString ReplaceMergeFields(const dbe::Cursor* contact, const QString& text);
QString ReplaceMergeFields(const QString& text);

// The contact fields the text's markers read (a walk over many contacts
// reads only those), each once, in the order the markers name them.
std::vector<std::string> MergeFieldsRead(const QString& text);

}  // namespace mmfields
