/*
 * Listens only to textEdited, which setText does not emit, so replacing the text cannot trigger
 * itself again.
 */
#include "platform/ui/EditCase.h"

#include <QLineEdit>

namespace ui {

void keepUpperCase(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int pos = edit->cursorPosition();
    edit->setText(upper);
    // setText leaves the cursor at the end, so the position taken before it is put back.
    edit->setCursorPosition(pos);
  });
}

}  // namespace ui
