#pragma once
// A recorded report as a Rich Text Format file: every line of text on a page
// becomes a paragraph, its pieces set at tab stops where they stood, with
// their fonts (face, size, bold, italic, underline); the gaps between lines
// become empty paragraphs and each further page starts with a page break.
// Boxes, rules and pictures are left out.
#include <QByteArray>
#include <QList>
#include <QString>

class QPageLayout;

namespace ui::print {

struct RecordedPage;

QByteArray rtfReport(const QList<RecordedPage>& pages, const QPageLayout& layout);

// Writes the file; throws PrintError naming the file when it cannot be
// written completely.
void writeRtfReport(const QList<RecordedPage>& pages, const QPageLayout& layout, const QString& fileName);

}  // namespace ui::print
