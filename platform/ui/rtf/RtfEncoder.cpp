#include "platform/ui/rtf/RtfEncoder.h"

#include <algorithm>

namespace ui::rtf {

namespace {
// The characters RTF writes as control words or symbols; false for others.
bool escapeSpecial(char16_t u, QByteArray& out) {
  switch (u) {
    case '\\': out += "\\\\"; return true;
    case '{': out += "\\{"; return true;
    case '}': out += "\\}"; return true;
    case '\t': out += "\\tab "; return true;
    case '\n':
    case 0x2028: out += "\\line "; return true;
    // '\r' writes nothing, so a "\r\n" line end gives a single \line.
    case '\r': return true;
    default: return false;
  }
}

// \u takes a signed 16-bit number; surrogate halves go one by one.
void escapeUnicode(char16_t u, QByteArray& out) { out += "\\u" + QByteArray::number(int(qint16(u))) + '?'; }
}  // namespace

QByteArray escape(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (escapeSpecial(u, out)) continue;
    // Control characters other than tab and line ends fall through both tests and are dropped.
    if (u >= 0x20 && u < 0x80)
      out += char(u);
    else if (u >= 0x80)
      escapeUnicode(u, out);
  }
  return out;
}

namespace {
// Windows-1252 at 0x80..0x9F (0 where the page has no character).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

char16_t fromCp1252(unsigned char b) {
  // Bytes the page leaves empty become U+FFFD; every other byte maps to the same code point.
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : char16_t(0xFFFD);
  return char16_t(b);
}

int toCp1252(char16_t c) {
  // Code points below 0x80 return before the search, so the table's zero entries never match.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

void escapeAnsi(const QString& text, QByteArray& out) {
  static const char kHex[] = "0123456789abcdef";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (escapeSpecial(u, out)) continue;
    if (u == 0x00A0) {
      out += "\\~";
      continue;
    }
    if (u >= 0x20 && u < 0x80) {
      out += char(u);
      continue;
    }
    if (u < 0x20) continue;
    const int b = toCp1252(u);
    if (b >= 0) {
      out += "\\'";
      // Two lower-case hex digits, high nibble first: byte 0xE9 gives \'e9.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      escapeUnicode(u, out);
    }
  }
}

int RtfEncoder::font(const QString& family) {
  const qsizetype at = fonts_.indexOf(family);
  if (at >= 0) return int(at);
  fonts_.append(family);
  return int(fonts_.size() - 1);
}

// Indices start at 1 because the table's first entry is the empty automatic colour. Colours that
// differ only in alpha share an entry.
int RtfEncoder::color(const QColor& c) {
  const QColor rgb = c.toRgb();
  for (qsizetype i = 0; i < colors_.size(); ++i)
    if (colors_[i].rgb() == rgb.rgb()) return int(i + 1);
  colors_.append(rgb);
  return int(colors_.size());
}

void RtfEncoder::setPage(int width, int height, int left, int top, int right, int bottom) {
  const int v[6] = {width, height, left, top, right, bottom};
  std::copy(v, v + 6, page_);
}

QByteArray RtfEncoder::document(const QByteArray& body) const {
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
  // With no font registered the table still has a font 0, which \deff0 makes the default.
  const QStringList fonts = fonts_.isEmpty() ? QStringList{QStringLiteral("Times New Roman")} : fonts_;
  for (qsizetype i = 0; i < fonts.size(); ++i)
    out += "{\\f" + QByteArray::number(i) + "\\fnil " + escape(fonts[i]) + ";}";
  out += "}\n{\\colortbl;";
  for (const QColor& c : colors_)
    out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
           QByteArray::number(c.blue()) + ';';
  // page_ holds width, height, left, top, right, bottom in the order setPage stored them.
  out += "}\n\\paperw" + QByteArray::number(page_[0]) + "\\paperh" + QByteArray::number(page_[1]) + "\\margl" +
         QByteArray::number(page_[2]) + "\\margt" + QByteArray::number(page_[3]) + "\\margr" +
         QByteArray::number(page_[4]) + "\\margb" + QByteArray::number(page_[5]) + '\n';
  out += body;
  out += "}\n";
  return out;
}

}  // namespace ui::rtf
