#pragma once
// Merging a form: each insert point replaced by the text a callback gives for
// it, keeping the formats around it; merged copies appended to another
// document, each after the first on a new page.
#include <QString>
#include <functional>

class QTextDocument;

namespace ui::richtext {

// The text for an insert point given its text ("{{caption}}") and number.
using TextToInsert = std::function<QString(const QString& text, int number)>;

// Replaces every insert point of `doc` by its text to insert. Line breaks in
// a value become line breaks of the paragraph.
void mergeInsertPoints(QTextDocument* doc, const TextToInsert& textFor);

// Appends `source` to `target`: on a new page unless the target is empty;
// pictures come along.
void appendDocument(QTextDocument* target, const QTextDocument& source);

// Merges a copy of `form` and appends it to `target`, which takes the form's
// page layout. The form itself is left unchanged.
void mergeAppend(const QTextDocument& form, QTextDocument* target, const TextToInsert& textFor);

}  // namespace ui::richtext
