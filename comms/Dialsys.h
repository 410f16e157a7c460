#pragma once
// The dialing rules: how a phone number as the user typed it becomes the
// three parts that are dialled (prefix, number, suffix), from the dialer
// fields of the SETTINGS.DB row and the exchange list of EXCHANGE.DB.
//
// Every rule reads the cursors it is given exactly as stored (no trimming
// unless said); the program hands it the main window's tblSettings and
// tblExchange, which stay open for the run. The rules report nothing
// themselves: an engine error (a locked EXCHANGE.DB) reaches the caller.
#include <QString>

#include <string>

namespace dbe {
class Cursor;
}

namespace dialsys {

// What a number is, as the dialer's kind buttons show it.
enum CallKind : int {
  kLocal = 1,          // "&Local"
  kSpecialLocal = 2,   // "&Special local"
  kLongDistance = 3,   // "L&ong Distance" (also international: a leading 0)
  kTollFree = 4,       // "&Toll free"
  kUnparsed = 5,       // shown as long distance, dialled with the outside line alone
};

// The cursors the rules read: the settings row and the exchange list.
struct DialTables {
  dbe::Cursor& settings;
  dbe::Cursor& exchange;
};

// A logical or whole-number field of a row as stored: false or 0 when it
// is blank or the row has no such field.
bool RowFlag(const dbe::Cursor& row, const std::string& field);
int RowNumber(const dbe::Cursor& row, const std::string& field);

// ComPort: 0 do not dial, 1 the system dialer, 2 the telephony device,
// 3 and more a modem on a serial port.
int DialerMode(const dbe::Cursor& settings);
// DialSpeed: 1 Slow .. 4 Very Fast, 0 when never set.
int DialSpeedSetting(const dbe::Cursor& settings);
bool ToneDialing(const dbe::Cursor& settings);

// The area code equals AreaCode with its trailing blanks and control
// characters removed, compared exactly.
bool IsLocalAreaCode(const dbe::Cursor& settings, const QString& areaCode);

// The exact row of the exchange when there is one, else the row of its
// wildcard (the third character replaced by "?"); false when neither
// exists. An exchange shorter than three characters is never special (it
// is not looked up).
bool IsSpecialExchange(dbe::Cursor& exchange, const QString& exchangeText);

// True for an exchange the list can hold: two digits and then a digit or "?".
bool IsStorableExchange(const QString& exchangeText);
// An exchange as typed into the exchange dialog: a third character that is
// not a digit becomes the wildcard "?" ("77X" -> "77?").
QString ExchangeFromEntry(const QString& typed);
// Records the user's choice for an exchange: an exact row is added, or its
// IsSpecial changed when it differs; an equal row is left alone. An
// exchange the list cannot hold (IsStorableExchange) writes nothing.
void StoreExchange(dbe::Cursor& exchange, const QString& exchangeText, bool special);

// The classification of a number as typed, with the area code and exchange
// it found (empty when none). A number written with a leading "+" is an
// international one, long distance without an area code like "011 ...".
CallKind ParseNumber(const DialTables& tables, const QString& number, QString& areaCode, QString& exchangeText);

// The digits dialled before and after the number for a kind and the carrier
// chosen by name (carrier names compare exactly; an empty name matches an
// empty carrier name). The prefix always begins with OutsideLine.
QString DialPrefix(const dbe::Cursor& settings, int kind, const QString& carrierName);
QString DialSuffix(const dbe::Cursor& settings, int kind, const QString& carrierName);

// The number part dialled for a local (special false) or special-local
// number, as Method1..Method3 say; Method3 puts no second "1" before a
// number typed with its own trunk "1" before the area code.
QString SpecialNumberText(const dbe::Cursor& settings, const QString& number, const QString& areaCode, bool special);

// What the dialer proposes for a number as typed and the carrier chosen by
// name: its kind, area code and exchange, and the prefix, number part and
// suffix of that kind (the number part of a local or special-local number as
// SpecialNumberText writes it, of any other kind the number as typed).
struct DialDigits {
  CallKind kind = kLocal;
  QString areaCode, exchange;
  QString prefix, number, suffix;
};
DialDigits ProposeDigits(const DialTables& tables, const QString& typed, const QString& carrierName);

// The number part as it is dialled after `prefix`: a leading "+" becomes the
// international access code "011", and when the prefix dials the trunk "1"
// after the outside line (a carrier's prefix or the toll-free "1" ending in
// "1") the number's own leading "1" (with the blanks and dashes after it) is
// dropped, so the "1" is dialled once. An outside line that happens to end
// in "1" is no trunk.
QString NumberAfterPrefix(const QString& outsideLine, const QString& prefix, const QString& number);

// "800", "700", "500" and "888".
bool IsTollFreeArea(const QString& areaCode);
// Upper case, letters replaced by their telephone keypad digit.
QString KeypadDigits(const QString& text);

}  // namespace dialsys
