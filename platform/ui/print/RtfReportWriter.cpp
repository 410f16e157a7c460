/*
 * Turns recorded pages into RTF text and saves it to a file. rtfReport sets the encoder's paper
 * and margins from the layout. For each page it gathers the text items with their places and
 * groups items whose tops lie close together into one paragraph, ordered left to right, with each
 * piece in its own font. writeRtfReport builds the whole text first and only then writes it
 * through SaveFile, throwing PrintError on any failure.
 */
#include "platform/ui/print/RtfReportWriter.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/rtf/RtfEncoder.h"
#include "platform/sys/SaveFile.h"

#include <QFontInfo>
#include <QPageLayout>

#include <algorithm>
#include <cmath>

namespace ui::print {

namespace {

constexpr const char* kCannotWrite = "The file %1 cannot be written: %2.";

struct Piece {
  qreal x, y;   // device pixels
  const PageItem* item;
};

}  // namespace

QByteArray rtfReport(const QList<RecordedPage>& pages, const QPageLayout& layout) {
  using rtf::RtfEncoder;
  RtfEncoder enc;
  const QRectF page = layout.fullRect(QPageLayout::Inch);
  const QMarginsF m = layout.margins(QPageLayout::Inch);
  enc.setPage(RtfEncoder::twips(page.width()), RtfEncoder::twips(page.height()), RtfEncoder::twips(m.left()),
              RtfEncoder::twips(m.top()), RtfEncoder::twips(m.right()), RtfEncoder::twips(m.bottom()));
  QByteArray body;
  for (qsizetype p = 0; p < pages.size(); ++p) {
    const RecordedPage& rp = pages[p];
    // Places are in device pixels at the page's resolution; when the page has none, 600 is used so
    // the divisions by res stay defined.
    const qreal res = rp.resolution > 0 ? rp.resolution : 600;
    if (p > 0) body += "\\page\n";
    QList<Piece> pieces;
    for (const PageItem& item : rp.items)
      if (item.kind == PageItem::Kind::Text && item.length > 0) {
        const QPointF at = rp.placeOf(item);
        pieces.append({at.x(), at.y(), &item});
      }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.y < b.y; });
    // Pieces whose tops differ by at most this share a line: at 600 dots an inch it is 1 pixel, at
    // 1440 it is 2.
    const qreal tolerance = std::max<qreal>(1.0, res / 720.0);
    qreal lastY = -1, lastHeight = 0;
    for (qsizetype i = 0; i < pieces.size();) {
      qsizetype j = i;
      while (j < pieces.size() && pieces[j].y - pieces[i].y <= tolerance) ++j;
      std::stable_sort(pieces.begin() + i, pieces.begin() + j,
                       [](const Piece& a, const Piece& b) { return a.x < b.x; });
      const QFont& first = rp.styleOf(*pieces[i].item).font;
      // Line height used for spacing: a 10-point font at 600 dots gives 10 × 1.15 × 600 / 72 ≈
      // 95.8 pixels; a font sized in pixels falls back to res / 6.
      const qreal height = first.pointSizeF() > 0 ? first.pointSizeF() * 1.15 * res / 72 : res / 6;
      // Lines skipped since the last one become empty paragraphs.
      if (lastY >= 0 && lastHeight > 0) {
        const int gap = int(std::floor((pieces[i].y - lastY) / lastHeight + 0.35)) - 1;
        for (int g = 0; g < std::min(gap, 60); ++g) body += "\\pard\\par\n";
      }
      // The first piece sets the left indent and each further piece sets a tab stop at its own x,
      // so each \tab moves to where that piece stood.
      body += "\\pard\\li" + QByteArray::number(RtfEncoder::twips(pieces[i].x / res));
      for (qsizetype k = i + 1; k < j; ++k) body += "\\tx" + QByteArray::number(RtfEncoder::twips(pieces[k].x / res));
      body += ' ';
      for (qsizetype k = i; k < j; ++k) {
        const QFont& f = rp.styleOf(*pieces[k].item).font;
        if (k > i) body += "\\tab ";
        body += "{\\f" + QByteArray::number(enc.font(QFontInfo(f).family())) + "\\fs" +
                QByteArray::number(qRound(f.pointSizeF() > 0 ? f.pointSizeF() * 2 : 20));
        if (f.bold()) body += "\\b";
        if (f.italic()) body += "\\i";
        if (f.underline()) body += "\\ul";
        body += ' ' + rtf::escape(rp.textOf(*pieces[k].item)) + '}';
      }
      body += "\\par\n";
      lastY = pieces[i].y;
      lastHeight = height;
      i = j;
    }
  }
  return enc.document(body);
}

void writeRtfReport(const QList<RecordedPage>& pages, const QPageLayout& layout, const QString& fileName) {
  const QByteArray data = rtfReport(pages, layout);
  sys::SaveFile file(fileName);
  QString why;
  // Takes the reason writeWhole or commitWhole gave, else the file's own error string, abandons
  // the write and throws.
  const auto fail = [&] {
    if (why.isEmpty()) why = file.errorString();
    file.cancelWriting();
    throw PrintError(QString::fromUtf8(kCannotWrite).arg(fileName, why).toStdString());
  };
  if (!file.open(QIODevice::WriteOnly)) fail();
  // A file of that name is replaced only by a new one written whole.
  if (!sys::writeWhole(file, data, &why) || !sys::commitWhole(file, &why)) fail();
}

}  // namespace ui::print
