#pragma once
// Writes a rich-text document as RTF: fonts, colours, character and paragraph
// formats, tab stops, line and page breaks, tables, PNG and JPEG pictures,
// the page layout and insert points (as fields whose result is their text).
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace ui::richtext {

QByteArray writeRtf(const QTextDocument& doc);

// Writes the document to `path` through a temporary file renamed when
// complete, so a failed save leaves the earlier file whole. On failure returns
// false with the reason in `error`.
bool saveRtf(const QTextDocument& doc, const QString& path, QString* error);

}  // namespace ui::richtext
