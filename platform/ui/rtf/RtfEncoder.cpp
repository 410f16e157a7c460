#include "platform/ui/rtf/RtfEncoder.h"

#include <algorithm>

namespace ui::rtf {

QByteArray escape(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
      case '\\': out += "\\\\"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      case '\t': out += "\\tab "; break;
      case '\n': out += "\\line "; break;
      case '\r': break;
      default:
        if (u >= 0x20 && u < 0x80) {
          out += char(u);
        } else if (u >= 0x80) {
          // \u takes a signed 16-bit number; surrogate halves go one by one.
          out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
  }
  return out;
}

int RtfEncoder::font(const QString& family) {
  const qsizetype at = fonts_.indexOf(family);
  if (at >= 0) return int(at);
  fonts_.append(family);
  return int(fonts_.size() - 1);
}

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
  const QStringList fonts = fonts_.isEmpty() ? QStringList{QStringLiteral("Times New Roman")} : fonts_;
  for (qsizetype i = 0; i < fonts.size(); ++i)
    out += "{\\f" + QByteArray::number(i) + "\\fnil " + escape(fonts[i]) + ";}";
  out += "}\n{\\colortbl;";
  for (const QColor& c : colors_)
    out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
           QByteArray::number(c.blue()) + ';';
  out += "}\n\\paperw" + QByteArray::number(page_[0]) + "\\paperh" + QByteArray::number(page_[1]) + "\\margl" +
         QByteArray::number(page_[2]) + "\\margt" + QByteArray::number(page_[3]) + "\\margr" +
         QByteArray::number(page_[4]) + "\\margb" + QByteArray::number(page_[5]) + '\n';
  out += body;
  out += "}\n";
  return out;
}

}  // namespace ui::rtf
