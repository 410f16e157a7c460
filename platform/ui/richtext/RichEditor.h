#pragma once
// The rich-text editor letters are written in: insert points are atomic
// (typing in one, or Backspace/Delete reaching one, is refused with the
// "Protected Change" box; a selection deletes whole ones, and undo brings
// them back), character 12 inserts a page break, and the caret's page and
// line are known. Ruler is an inch ruler to show above it.
#include <QTextEdit>
#include <QWidget>

class QTextCursor;
class QTextDocument;

namespace ui::richtext {

enum class EditAction { Type, Backspace, Delete };

// Whether `action` at the cursor would change part of an insert point
// (without a selection: typing inside one, Backspace after one, Delete
// before one).
bool editHitsInsertPoint(const QTextCursor& cursor, EditAction action);
// Widens the cursor's selection over the insert points it cuts into.
void widenOverInsertPoints(QTextCursor& cursor);

// Inserts a page break at the cursor: the text after it starts a new page.
void insertPageBreak(QTextCursor& cursor);

// The 1-based page and line of a document position, pages laid out on the
// document's page layout (page breaks and full pages).
struct PageLine {
  int page = 1;
  int line = 1;
};
PageLine pageLineAt(const QTextDocument& doc, int position);

// Saves the document as RTF to `path` as the user's Save does: when reading
// it dropped parts it could not keep and the file exists, asks first; a failed
// save says so (the earlier file stays whole). Returns whether it saved.
bool saveDocument(QTextDocument* doc, const QString& path, QWidget* parent = nullptr);

class RichEditor : public QTextEdit {
  Q_OBJECT
 public:
  explicit RichEditor(QWidget* parent = nullptr);

  // Inserts text at the caret as typed (character 12 as a page break), unless
  // that would change an insert point.
  void typeText(const QString& text);
  void insertPageBreak();

  QString pageText() const;   // "Page: " + page
  QString lineText() const;   // "Line: " + line

  // The box shown when an edit would change an insert point.
  static void showProtected(QWidget* parent);

 signals:
  void caretPlaceChanged(const QString& page, const QString& line);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool guard(EditAction action);
  void cleanTypingFormat();
};

class Ruler : public QWidget {
 public:
  explicit Ruler(RichEditor* editor, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RichEditor* editor_;
};

}  // namespace ui::richtext
