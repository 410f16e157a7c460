/*
 * Marks runs of rich text as insert points by setting a kind and a number on their character
 * format, and finds them again by walking the document's fragments. A format change inside a run
 * splits it into several fragments, so adjacent fragments with the same number are joined into one
 * InsertPoint. markersToInsertPoints turns literal "{{caption}}" text into such runs. The page
 * layout and the dropped-parts mark are stored as properties on the root frame's format.
 */
#include "platform/ui/richtext/InsertPointFormat.h"

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace ui::richtext {

bool isInsertPoint(const QTextCharFormat& format) { return format.hasProperty(kInsertPointNumber); }

// intProperty gives 0 when the property is absent, which is how plain text reads.
int insertPointNumber(const QTextCharFormat& format) { return format.intProperty(kInsertPointNumber); }

QTextCharFormat insertPointFormat(const QTextCharFormat& base, int number, int kind) {
  QTextCharFormat f = base;
  f.setProperty(kInsertPointKind, kind);
  f.setProperty(kInsertPointNumber, number);
  f.setForeground(QColor(Qt::red));
  // The background comes from the application palette when an application exists, and is black
  // without one.
  f.setBackground(qApp ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::black));
  f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  return f;
}

QTextCharFormat withoutInsertPoint(const QTextCharFormat& format) {
  if (format.isImageFormat()) return QTextCharFormat();   // text after a picture
  QTextCharFormat f = format;
  if (!isInsertPoint(f)) return f;
  f.clearProperty(kInsertPointKind);
  f.clearProperty(kInsertPointNumber);
  f.clearForeground();
  f.clearBackground();
  f.clearProperty(QTextFormat::TextVerticalAlignment);
  return f;
}

void insertInsertPoint(QTextCursor& cursor, int number, const QString& caption) {
  const QTextCharFormat base = withoutInsertPoint(cursor.charFormat());
  cursor.insertText(QStringLiteral("{{") + caption + QStringLiteral("}}"), insertPointFormat(base, number));
  // Resetting the cursor's format keeps the next typed text from joining the insert point.
  cursor.setCharFormat(base);
}

namespace {
void collect(const QTextFrame* frame, QList<InsertPoint>& out) {
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    // Child frames, such as tables, are walked in place, so points come out in document order.
    if (const QTextFrame* child = it.currentFrame()) {
      collect(child, out);
      continue;
    }
    const QTextBlock block = it.currentBlock();
    for (auto f = block.begin(); !f.atEnd(); ++f) {
      const QTextFragment frag = f.fragment();
      const QTextCharFormat fmt = frag.charFormat();
      if (!isInsertPoint(fmt)) continue;
      const int number = insertPointNumber(fmt);
      // Runs of one insert point split by a format change stay one.
      if (!out.isEmpty() && out.last().number == number &&
          out.last().position + out.last().length == frag.position()) {
        // E.g. fragments at 10 of length 4 and at 14 of length 3 with one number become one point
        // at 10 of length 7; a gap or another number starts a new point.
        out.last().length += frag.length();
        out.last().text += frag.text();
        continue;
      }
      out.append({frag.position(), frag.length(), number, fmt.intProperty(kInsertPointKind), frag.text()});
    }
  }
}
}  // namespace

QList<InsertPoint> insertPoints(const QTextDocument& doc) {
  QList<InsertPoint> out;
  collect(doc.rootFrame(), out);
  return out;
}

InsertPoint insertPointAt(const QTextDocument& doc, int position) {
  const QTextBlock block = doc.findBlock(position);
  if (!block.isValid()) return {};
  InsertPoint found;
  for (auto f = block.begin(); !f.atEnd(); ++f) {
    const QTextFragment frag = f.fragment();
    const QTextCharFormat fmt = frag.charFormat();
    const bool ip = isInsertPoint(fmt);
    const int number = ip ? insertPointNumber(fmt) : 0;
    // found follows the current run: it grows while fragments of one number adjoin, restarts on a
    // new number and empties on plain text.
    if (ip && found.length > 0 && found.number == number && found.position + found.length == frag.position()) {
      found.length += frag.length();
      found.text += frag.text();
    } else if (ip) {
      found = {frag.position(), frag.length(), number, fmt.intProperty(kInsertPointKind), frag.text()};
    } else {
      found = {};
    }
    if (found.length > 0 && position >= found.position && position < found.position + found.length) {
      // Take in the rest of the run.
      for (++f; !f.atEnd(); ++f) {
        const QTextFragment next = f.fragment();
        if (!isInsertPoint(next.charFormat()) || insertPointNumber(next.charFormat()) != number) break;
        found.length += next.length();
        found.text += next.text();
      }
      return found;
    }
    // Fragments come in order, so once one starts past position no later one can hold it.
    if (frag.position() > position) break;
  }
  return {};
}

