#include "platform/ui/richtext/RtfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include "platform/sys/SaveFile.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/rtf/RtfEncoder.h"

namespace ui::richtext {

namespace {

QByteArray num(qint64 n) { return QByteArray::number(n); }

class Writer {
 public:
  explicit Writer(const QTextDocument& doc) : doc_(doc) {}

  QByteArray run() {
    const PageLayout p = pageLayout(doc_);
    enc_.setPage(p.width, p.height, p.left, p.top, p.right, p.bottom);
    out_.reserve(doc_.characterCount() * 2);
    writeFrame(doc_.rootFrame());
    return enc_.document(out_);
  }

 private:
  void writeFrame(const QTextFrame* frame) {
    bool first = true;
    bool afterTable = false;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
      if (QTextTable* table = qobject_cast<QTextTable*>(it.currentFrame())) {
        out_ += "\\par\n";
        writeTable(table);
        afterTable = true;
        continue;
      }
      if (it.currentFrame()) continue;   // other frames: their text is not kept
      const QTextBlock block = it.currentBlock();
      if (!first && !afterTable)
        out_ += block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore ? "\\page\n" : "\\par\n";
      first = false;
      afterTable = false;
      writeBlock(block, false);
    }
  }

  void writeTable(QTextTable* table) {
    const QTextTableFormat tf = table->format();
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    const int border = tf.border() > 0 ? toTwips(tf.border()) : 0;
    for (int r = 0; r < table->rows(); ++r) {
      out_ += "\\trowd\\trgaph108";
      int right = 0;
      for (int c = 0; c < table->columns(); ++c) {
        if (border > 0) {
          for (const char* side : {"t", "l", "b", "r"})
            out_ += "\\clbrdr" + QByteArray(side) + "\\brdrs\\brdrw" + num(border);
        }
        const qreal w = c < widths.size() && widths[c].type() == QTextLength::FixedLength ? widths[c].rawValue() : 96;
        right += toTwips(w);
        out_ += "\\cellx" + num(right);
      }
      out_ += '\n';
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        bool firstBlock = true;
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
          if (it.currentFrame()) continue;   // nested tables are flattened out
          if (!firstBlock) out_ += "\\par\n";
          firstBlock = false;
          writeBlock(it.currentBlock(), true);
        }
        out_ += "\\cell\n";
      }
      out_ += "\\row\n";
    }
  }

  void writeBlock(const QTextBlock& block, bool inTable) {
    const QTextBlockFormat bf = block.blockFormat();
    out_ += "\\pard";
    if (inTable) out_ += "\\intbl";
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
      out_ += "\\qc";
    else if (a & Qt::AlignRight)
      out_ += "\\qr";
    else if (a & Qt::AlignJustify)
      out_ += "\\qj";
    if (bf.leftMargin() != 0) out_ += "\\li" + num(toTwips(bf.leftMargin()));
    if (bf.rightMargin() != 0) out_ += "\\ri" + num(toTwips(bf.rightMargin()));
    if (bf.textIndent() != 0) out_ += "\\fi" + num(toTwips(bf.textIndent()));
    if (bf.topMargin() != 0) out_ += "\\sb" + num(toTwips(bf.topMargin()));
    if (bf.bottomMargin() != 0) out_ += "\\sa" + num(toTwips(bf.bottomMargin()));
    for (const QTextOption::Tab& t : bf.tabPositions()) {
      if (t.type == QTextOption::RightTab)
        out_ += "\\tqr";
      else if (t.type == QTextOption::CenterTab)
        out_ += "\\tqc";
      else if (t.type == QTextOption::DelimiterTab)
        out_ += "\\tqdec";
      out_ += "\\tx" + num(toTwips(t.position));
    }
    out_ += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it) writeFragment(it.fragment());
  }

  void writeCharFormat(const QTextCharFormat& f) {
    out_ += "\\plain";
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.value(0);
    if (!family.isEmpty()) out_ += "\\f" + num(enc_.font(family));
    if (f.hasProperty(QTextFormat::FontPointSize)) out_ += "\\fs" + num(qRound(f.fontPointSize() * 2));
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold) out_ += "\\b";
    if (f.fontItalic()) out_ += "\\i";
    if (f.fontUnderline()) out_ += "\\ul";
    if (f.fontStrikeOut()) out_ += "\\strike";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
      out_ += "\\super";
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
      out_ += "\\sub";
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
      out_ += "\\cf" + num(enc_.color(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      out_ += "\\highlight" + num(enc_.color(f.background().color()));
    out_ += ' ';
  }

  void writeFragment(const QTextFragment& frag) {
    const QTextCharFormat f = frag.charFormat();
    if (f.isImageFormat()) {
      const QString text = frag.text();
      for (qsizetype i = 0; i < text.size(); ++i) writeImage(f.toImageFormat());
      return;
    }
    const int number = insertPointNumber(f);
    if (number > 0) {
      out_ += "{\\field{\\*\\fldinst INSERTPOINT " + num(f.intProperty(kInsertPointKind)) + ' ' + num(number) +
              "}{\\fldrslt{";
      writeCharFormat(f);
      ui::rtf::escapeAnsi(frag.text(), out_);
      out_ += "}}}";
      return;
    }
    out_ += '{';
    writeCharFormat(f);
    ui::rtf::escapeAnsi(frag.text(), out_);
    out_ += '}';
  }

  void writeImage(const QTextImageFormat& f) {
    const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QByteArray data;
    QImage image;
    if (res.userType() == QMetaType::QByteArray) {
      data = res.toByteArray();
      image.loadFromData(data);
    } else {
      image = res.userType() == QMetaType::QPixmap ? res.value<QPixmap>().toImage() : res.value<QImage>();
    }
    if (image.isNull()) return;   // nothing to keep
    const bool jpeg = data.startsWith("\xFF\xD8");
    if (!jpeg && !data.startsWith("\x89PNG")) {
      data.clear();
      QBuffer buf(&data);
      buf.open(QIODevice::WriteOnly);
      image.save(&buf, "PNG");
    }
    const qreal w = f.width() > 0 ? f.width() : image.width();
    const qreal h = f.height() > 0 ? f.height() : image.height();
    out_ += jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
    out_ += "\\picw" + num(image.width()) + "\\pich" + num(image.height()) + "\\picwgoal" + num(toTwips(w)) +
            "\\pichgoal" + num(toTwips(h)) + '\n';
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128) {
      out_ += hex.mid(i, 128);
      out_ += '\n';
    }
    out_ += '}';
  }

  const QTextDocument& doc_;
  ui::rtf::RtfEncoder enc_;
  QByteArray out_;
};

}  // namespace

QByteArray writeRtf(const QTextDocument& doc) { return Writer(doc).run(); }

bool saveRtf(const QTextDocument& doc, const QString& path, QString* error) {
  QString why;
  if (!sys::saveWhole(path, writeRtf(doc), &why)) {
    if (error) *error = QStringLiteral("Cannot save %1: %2").arg(path, why);
    return false;
  }
  return true;
}

}  // namespace ui::richtext
