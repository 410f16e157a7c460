/*
 * Turns a rich-text document into RTF bytes and saves them. A Writer walks the root frame's blocks
 * and tables in order and appends paragraph and character control words to its body buffer.
 * Meanwhile its encoder collects the font and colour tables those words refer to, and the encoder
 * wraps the body in the header only at the end, once those tables are complete. Column widths
 * without a fixed size are measured on a finely laid-out clone of the document, built once per
 * writer for the first table that needs it. Pictures come from the document's resources and are
 * written inline as hex.
 */
#include "platform/ui/richtext/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <memory>

#include "platform/sys/SaveFile.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/rtf/RtfEncoder.h"

namespace ui::richtext {

namespace {

QByteArray num(qint64 n) { return QByteArray::number(n); }

class Writer {
 public:
  explicit Writer(const QTextDocument& doc) : doc_(doc) {}

  // The page goes to the encoder first and document() is called last, because writing the body is
  // what fills the font and colour tables that the header lists. The reserve is a guess of twice
  // the character count.
  QByteArray run() {
    const PageLayout p = pageLayout(doc_);
    enc_.setPage(p.width, p.height, p.left, p.top, p.right, p.bottom);
    out_.reserve(doc_.characterCount() * 2);
    writeFrame(doc_.rootFrame());
    return enc_.document(out_);
  }

 private:
  // Paragraphs are separated, not ended. The first block gets no mark, and each later one gets
  // \page when it asks for a page break before it (as appended merge copies do) and \par
  // otherwise. A block right after a table gets none, since the table's last \row closes it, and
  // the \par before a table ends the paragraph above it.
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

