/*
 * Reads the dialer settings row and the exchange table to classify a typed phone number and
 * assemble what is dialled for it. ParseNumber splits a number into area code and exchange and
 * picks a call kind from the local area code and the exchange table; DialPrefix, DialSuffix and
 * SpecialNumberText then build the pieces for that kind, and ProposeDigits chains them in that
 * order. Exchange rows are keyed by three characters, where a '?' in the third place covers every
 * exchange sharing the first two digits. Missing or null fields read as empty, false or 0
 * throughout.
 */
#include "comms/Dialsys.h"

#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <string>

namespace dialsys {

namespace {

// A missing or null field reads as an empty string, so callers concatenate settings without
// checks.
QString text(const dbe::Cursor& c, const std::string& field) {
  const dbe::Field* f = c.findField(field);
  return f && !f->isNull() ? QString::fromStdString(f->asString()) : QString();
}

std::string carrierField(int n, const char* part) { return "Carrier" + std::to_string(n) + part; }

// Finds the exchange's exact row; false leaves the cursor where it was.
bool findExchange(dbe::Cursor& exchange, const QString& key) {
  return exchange.findKey({key.toStdString()});
}

// The kind of a number whose area code and exchange are known.
CallKind decideKind(const DialTables& tables, const QString& areaCode, const QString& exchangeText) {
  // A number in the local area code is special or local by the exchange table; any other area code
  // is toll-free or long distance.
  if (IsLocalAreaCode(tables.settings, areaCode))
    return IsSpecialExchange(tables.exchange, exchangeText) ? kSpecialLocal : kLocal;
  return IsTollFreeArea(areaCode) ? kTollFree : kLongDistance;
}

}  // namespace

bool RowFlag(const dbe::Cursor& row, const std::string& field) {
  const dbe::Field* f = row.findField(field);
  return f && !f->isNull() && f->asBoolean();
}

int RowNumber(const dbe::Cursor& row, const std::string& field) {
  const dbe::Field* f = row.findField(field);
  return f && !f->isNull() ? static_cast<int>(f->asInteger()) : 0;
}

int DialerMode(const dbe::Cursor& settings) { return RowNumber(settings, "ComPort"); }

int DialSpeedSetting(const dbe::Cursor& settings) { return RowNumber(settings, "DialSpeed"); }

bool ToneDialing(const dbe::Cursor& settings) { return RowFlag(settings, "Tone"); }

bool IsLocalAreaCode(const dbe::Cursor& settings, const QString& areaCode) {
  return areaCode == utility::TrimRightText(text(settings, "AreaCode"));
}

bool IsSpecialExchange(dbe::Cursor& exchange, const QString& exchangeText) {
  // Shorter text has no third character to wildcard and is never special.
  if (exchangeText.size() < 3) return false;
  // An exact row decides on its own, even when not special; only without one is the wildcard row
  // looked up, e.g. "555" falls back to "55?".
  if (findExchange(exchange, exchangeText)) return RowFlag(exchange, "IsSpecial");
  QString wildcard = exchangeText;
  wildcard[2] = QLatin1Char('?');
  return findExchange(exchange, wildcard) && RowFlag(exchange, "IsSpecial");
}

bool IsStorableExchange(const QString& exchangeText) {
  return exchangeText.size() == 3 && utility::IsDigitChar(exchangeText.at(0)) &&
         utility::IsDigitChar(exchangeText.at(1)) &&
         (utility::IsDigitChar(exchangeText.at(2)) || exchangeText.at(2) == QLatin1Char('?'));
}

QString ExchangeFromEntry(const QString& typed) {
  QString out = typed.toUpper();
  // A non-digit third character of a three-character entry becomes the wildcard, e.g. "55x" gives
  // "55?"; other lengths are only uppercased.
  if (out.size() == 3 && !utility::IsDigitChar(out.at(2))) out[2] = QLatin1Char('?');
  return out;
}

void StoreExchange(dbe::Cursor& exchange, const QString& exchangeText, bool special) {
  if (!IsStorableExchange(exchangeText)) return;
  if (findExchange(exchange, exchangeText)) {
    // An existing row with the same flag is left untouched, so no edit or post happens.
    if (RowFlag(exchange, "IsSpecial") == special) return;
    exchange.edit();
    exchange.fieldByName("IsSpecial").setAsBoolean(special);
    exchange.post();
    return;
  }
  exchange.insert();
  exchange.fieldByName("Exchange").setAsString(exchangeText.toStdString());
  exchange.fieldByName("IsSpecial").setAsBoolean(special);
  exchange.post();
}

CallKind ParseNumber(const DialTables& tables, const QString& number, QString& areaCode, QString& exchangeText) {
  areaCode.clear();
  exchangeText.clear();
  // A leading '+' marks an international number: long distance, with area code and exchange left
  // empty.
  if (number.trimmed().startsWith(QLatin1Char('+'))) return kLongDistance;
  const QString clean = utility::LettersAndDigitsOnly(number);
  const bool longWithOne = clean.size() == 11 && clean.startsWith(QLatin1Char('1'));
  // Up to 8 letters and digits is a number without area code, e.g. "555-0123" gives exchange "555"
  // and a local call.
  if (clean.size() <= 8) {
    exchangeText = clean.left(3);
    return kLocal;
  }
  const qsizetype open = number.indexOf(QLatin1Char('('));
  const qsizetype close = number.indexOf(QLatin1Char(')'));
  // With parentheses the area code is the text between them and its length is the exchange's
  // offset in the cleaned digits, e.g. "(212) 555-0123" gives "212" and "555"; a leading trunk "1"
  // shifts the offset by one. Only 10 digits, or 11 starting with 1, are classified.
  if (open >= 0 && close >= 0) {
    areaCode = close > open ? number.mid(open + 1, close - open - 1) : QString();
    const qsizetype n = areaCode.size();
    exchangeText = longWithOne ? clean.mid(n + 1, 3) : clean.mid(n, 3);
    if (clean.size() == 10 || longWithOne) return decideKind(tables, areaCode, exchangeText);
    return kLongDistance;
  }
  // Without parentheses a leading 0 is long distance; 10 digits split 3 and 3, 11 starting with 1
  // skip it ("1-212-555-0123" gives "212" and "555"), and any other length, such as 9 digits, is
  // unparsed.
  if (clean.startsWith(QLatin1Char('0'))) return kLongDistance;
  if (clean.size() == 10) {
    areaCode = clean.left(3);
    exchangeText = clean.mid(3, 3);
  } else if (longWithOne) {
    areaCode = clean.mid(1, 3);
    exchangeText = clean.mid(4, 3);
  } else {
    return kUnparsed;
  }
  return decideKind(tables, areaCode, exchangeText);
}

QString DialPrefix(const dbe::Cursor& settings, int kind, const QString& carrierName) {
  QString out = text(settings, "OutsideLine");
  switch (kind) {
    case kLocal:
    case kSpecialLocal:
      return out + text(settings, "LocalPrefix");
    case kLongDistance:
      // The first carrier whose name equals carrierName supplies the prefix; with no match only
      // the outside line is used.
      for (int n = 1; n <= 3; ++n)
        if (text(settings, carrierField(n, "Name")) == carrierName) return out + text(settings, carrierField(n, "Prefix"));
      return out;
    case kTollFree:
      // Toll-free numbers get a "1" after the outside line; unparsed kinds get the outside line
      // alone.
      return out + QLatin1Char('1');
    default:
      return out;
  }
}

QString DialSuffix(const dbe::Cursor& settings, int kind, const QString& carrierName) {
  if (kind == kLocal || kind == kSpecialLocal) return text(settings, "LocalSuffix");
  QString out;
  if (kind == kLongDistance) {
    // The last carrier of that name wins.
    for (int n = 1; n <= 3; ++n)
      if (text(settings, carrierField(n, "Name")) == carrierName) out = text(settings, carrierField(n, "Suffix"));
  }
  return out;
}

QString SpecialNumberText(const dbe::Cursor& settings, const QString& number, const QString& areaCode, bool special) {
  // Method2 is checked first, so with both set the number stays as typed.
  if (special && RowFlag(settings, "Method2")) return number;
  if (special && RowFlag(settings, "Method3")) {
    // A number typed with its own trunk "1" before the area code has the "1" already.
    const QString clean = utility::LettersAndDigitsOnly(number);
    if (clean.size() == 11 && clean.startsWith(QLatin1Char('1'))) return number;
    return QStringLiteral("1-") + number;
  }
  // Method1, or a number that is not special, drops the area code: with parentheses everything up
  // to ')' goes, "1-" is put in front when special, and FromFirstDigit trims the start.
  const qsizetype close = number.indexOf(QLatin1Char(')'));
  if (number.contains(QLatin1Char('(')) && close >= 0) {
    QString rest = number.mid(close + 1);
    if (special) rest.prepend(QStringLiteral("1-"));
    return utility::FromFirstDigit(rest);
  }
  // Otherwise the first occurrence of the area code and three characters from there are cut; with
  // no area code, or one not found in the text, the number is returned as typed.
  const qsizetype p = areaCode.isEmpty() ? -1 : number.indexOf(areaCode);
  if (p < 0) return number;
  QString rest = number.mid(p + 3);
  if (special) rest.prepend(QLatin1Char('1'));
  return utility::FromFirstDigit(rest);
}

DialDigits ProposeDigits(const DialTables& tables, const QString& typed, const QString& carrierName) {
  DialDigits d;
  d.kind = ParseNumber(tables, typed, d.areaCode, d.exchange);
  d.prefix = DialPrefix(tables.settings, d.kind, carrierName);
  d.suffix = DialSuffix(tables.settings, d.kind, carrierName);
  // Only local kinds get the number rewritten; toll-free, long-distance and unparsed numbers pass
  // as typed.
  d.number = d.kind == kLocal || d.kind == kSpecialLocal
                 ? SpecialNumberText(tables.settings, typed, d.areaCode, d.kind == kSpecialLocal)
                 : typed;
  return d;
}

QString NumberAfterPrefix(const QString& outsideLine, const QString& prefix, const QString& number) {
  QString out = number.trimmed();
  // A leading '+' becomes the international prefix "011".
  if (out.startsWith(QLatin1Char('+'))) out.replace(0, 1, QStringLiteral("011"));
  // Only what is dialled after the outside line (a carrier's prefix, the
  // toll-free "1") can be the trunk: an outside line such as "81" is not.
  const QString afterOutside = prefix.startsWith(outsideLine) ? prefix.mid(outsideLine.size()) : prefix;
  // The trunk "1" and the spaces or dashes after it are dropped only when the prefix past the
  // outside line ends in 1 and the number starts with 1, e.g. outside line "9", prefix "91" and
  // "1-800-555-0123" give "800-555-0123".
  if (!afterOutside.trimmed().endsWith(QLatin1Char('1'))) return out;
  if (!out.startsWith(QLatin1Char('1'))) return out;
  qsizetype rest = 1;
  while (rest < out.size() && (out.at(rest) == QLatin1Char(' ') || out.at(rest) == QLatin1Char('-'))) ++rest;
  return out.mid(rest);
}

bool IsTollFreeArea(const QString& areaCode) {
  for (const char* code : {"800", "700", "500", "888"})
    if (areaCode == QLatin1String(code)) return true;
  return false;
}

QString KeypadDigits(const QString& text) {
  // Uppercases, then replaces each letter A to Z by the table entry at its offset from 'A'; digits
  // and other characters are kept.
  static const char kKeys[] = "22233344455566677778889999";   // A .. Z
  QString out = text.toUpper();
  for (QChar& ch : out)
    if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) ch = QLatin1Char(kKeys[ch.unicode() - 'A']);
  return out;
}

}  // namespace dialsys
