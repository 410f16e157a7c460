#pragma once
// The link between one cursor and the controls that show it: it hears the
// cursor's state changes, row changes, field changes and the call to write
// pending control contents back before a post, and passes them on as
// signals. Controls and grids bind to a data source, never to the cursor.
//
// While the cursor's controls are disabled (long walks) nothing is heard; the
// cursor announces the row once when they are enabled again.
#include <QObject>

#include <functional>
#include <string>

#include <memory>
#include <vector>

namespace dbe {
class Cursor;
class Field;
enum class State;
}  // namespace dbe

Q_DECLARE_OPAQUE_POINTER(dbe::Field*)

namespace ui::data {

class FieldLink;

class DataSource : public QObject {
  Q_OBJECT
 public:
  explicit DataSource(QObject* parent = nullptr);
  ~DataSource() override;

  void setCursor(dbe::Cursor* cursor);
  dbe::Cursor* cursor() const { return cursor_; }

  // A disabled source shows nothing in its controls and lets no one edit.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }

  // Typing in a control puts the cursor in edit mode (on by default).
  void setAutoEdit(bool on) { autoEdit_ = on; }
  bool autoEdit() const { return autoEdit_; }

  // Inactive without an open cursor or while disabled.
  dbe::State state() const;
  // The cursor can show rows (open, source enabled).
  bool isActive() const;
  bool isEditing() const;   // edit or insert

  // Puts the cursor in edit mode unless it is already editing. An error
  // (the row is locked by another program, or was deleted) is shown in the
  // standard exception box and gives false.
  bool edit();
  // Asked when edit() meets a row another program keeps with every row of
  // its table for a long operation (its text names that operation): true
  // goes on without the row's lock, keeping what is typed for a save once
  // the operation is done; false refuses the edit, the handler having said
  // why (the row goes with that operation). Unset: true.
  std::function<bool(const std::string& heldBy)> whileRowsHeld;

  // Links registered here write their content back before a post; an error
  // there (a value the field refuses) refuses the post.
  void addLink(FieldLink* link);
  void removeLink(FieldLink* link);
  // A control holds a change the user made that is not yet in its field.
  bool hasPendingChanges() const;
  // Every control writes its pending content to its field now (as before a post).
  void writePendingChanges();
  // Every control writes its pending content to its field as leaving it
  // does: a content its field refuses is said, the focus goes back to its
  // control, and the result is false. For a window's Save, before it sets
  // fields of its own (a change of a field drops the typed text of its
  // control).
  bool takePendingChanges();

 signals:
  void stateChanged();
  // A field changed in edit or insert mode, or (field == nullptr) the row:
  // another row, or the row's data re-read.
  void dataChanged(dbe::Field* field);
  // Before a post: every control writes its pending content to its field.
  void updateData();
  // Another cursor (or none) was set, or the cursor went away.
  void cursorChanged();

 private:
  struct Observer;
  friend struct Observer;
  std::unique_ptr<Observer> observer_;
  dbe::Cursor* cursor_ = nullptr;
  std::vector<FieldLink*> links_;
  bool enabled_ = true;
  bool autoEdit_ = true;
};

}  // namespace ui::data
