#pragma once
// Reads RTF into a rich-text document. Reading is forgiving: unknown control
// words and ignorable groups are skipped with the text around them kept;
// headers, footers, notes, objects and shapes are dropped and the document
// marked (hasDroppedParts). Damaged input (unbalanced groups, nesting past a
// limit, binary data or pictures running past the end) keeps the text read
// so far and reports what went wrong; it never crashes or hangs.
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace ui::richtext {

struct ReadResult {
  bool ok = true;    // false: the input was damaged; the document holds what was read
  QString problem;   // what went wrong, when not ok
};

// Replaces the document's content with the RTF in `data`. Data not starting
// with "{\rtf" is read as plain text (UTF-8, else Latin-1).
ReadResult readRtf(const QByteArray& data, QTextDocument* doc);

// Reads a file. On a failure to open or damaged content, `message` names the
// file and says what happened; the document holds what could be read.
bool loadRtf(const QString& path, QTextDocument* doc, QString* message);
// The same for the file open as `fd`, read from its start (the descriptor
// stays open), named `path` in messages: for a caller that took its hold on
// the file before reading it.
bool loadRtf(int fd, const QString& path, QTextDocument* doc, QString* message);

}  // namespace ui::richtext