int markersToInsertPoints(QTextDocument* doc, const QStringList& captions) {
  // A caption is 1 to 80 characters with no braces, so nested or unclosed braces do not match.
  static const QRegularExpression marker(QStringLiteral("\\{\\{([^{}]{1,80})\\}\\}"));
  int turned = 0;
  // Blocks from the last so that positions ahead stay valid.
  for (QTextBlock block = doc->lastBlock(); block.isValid(); block = block.previous()) {
    const QString text = block.text();
    if (!text.contains(QLatin1String("{{"))) continue;
    QList<QRegularExpressionMatch> matches;
    for (auto it = marker.globalMatch(text); it.hasNext();) matches.append(it.next());
    // Matches are replaced from the last one, keeping the earlier matches' offsets in the block
    // valid.
    for (qsizetype m = matches.size() - 1; m >= 0; --m) {
      const QString name = matches[m].captured(1);
      int number = 0;
      for (qsizetype i = 0; i < captions.size(); ++i)
        if (captions[i].compare(name, Qt::CaseInsensitive) == 0) number = int(i + 1);
      // A marker that names no caption stays as literal text.
      if (number == 0) continue;
      QTextCursor c(doc);
      c.setPosition(block.position() + int(matches[m].capturedStart()));
      c.setPosition(block.position() + int(matches[m].capturedEnd()), QTextCursor::KeepAnchor);
      QTextCursor at(doc);
      // charFormat gives the format of the character before the cursor, so this takes the format
      // of the marker's first brace.
      at.setPosition(c.selectionStart() + 1);
      const QTextCharFormat base = withoutInsertPoint(at.charFormat());
      // The new text spells the caption as it stands in captions, not as it was found in the
      // document.
      c.insertText(QStringLiteral("{{") + captions[number - 1] + QStringLiteral("}}"), insertPointFormat(base, number));
      ++turned;
    }
  }
  return turned;
}

PageLayout pageLayout(const QTextDocument& doc) {
  const QTextFrameFormat f = doc.rootFrame()->frameFormat();
  PageLayout p;
  if (!f.hasProperty(kPageWidth)) return p;
  p.width = f.intProperty(kPageWidth);
  p.height = f.intProperty(kPageHeight);
  p.left = f.intProperty(kMarginLeft);
  p.top = f.intProperty(kMarginTop);
  p.right = f.intProperty(kMarginRight);
  p.bottom = f.intProperty(kMarginBottom);
  return p;
}

void setPageLayout(QTextDocument* doc, const PageLayout& p) {
  QTextFrameFormat f = doc->rootFrame()->frameFormat();
  f.setProperty(kPageWidth, p.width);
  f.setProperty(kPageHeight, p.height);
  f.setProperty(kMarginLeft, p.left);
  f.setProperty(kMarginTop, p.top);
  f.setProperty(kMarginRight, p.right);
  f.setProperty(kMarginBottom, p.bottom);
  // The format is a copy; setting it back on the root frame is what stores the values.
  doc->rootFrame()->setFrameFormat(f);
}

bool hasDroppedParts(const QTextDocument& doc) {
  return doc.rootFrame()->frameFormat().boolProperty(kDroppedParts);
}

void setDroppedParts(QTextDocument* doc, bool dropped) {
  QTextFrameFormat f = doc->rootFrame()->frameFormat();
  // False removes the property instead of storing false; boolProperty reads both as false.
  if (dropped)
    f.setProperty(kDroppedParts, true);
  else
    f.clearProperty(kDroppedParts);
  doc->rootFrame()->setFrameFormat(f);
}

}  // namespace ui::richtext
