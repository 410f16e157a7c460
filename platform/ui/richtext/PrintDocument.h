#pragma once
// Printing a rich-text document: laid out in pages of its page layout and
// drawn onto the page recorder, which a print job sends to a printer or PDF.
#include <QPageLayout>

class QTextDocument;

namespace ui::print {
class PageRecorder;
}

namespace ui::richtext {

// The document's paper and margins as a page layout.
QPageLayout documentPageLayout(const QTextDocument& doc);

// Draws the document's pages onto the recorder (made with documentPageLayout).
// Returns the number of pages.
int printDocument(const QTextDocument& doc, ui::print::PageRecorder& pages);

}  // namespace ui::richtext
