#pragma once
// The low level of writing Rich Text Format: text escapes (backslash, braces,
// tabs, line ends, characters beyond ASCII as \u with a '?' fallback), the
// font and colour tables, and the document frame. Writers of RTF (the report
// writer, the word processor) build their bodies with it.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace ui::rtf {

// `text` as RTF body text.
QByteArray escape(const QString& text);

// `text` as RTF body text of a Windows-1252 document: characters of that code
// page as \'hh, the rest as \u with a '?' fallback, line separators as \line
// and no-break spaces as \~. Appends to `out`.
void escapeAnsi(const QString& text, QByteArray& out);

// The Windows-1252 byte of a character, or -1 when the page lacks it; and the
// character of a byte.
int toCp1252(char16_t c);
char16_t fromCp1252(unsigned char b);

class RtfEncoder {
 public:
  // The font's index in the font table (added when new; the first font is
  // the document's default).
  int font(const QString& family);
  // The colour's index in the colour table (1 on; 0 is the automatic colour).
  int color(const QColor& color);

  // Page size and margins in twips (1/1440 inch).
  void setPage(int width, int height, int left, int top, int right, int bottom);

  // The whole document around `body`: the header with the tables and the
  // page, the body, the closing brace.
  QByteArray document(const QByteArray& body) const;

  static int twips(qreal inches) { return qRound(inches * 1440); }

 private:
  QStringList fonts_;
  QList<QColor> colors_;
  int page_[6] = {12240, 15840, 1440, 1440, 1440, 1440};
};

}  // namespace ui::rtf
