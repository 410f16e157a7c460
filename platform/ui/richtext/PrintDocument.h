#pragma once
// Printing a rich-text document: laid out in pages of its paper and margins
// and drawn onto the page recorder, which a print job sends to a printer or
// PDF on that paper.
#include <QPageLayout>

class QTextDocument;

namespace ui::print {
class PageRecorder;
struct PrintChoice;
}  // namespace ui::print

namespace ui::richtext {

// The document's paper and margins as a page layout.
QPageLayout documentPageLayout(const QTextDocument& doc);

// Draws the document's pages onto the recorder (made with documentPageLayout):
// the text in its fonts at their sizes, a page break or a full page starting
// the next page. Returns the number of pages.
int printDocument(const QTextDocument& doc, ui::print::PageRecorder& pages);

// Prints the document on the chosen printer or PDF file, on its own paper.
// Throws ui::print::PrintError as the print job does.
void printDocument(const QTextDocument& doc, const ui::print::PrintChoice& choice);

}  // namespace ui::richtext
