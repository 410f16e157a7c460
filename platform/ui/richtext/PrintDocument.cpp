#include "platform/ui/richtext/PrintDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <memory>

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/richtext/InsertPointFormat.h"

namespace ui::richtext {

QPageLayout documentPageLayout(const QTextDocument& doc) {
  const PageLayout p = pageLayout(doc);
  const QPageSize size(QSizeF(p.width / 20.0, p.height / 20.0), QPageSize::Point, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, p.width > p.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(p.left / 20.0, p.top / 20.0, p.right / 20.0, p.bottom / 20.0), QPageLayout::Point);
}

int printDocument(const QTextDocument& doc, ui::print::PageRecorder& pages) {
  const PageLayout p = pageLayout(doc);
  // Laid out on a copy in document units (96 an inch), one page the body.
  const std::unique_ptr<QTextDocument> copy(doc.clone());
  QTextFrameFormat root = copy->rootFrame()->frameFormat();
  root.setMargin(0);
  copy->rootFrame()->setFrameFormat(root);
  const QSizeF body(std::max(1.0, fromTwips(p.width - p.left - p.right)),
                    std::max(1.0, fromTwips(p.height - p.top - p.bottom)));
  copy->setPageSize(body);
  const int count = std::max(1, copy->pageCount());
  const qreal scale = pages.resolution() / 96.0;
  for (int i = 0; i < count; ++i) {
    QPainter& painter = pages.painter();
    if (i > 0) pages.newPage();
    painter.save();
    painter.scale(scale, scale);
    painter.translate(0, -i * body.height());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(QPointF(0, i * body.height()), body);
    painter.setClipRect(ctx.clip);
    copy->documentLayout()->draw(&painter, ctx);
    painter.restore();
  }
  pages.finish();
  return count;
}

}  // namespace ui::richtext
