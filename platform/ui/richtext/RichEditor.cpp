/*
 * Keeps insert points whole during editing and tracks the caret's page and line. Key presses,
 * pastes and input-method commits pass through guard first. A selection is widened to take in
 * every insert point it touches. An edit without a selection that would type into or delete part
 * of an insert point is refused with a warning. Form feeds become paragraphs that always start a
 * new page, and pageLineAt counts these breaks along with the laid-out line heights against the
 * body height. Ruler draws inch ticks lined up with the editor's text.
 */
#include "platform/ui/richtext/RichEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "platform/ui/MessageBox.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/richtext/RtfWriter.h"

namespace ui::richtext {

namespace {
// Whether the characters at `before` and `before + 1` belong to one insert point.
bool insideOne(const QTextDocument& doc, int position) {
  if (position <= 0) return false;
  // E.g. a point at 10 of length 7 covers 10 to 16. At position 12 it holds character 11 and 12 <
  // 17, so typing there would split it. At position 17, typing just after the point is allowed.
  const InsertPoint ip = insertPointAt(doc, position - 1);
  return ip.length > 0 && position < ip.position + ip.length;
}
}  // namespace

bool editHitsInsertPoint(const QTextCursor& cursor, EditAction action) {
  if (cursor.hasSelection()) return false;
  const QTextDocument& doc = *cursor.document();
  const int p = cursor.position();
  switch (action) {
    case EditAction::Type: return insideOne(doc, p);
    // Backspace removes the character before the caret and Delete the one after it, so each edit
    // is refused when that character lies in an insert point.
    case EditAction::Backspace: return p > 0 && insertPointAt(doc, p - 1).length > 0;
    case EditAction::Delete: return insertPointAt(doc, p).length > 0;
  }
  return false;
}

void widenOverInsertPoints(QTextCursor& cursor) {
  if (!cursor.hasSelection()) return;
  const QTextDocument& doc = *cursor.document();
  int start = cursor.selectionStart();
  int end = cursor.selectionEnd();
  const InsertPoint a = insertPointAt(doc, start);
  if (a.length > 0) start = a.position;
  // end − 1 is the last selected character, so a point that the selection ends inside is taken in
  // whole.
  const InsertPoint b = insertPointAt(doc, end - 1);
  if (b.length > 0) end = b.position + b.length;
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
}

void insertPageBreak(QTextCursor& cursor) {
  cursor.beginEditBlock();
  // The page-break policy goes on the new block, so the text after the caret starts the next page.
  cursor.insertBlock();
  QTextBlockFormat f = cursor.blockFormat();
  f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor.setBlockFormat(f);
  cursor.endEditBlock();
}

PageLine pageLineAt(const QTextDocument& doc, int position) {
  const PageLayout p = pageLayout(doc);
  // The body height is in document units and is never below 48, even when the margins leave less.
  const qreal body = std::max<qreal>(fromTwips(p.height - p.top - p.bottom), 48);
  const QTextBlock target = doc.findBlock(position);
  PageLine at;
  qreal used = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b != doc.begin() && (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) {
      ++at.page;
      at.line = 1;
      used = 0;
    }
    const QTextLayout* layout = b.layout();
    // A block with no laid-out lines counts as one line of height 16.
    const int lines = layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    for (int i = 0; i < lines; ++i) {
      const qreal h = layout && layout->lineCount() > 0 ? layout->lineAt(i).height() : 16;
      // The used > 0 check lets a line taller than the body still take an empty page of its own.
      if (used > 0 && used + h > body) {
        ++at.page;
        at.line = 1;
        used = 0;
      }
      if (b == target) {
        // The caret belongs to line i when its offset in the block lies before the end of that
        // line's text; the last line takes the rest.
        const bool here = !layout || layout->lineCount() == 0 || i == lines - 1 ||
                          position - b.position() < layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
        if (here) return at;
      }
      used += h;
      ++at.line;
    }
    if (b == target) return at;
  }
  return at;
}

bool saveDocument(QTextDocument* doc, const QString& path, QWidget* parent) {
  // The warning appears only when an existing file would be overwritten.
  if (hasDroppedParts(*doc) && QFileInfo::exists(path)) {
    const int answer = messageBox(
        QStringLiteral("%1 has parts this editor cannot keep (headers, footers, notes or objects); saving over it "
                       "loses them.  Save anyway?")
            .arg(QDir::toNativeSeparators(path)),
        QString(), Icon::Warning, Buttons::YesNo, Sound::None, parent);
    if (answer != IdYes) return false;
  }
  QString error;
  if (!saveRtf(*doc, path, &error)) {
    messageBox(error, QString(), Icon::Error, Buttons::Ok, Sound::None, parent);
    return false;
  }
  // After a successful save the mark is cleared, so the next save over the same file does not ask
  // again.
  setDroppedParts(doc, false);
  doc->setModified(false);
  return true;
}

RichEditor::RichEditor(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(true);
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    cleanTypingFormat();
    emit caretPlaceChanged(pageText(), lineText());
  });
}

