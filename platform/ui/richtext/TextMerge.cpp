/*
 * Fills a form's insert points with text and appends the merged result to another document.
 * mergeAppend works on a clone of the form: it replaces the clone's insert points through
 * mergeInsertPoints, gives the target the form's page layout, then appends the clone with
 * appendDocument. That copies the clone's pictures and marks its first block to start a new page.
 */
#include "platform/ui/richtext/TextMerge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <memory>

#include "platform/ui/richtext/InsertPointFormat.h"

namespace ui::richtext {

void mergeInsertPoints(QTextDocument* doc, const TextToInsert& textFor) {
  const QList<InsertPoint> points = insertPoints(*doc);
  // From the last so that earlier positions stay valid.
  for (qsizetype i = points.size() - 1; i >= 0; --i) {
    const InsertPoint& ip = points[i];
    QTextCursor c(doc);
    // A cursor's character format is that of the character before it, so one past the start reads
    // the insert point's own format. That format is stripped of its insert-point mark, so the
    // replacing text is ordinary text.
    c.setPosition(ip.position + 1);
    const QTextCharFormat format = withoutInsertPoint(c.charFormat());
    c.setPosition(ip.position);
    c.setPosition(ip.position + ip.length, QTextCursor::KeepAnchor);
    QString value = textFor(ip.text, ip.number);
    // "\r\n" is replaced before a lone '\r' so each such line end becomes one line break, not two;
    // an empty value simply removes the insert point.
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    value.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    if (value.isEmpty())
      c.removeSelectedText();
    else
      c.insertText(value, format);
  }
}

void appendDocument(QTextDocument* target, const QTextDocument& source) {
  // Pictures live in the document's resources, not in its text.
  for (QTextBlock b = source.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      const QUrl url(f.toImageFormat().name());
      // A picture the target already holds under the same name is kept, not overwritten.
      if (!target->resource(QTextDocument::ImageResource, url).isValid())
        target->addResource(QTextDocument::ImageResource, url, source.resource(QTextDocument::ImageResource, url));
    }
  QTextCursor c(target);
  c.movePosition(QTextCursor::End);
  // An empty target gets no new block and no break. Otherwise the first inserted block gets
  // PageBreak_AlwaysBefore, which the RTF writer turns into \page.
  const bool empty = target->isEmpty();
  if (!empty) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  const int start = c.position();
  c.insertFragment(QTextDocumentFragment(&source));
  if (!empty) {
    QTextCursor first(target);
    first.setPosition(start);
    QTextBlockFormat f = first.blockFormat();
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    first.setBlockFormat(f);
  }
}

void mergeAppend(const QTextDocument& form, QTextDocument* target, const TextToInsert& textFor) {
  const std::unique_ptr<QTextDocument> copy(form.clone());
  mergeInsertPoints(copy.get(), textFor);
  setPageLayout(target, pageLayout(form));
  appendDocument(target, *copy);
}

}  // namespace ui::richtext
