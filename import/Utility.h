#pragma once
// The import program's own small text routines: the ones its parsers and name
// splitters share, beside the shared routines of core/Utility.h it links.
#include <QString>

namespace obimport {

// The text with every `from` replaced by `to`.
QString ReplaceChar(const QString& text, QChar from, QChar to);
// Position (from 1) of the last space (code 32), 0 when there is none.
int LastBlankPos(const QString& text);
// Only the digits 0-9 and ".", in order.
QString DigitsAndDotsOnly(const QString& text);
// Only the digits 0-9, in order.
QString DigitsOnly(const QString& text);
// The leading run of digits of a text as a number (0 when it starts with none).
int LeadingNumber(const QString& text);

// Upper-cases the first letter of every word that begins the text or follows a
// blank, unless the word (up to its first punctuation character) is a small
// word; the very first character is upper-cased in any case. Letters after a
// punctuation character inside a word stay as they are ("o'brien" gives
// "O'brien"), and a word that begins with punctuation gets no capital.
QString CapitalizeWords(QString text);
// The same in place, on n characters.
void CapitalizeWordsIn(QChar* text, qsizetype n);

// A single word holding "@" with text on both sides: an e-mail address, which
// keeps its case.
bool LooksLikeEmailAddress(const QString& text);

}  // namespace obimport