  // A row's definition keeps the table as it is laid out on its page: each
  // cell's right edge (a cell holds its column and its borders, the table's
  // outer border outside the edges; a column without a fixed width is as
  // wide as it is laid out on the page, spacing between cells included), the
  // text's inset at the cells' sides and, where there is any, above and below,
  // and the table's left edge.
  void writeTable(QTextTable* table) {
    const QTextTableFormat tf = table->format();
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    const qreal border = std::max<qreal>(0, tf.border());
    const int borderTwips = border > 0 ? toTwips(border) : 0;
    const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
    const qreal gap = std::max<qreal>(0, tf.cellPadding());
    // A side's inset is the first cell's own padding when that is set, else the table's cell
    // padding, so the first cell stands for all cells; negative values count as zero.
    const auto padding = [&](QTextFormat::Property side) {
      return std::max<qreal>(0, first.hasProperty(side) ? first.doubleProperty(side) : gap);
    };
    const int top = toTwips(padding(QTextFormat::TableCellTopPadding));
    const int bottom = toTwips(padding(QTextFormat::TableCellBottomPadding));
    QByteArray definition = "\\trowd\\trgaph" + num(toTwips(gap));
    // The left edge lies past the table's margin and its border: margin 10 with border 1 gives 11
    // units, and nothing is written when that rounds to zero twips.
    const qreal left = tf.leftMargin() + border;
    if (toTwips(left) != 0) definition += "\\trleft" + num(toTwips(left));
    if (top > 0) definition += "\\trpaddt" + num(top) + "\\trpaddft3";
    if (bottom > 0) definition += "\\trpaddb" + num(bottom) + "\\trpaddfb3";
    QList<qreal> laidOut;   // each column's width on the page, when one has no fixed width
    qreal right = left;
    for (int c = 0; c < table->columns(); ++c) {
      if (borderTwips > 0) {
        for (const char* side : {"t", "l", "b", "r"})
          definition += "\\clbrdr" + QByteArray(side) + "\\brdrs\\brdrw" + num(borderTwips);
      }
      qreal w;
      // A fixed column keeps its width plus a border on each side: width 100 with border 1 is 102,
      // so from a left edge of 11 the first \cellx lands at 113 units, given in twips. Other
      // columns take their laid-out width, measured only when the first such column is met. When
      // measuring returns nothing, each of them is 96 units.
      if (c < widths.size() && widths[c].type() == QTextLength::FixedLength) {
        w = widths[c].rawValue() + 2 * border;
      } else {
        if (laidOut.isEmpty()) laidOut = laidOutColumns(table);
        w = laidOut.value(c, 96);
      }
      right += w;
      definition += "\\cellx" + num(toTwips(right));
    }
    // The one definition is repeated before every row, so all rows share the same cell edges; each
    // cell's blocks are joined by \par and closed by \cell.
    for (int r = 0; r < table->rows(); ++r) {
      out_ += definition;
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

  // The width of each column of `table` in the document laid out on its
  // page, edge to edge: from where one column's cells start to where the
  // next one's do, the last to the table's end. Laid out finely, as a
  // printer does (on the screen's coarse grid a column's width is rounded to
  // whole units, and a table as wide as the text comes out wider).
  QList<qreal> laidOutColumns(const QTextTable* table) {
    // Document units are 96 an inch, so at 1200 dots an inch one unit is 12.5 dots, and a measured
    // 1250 dots comes back as 100 units.
    constexpr int kDotsPerInch = 1200;
    constexpr qreal kScale = kDotsPerInch / 96.0;   // dots a document unit
    // The clone is laid out once and kept for later tables. A one-pixel image at the fine
    // resolution serves as paint device, the root frame loses its margin, and the page is the
    // paper less its margins, scaled to dots with at least one dot each way. Asking for the page
    // count forces the layout.
    if (!page_) {
      page_.reset(doc_.clone());
      device_ = QImage(1, 1, QImage::Format_Mono);
      device_.setDotsPerMeterX(qRound(kDotsPerInch / 0.0254));
      device_.setDotsPerMeterY(qRound(kDotsPerInch / 0.0254));
      page_->documentLayout()->setPaintDevice(&device_);
      const PageLayout p = pageLayout(doc_);
      QTextFrameFormat root = page_->rootFrame()->frameFormat();
      root.setMargin(0);
      page_->rootFrame()->setFrameFormat(root);
      page_->setPageSize(QSizeF(std::max(1.0, fromTwips(p.width - p.left - p.right) * kScale),
                                std::max(1.0, fromTwips(p.height - p.top - p.bottom) * kScale)));
      page_->pageCount();   // laid out
    }
    // Positions in the clone match the original's, so the table is found again at its first
    // position. If it is missing or has another column count, the result is empty and the caller
    // uses its default.
    QTextCursor at(page_.get());
    at.setPosition(table->firstPosition());
    const QTextTable* laid = at.currentTable();
    if (!laid || laid->columns() != table->columns()) return {};
    QAbstractTextDocumentLayout* layout = page_->documentLayout();
    QList<qreal> starts;
    for (int c = 0; c < laid->columns(); ++c) {
      qreal x = -1;
      // A column starts at the left of the first cell that begins in it and spans one column; a
      // column reached only through spans makes the whole result empty.
      for (int r = 0; r < laid->rows() && x < 0; ++r) {
        const QTextTableCell cell = laid->cellAt(r, c);
        if (cell.column() == c && cell.columnSpan() == 1)
          x = layout->blockBoundingRect(cell.firstCursorPosition().block()).left() / kScale;
      }
      if (x < 0) return {};
      starts.append(x);
    }
    const QTextTableFormat tf = laid->format();
    // The width is the table's width less its margins and both borders. The last column gets what
    // the others leave, never below zero: starts 0, 100 and 250 in a width of 400 give columns of
    // 100, 150 and 150.
    const qreal whole = layout->frameBoundingRect(const_cast<QTextTable*>(laid)).width() / kScale - tf.leftMargin() -
                        tf.rightMargin() - 2 * std::max<qreal>(0, tf.border());
    QList<qreal> out;
    qreal used = 0;
    for (int c = 0; c + 1 < laid->columns(); ++c) {
      out.append(starts[c + 1] - starts[c]);
      used += out.last();
    }
    out.append(std::max<qreal>(0, whole - used));
    return out;
  }

  // Alignment is tested in the order centre, right, justify; left is RTF's default and writes
  // nothing. Margins, indent and spacing are written only when not zero. Each tab stop writes its
  // kind before its position, and a left tab has no kind word. The trailing space ends the last
  // control word before the text.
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

  // \plain resets the character format, so each run states all of its own. A run whose format
  // names no family falls back to font 0, the first family registered. Sizes go in half points, so
  // 10.5 pt gives \fs21. Bold needs an explicit weight of DemiBold or more.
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

  // An image fragment holds one object character per picture, all with the same format, so each
  // character writes the picture once. An insert point (number above 0) becomes a field whose
  // instruction carries its kind and number and whose result is its formatted text.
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

  // The resource may be raw bytes, a QPixmap or a QImage, and nothing is written when no image
  // results. Bytes that already start with a JPEG or PNG signature are kept as they are; anything
  // else is encoded as PNG.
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
    // The goal size is the format's size where set, else the pixel size, converted to twips; \picw
    // and \pich stay in pixels.
    const qreal w = f.width() > 0 ? f.width() : image.width();
    const qreal h = f.height() > 0 ? f.height() : image.height();
    out_ += jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
    out_ += "\\picw" + num(image.width()) + "\\pich" + num(image.height()) + "\\picwgoal" + num(toTwips(w)) +
            "\\pichgoal" + num(toTwips(h)) + '\n';
    const QByteArray hex = data.toHex();
    // The hex goes in lines of 128 characters, which is 64 bytes each.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
      out_ += hex.mid(i, 128);
      out_ += '\n';
    }
    out_ += '}';
  }

  const QTextDocument& doc_;
  QImage device_;                         // what the page below is laid out for
  std::unique_ptr<QTextDocument> page_;   // the document laid out on its page, made when needed
  ui::rtf::RtfEncoder enc_;
  QByteArray out_;
};

}  // namespace

QByteArray writeRtf(const QTextDocument& doc) { return Writer(doc).run(); }

// A null error pointer is allowed; the message is then dropped.
bool saveRtf(const QTextDocument& doc, const QString& path, QString* error) {
  QString why;
  if (!sys::saveWhole(path, writeRtf(doc), &why)) {
    if (error) *error = QStringLiteral("Cannot save %1: %2").arg(path, why);
    return false;
  }
  return true;
}

}  // namespace ui::richtext