void RichEditor::showProtected(QWidget* parent) {
  messageBox(QStringLiteral("Cannot change protected field.  To delete, highlight and press DEL"),
             QStringLiteral("Protected Change"), Icon::Warning, Buttons::Ok, Sound::None, parent);
}

bool RichEditor::guard(EditAction action) {
  QTextCursor c = textCursor();
  // A selection is widened instead of refused, and the edit goes ahead.
  if (c.hasSelection()) {
    widenOverInsertPoints(c);
    setTextCursor(c);
    return true;
  }
  if (editHitsInsertPoint(c, action)) {
    showProtected(this);
    return false;
  }
  return true;
}

// Text typed right after an insert point must not join it.
void RichEditor::cleanTypingFormat() {
  if (textCursor().hasSelection()) return;   // the format would go onto the selection
  const QTextCharFormat f = currentCharFormat();
  if (isInsertPoint(f)) setCurrentCharFormat(withoutInsertPoint(f));
}

void RichEditor::typeText(const QString& text) {
  if (isReadOnly() || !guard(EditAction::Type)) return;
  QTextCursor c = textCursor();
  c.beginEditBlock();
  // Each form feed becomes a page break: a form feed alone splits into two empty parts and gives
  // one break with no text.
  const QStringList parts = text.split(QChar(12));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) ui::richtext::insertPageBreak(c);
    if (!parts[i].isEmpty()) {
      // Each part drops the insert-point properties, so text typed beside a point does not extend
      // it.
      QTextCharFormat f = withoutInsertPoint(c.charFormat());
      c.insertText(parts[i], f);
    }
  }
  c.endEditBlock();
  setTextCursor(c);
}

void RichEditor::insertPageBreak() { typeText(QString(QChar(12))); }

QString RichEditor::pageText() const {
  return QStringLiteral("Page: ") + QString::number(pageLineAt(*document(), textCursor().position()).page);
}

QString RichEditor::lineText() const {
  return QStringLiteral("Line: ") + QString::number(pageLineAt(*document(), textCursor().position()).line);
}

void RichEditor::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) return QTextEdit::keyPressEvent(event);
  const QString text = event->text();
  const bool cutOrPaste = event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste);
  if (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord)) {
    if (!guard(EditAction::Backspace)) return;
  } else if (event->key() == Qt::Key_Delete || event->matches(QKeySequence::DeleteEndOfWord)) {
    if (!guard(EditAction::Delete)) return;
  } else if (text == QString(QChar(12))) {
    insertPageBreak();
    return;
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (!guard(EditAction::Type)) return;
    // The new paragraph takes the formats of this one, but not its page break.
    QTextCursor c = textCursor();
    QTextBlockFormat f = c.blockFormat();
    f.clearProperty(QTextFormat::PageBreakPolicy);
    c.insertBlock(f);
    setTextCursor(c);
    return;
  } else if (cutOrPaste || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
             (!text.isEmpty() && text.at(0).isPrint())) {
    if (!guard(EditAction::Type)) return;
  }
  QTextEdit::keyPressEvent(event);
}

void RichEditor::insertFromMimeData(const QMimeData* source) {
  if (!guard(EditAction::Type)) return;
  // Plain text holding form feeds goes through typeText so they become page breaks; HTML uses the
  // default insert.
  if (source->hasText() && source->text().contains(QChar(12)) && !source->hasHtml()) return typeText(source->text());
  QTextEdit::insertFromMimeData(source);
}

void RichEditor::inputMethodEvent(QInputMethodEvent* event) {
  // Accepting the event without passing it on drops the refused commit.
  if (!isReadOnly() && !event->commitString().isEmpty() && !guard(EditAction::Type)) {
    event->accept();
    return;
  }
  QTextEdit::inputMethodEvent(event);
}

Ruler::Ruler(RichEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  // The ruler redraws when the editor scrolls sideways, because its origin follows the scroll
  // value.
  connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize Ruler::sizeHint() const { return {200, fontMetrics().height() + 8}; }

void Ruler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  p.setPen(palette().color(QPalette::Text));
  const qreal inch = logicalDpiX();
  // The origin is the x of the document's left text edge in ruler coordinates: the viewport's left
  // edge mapped across, plus the document margin, minus the horizontal scroll.
  const qreal origin = mapFromGlobal(editor_->viewport()->mapToGlobal(QPoint(0, 0))).x() + editor_->document()->documentMargin() -
                       editor_->horizontalScrollBar()->value();
  const int h = height();
  for (int i = 0; origin + i * inch / 8 < width(); ++i) {
    const qreal x = origin + i * inch / 8;
    // There is a tick every eighth of an inch: half the height at each inch, a third at each half
    // inch and a sixth otherwise; every inch after the first is numbered.
    const int tick = i % 8 == 0 ? h / 2 : (i % 4 == 0 ? h / 3 : h / 6);
    p.drawLine(QPointF(x, h - tick), QPointF(x, h - 1));
    if (i % 8 == 0 && i > 0) p.drawText(QPointF(x + 2, fontMetrics().ascent() + 1), QString::number(i / 8));
  }
  p.drawLine(0, h - 1, width(), h - 1);
}

}  // namespace ui::richtext
