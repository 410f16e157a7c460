/*
 * Attaches quick-pick lists and a right-click spell check to an event editor's boxes.
 * WireRemindQuickPicks makes a QuickPicks object whose QObject parent is the editor, so it lives
 * and dies with the window. It filters events for the subject and where boxes, the notes memo and
 * the memo's viewport. Focus entering a box points the shared popup at that box's list in
 * CurrentDB, and focus leaving disables it. A double click or the Alt pick key opens the pick
 * through ShowQuickPick. The notes take their list from the row's Type through RemindNoteList.
 */
#include "schedule/RemindPick.h"

#include "core/windows/Popup.h"
#include "core/Globals.h"
#include "core/Util2.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/spell/SpellDialog.h"
#include "schedule/Complete.h"
#include "schedule/Remind.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cstring>
#include <map>

namespace {

// Only the Alt bit is tested, so Alt+Down, Alt+Return or Alt+Enter still counts with other
// modifiers held too.
bool isPickKey(const QKeyEvent* k) {
  return (k->modifiers() & Qt::AltModifier) &&
         (k->key() == Qt::Key_Down || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter);
}

class QuickPicks : public QObject {
 public:
  QuickPicks(TfrmRemind& editor) : QObject(&editor), w(editor) {
    // Each box maps to its pick list's name; the done-call subject shares the call list and the
    // number-dialed box shares the Where list.
    const std::pair<ui::data::DbEdit*, const char*> boxes[] = {
        {w.edSubjectLtr, "LetterSubject"}, {w.edSubjectTodo, "TodoSubject"},    {w.edSubjectMtg, "MeetingSubject"},
        {w.edSubjectCall, "CallSubject"},  {w.edSubjectCallDone, "CallSubject"}, {w.edWhere, "Where"},
        {w.edNumDialed, "Where"}};
    for (const auto& [box, list] : boxes) {
      lists[box] = list;
      box->installEventFilter(this);
    }
    // The memo is filtered for focus and keys, and its viewport for mouse clicks and the context
    // menu, because a scrolling text box gets those on its viewport; its own menu is turned off so
    // only Spell Check is offered.
    w.memo->installEventFilter(this);
    w.memo->viewport()->installEventFilter(this);
    w.memo->setContextMenuPolicy(Qt::NoContextMenu);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    TfrmPopup* p = frmPopup();
    // Only the double click and a handled pick key are swallowed; focus changes and typing still
    // reach the box.
    if (const auto it = lists.find(o); it != lists.end()) {
      auto* box = qobject_cast<ui::data::DbEdit*>(o);
      switch (e->type()) {
        case QEvent::FocusIn:
          if (p && box) {
            // The popup is disabled first and then aimed at this box, with the box's max length as
            // the longest pick.
            p->disablePopup();
            p->popupInit(globals::CurrentDB, QLatin1String(it->second), box->maxLength(), box, w.dsEvent);
          }
          break;
        case QEvent::FocusOut:
          if (p) p->disablePopup();
          break;
        case QEvent::MouseButtonDblClick:
          show(true, {});
          return true;
        case QEvent::KeyRelease:
          // The pick key opens the list only once the popup has a target control, which a FocusIn
          // on a box gives it.
          if (isPickKey(static_cast<QKeyEvent*>(e)) && p && p->PopupTargetControl) {
            show(false, {});
            return true;
          }
          break;
        default: break;
      }
      return false;
    }
    if (o == w.memo) {
      if (e->type() == QEvent::FocusIn && p) {
        // The list follows the row's Type; for a type RemindNoteList doesn't know it returns an
        // empty string and the popup is left alone.
        const std::string type = w.tblEvent().fieldByName("Type").asString();
        const char* list = RemindNoteList(type.c_str());
        if (*list) p->popupNoteInit(QLatin1String(list), w.memo, w.dsEvent);
      } else if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The Enter of the key that opened the list adds no line.
        if (pickKeyDown && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) return true;
        if (isPickKey(k)) {
          // pickKeyDown stays set until a key release that isn't an auto-repeat, so Enters
          // arriving while the combo is held are swallowed too.
          pickKeyDown = true;
          show(false, {});
          return true;
        }
      } else if (e->type() == QEvent::KeyRelease) {
        if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) pickKeyDown = false;
      }
      return false;
    }
    if (o == w.memo->viewport()) {
      if (e->type() == QEvent::MouseButtonDblClick) {
        const QPoint at = static_cast<QMouseEvent*>(e)->pos();
        // When the pick isn't accepted, the double click is posted back as a click at the same
        // spot.
        if (show(true, at) != QDialog::Accepted) util2::PostClick(w.memo->viewport(), at.x(), at.y());
        return true;
      }
      if (e->type() == QEvent::ContextMenu) {
        QMenu menu(&w);
        QAction* spell = menu.addAction(QStringLiteral("Spell Check"));
        if (menu.exec(static_cast<QContextMenuEvent*>(e)->globalPos()) == spell) RemindSpellCheck(w);
        return true;
      }
    }
    return false;
  }

 private:
  int show(bool clickFirst, QPoint at) { return ShowQuickPick(clickFirst, at); }
  TfrmRemind& w;
  std::map<QObject*, const char*> lists;
  bool pickKeyDown = false;
};

}  // namespace

const char* RemindNoteList(const char* type) {
  const std::pair<const char*, const char*> lists[] = {{"LETTER", "LetterNote"},   {"TO-DO", "TodoNote"},
                                                       {"MEETING", "MeetingNote"}, {"CALL", "CallNote"},
                                                       {"ATTEMPT", "CallNote"}};
  for (const auto& [t, list] : lists)
    if (std::strcmp(t, type) == 0) return list;
  return "";
}

void WireRemindQuickPicks(TfrmRemind& editor) { new QuickPicks(editor); }

// The spell check runs on the editor's data source and memo; its post callback posts the event row
// through UniquePost.
int RemindSpellCheck(TfrmRemind& editor) {
  return ui::spell::SpellCheckRecord(*editor.dsEvent, editor.memo,
                                     [&editor] { UniquePost(editor.tblEvent(), &editor); }, &editor);
}
