#pragma once
// Shared routines as the import program builds them: the key of a new contact
// (a company or last name of blanks only counts as absent), and the rendering
// of a mailing address from an address template with the import program's
// twelve tags.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QDate;
class QDateTime;
class QTime;

namespace obimport {

// ---- contact key ----------------------------------------------------------------

// Up to 8 letters and digits of the company and the last name (4 of each when
// both are given; a name of blanks only counts as absent), the date as
// "yymmdd" and seven decimals of the time of day; upper case, at most 21
// characters.
QString MakeContactRecno(const QString& company, const QString& lastName);
QString MakeContactRecnoAt(const QString& company, const QString& lastName, const QDateTime& when);

// The parts of that key, for callers that make many keys: the name part
// (upper case); the time part as a number, the time of day in ten-millionths
// of a day as "%0.7f" rounds it (0 to 9,999,999; the last moments of a day,
// which round up to a whole day, give 0 as that text does); and the key of
// a name part, a date and a time part.
QString ContactRecnoName(const QString& company, const QString& lastName);
int ContactRecnoTick(const QTime& time);
QString ContactRecnoOf(const QString& name, const QDate& date, int tick);

// ---- mailing address ------------------------------------------------------------
// The address format of a contact is common::AddressFormatOf (core/Address.h).

// The template field of an address format ("FormatUS" ... "FormatSpecial");
// any other number shows "ERROR! in format2field, f = n" and gives "".
QString format2field(int n);
// Renders template lines with the import program's tag replacement: each line
// through `replace` (upper-cased when asked); lines that come out blank are
// dropped.
QStringList FillAddressMemo(const QStringList& templateLines, const std::function<QString(const QString&)>& replace,
                            bool upperCase);

struct AddressTag {
  QString tag;    // at most 15 characters
  QString value;  // at most 60 characters
};

// The contact values the tags stand for.
struct ImportAddressValues {
  QString company, salut, name, honor, title, addr1, addr2, city, state, zip, country, dear, phone1, email1;
  bool salutFlag = false;  // "<name>" begins with the salutation
  bool honorFlag = false;  // "<name>" ends with the honorific
  QString cityLabel, stateLabel, zipLabel, countryLabel;
};

// The tags in the order they are tried: <company>, <name>, <title>,
// <address1>, <address2>, <city>, <state>, <zip> and <country> (spelt as the
// lower-cased labels), <dear>, <phone1>, <email1>; and the values they stand
// for.
enum AddressTagNumber {
  kTagCompany, kTagName, kTagTitle, kTagAddress1, kTagAddress2, kTagCity, kTagState, kTagZip, kTagCountry,
  kTagDear, kTagPhone1, kTagEmail1, kAddressTagCount
};
using AddressTexts = std::array<QString, kAddressTagCount>;
AddressTexts ImportAddressTags(const ImportAddressValues& v);
AddressTexts ImportAddressTagValues(ImportAddressValues v);

// Fills the tag table with those tags and values.
void SetImportAddressTags(const ImportAddressValues& v);
const std::array<AddressTag, 12>& ImportAddressTagTable();
// The line (cut to 200 characters) with every tag, found without regard to
// case, replaced by its value; inserted values are not searched again.
QString ReplaceImportAddressTags(const QString& line);

// The same in two steps, for a line filled in many times with the same
// tags: the line cut at its tags (text as it is, and tag numbers), and the
// pieces joined with the tags' values.
struct AddressLinePart {
  int tag = -1;  // -1: the text
  QString text;
};
using AddressLineParts = std::vector<AddressLinePart>;
AddressLineParts SplitAddressLine(const QString& line, const AddressTexts& tags);
QString JoinAddressLine(const AddressLineParts& parts, const AddressTexts& values);
// The same line appended to `out`.
void AppendAddressLine(QString& out, const AddressLineParts& parts, const AddressTexts& values);

}  // namespace obimport
