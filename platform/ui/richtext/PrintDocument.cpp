#include "platform/ui/richtext/PrintDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <memory>

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/richtext/InsertPointFormat.h"

namespace ui::richtext {

QPageLayout documentPageLayout(const QTextDocument& doc) {
  const PageLayout p = pageLayout(doc);
  // The paper is named upright; a sheet wider than high is that paper turned.
  const QSizeF upright(std::min(p.width, p.height) / 20.0, std::max(p.width, p.height) / 20.0);
  const QPageSize size(upright, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
  return QPageLayout(size, p.width > p.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(p.left / 20.0, p.top / 20.0, p.right / 20.0, p.bottom / 20.0), QPageLayout::Point);
}

int printDocument(const QTextDocument& doc, ui::print::PageRecorder& pages) {
  const PageLayout p = pageLayout(doc);
  // Laid out on a copy for the recorder's device: its fonts at their point
  // size there, lengths in document units (pictures, indents, cell padding)
  // scaled from 96 an inch, one page the body between the margins.
  const std::unique_ptr<QTextDocument> copy(doc.clone());
  copy->documentLayout()->setPaintDevice(pages.device());
  QTextFrameFormat root = copy->rootFrame()->frameFormat();
  root.setMargin(0);
  copy->rootFrame()->setFrameFormat(root);
  const qreal dots = pages.resolution() / 1440.0;   // per twip
  const QSizeF body(std::max(1.0, (p.width - p.left - p.right) * dots),
                    std::max(1.0, (p.height - p.top - p.bottom) * dots));
  copy->setPageSize(body);
  const int count = std::max(1, copy->pageCount());
  for (int i = 0; i < count; ++i) {
    QPainter& painter = pages.painter();
    if (i > 0) pages.newPage();
    painter.save();
    painter.translate(0, -i * body.height());
    // The page's top and bottom bound what it shows; at its sides it shows
    // up to the paper's edges what reaches into a margin (a table wider than
    // the text, a paragraph indented outwards), as the screen does. The
    // layout draws every line touching its clip: a line ending where this
    // page starts, or starting where it ends, belongs to another page.
    const QRectF page(QPointF(-p.left * dots, i * body.height()),
                      QSizeF(body.width() + (p.left + p.right) * dots, body.height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = page.adjusted(0, 0.5, 0, -0.5);
    painter.setClipRect(page);
    copy->documentLayout()->draw(&painter, ctx);
    painter.restore();
  }
  pages.finish();
  return count;
}

void printDocument(const QTextDocument& doc, const ui::print::PrintChoice& choice) {
  ui::print::PrintJob job(choice);
  ui::print::PageRecorder pages(documentPageLayout(doc), job.resolution());
  printDocument(doc, pages);
  job.print(pages);
}

}  // namespace ui::richtext
