#pragma once
// A document edited in an outside word processor.
//
// The word processor never gets the name of a file in a shared form or
// letter folder, where another user could put a link to one of this user's
// private files in its place between a look and the program's open. It gets
// a private copy: the document is read once through the gate and copied
// under its own name into a hand-off folder of the user's private runtime
// folder (sys::makeHandOffCopy, in a folder of its own there: "edits").
// The copy is watched, and each save of it is carried back through the
// gate, as a whole new file renamed over the document, to where the
// document is named at that moment:
//   - a letter where its LETTER event names it now (a move of its contact
//     to another database has taken it to that database's letter folder),
//     under the contact's hold, so no move or deletion of the contact runs
//     meanwhile;
//   - a form (or a letter no event names) where it lay: its folder, opened
//     again, and its name.
// A document another program changed since the copy was made (other bytes,
// another user's link or anything but a file at its name, or open in a
// word processor there) is not saved over: the edit is kept beside it, as a
// new file "NAME (edited copy).EXT", and the user is told where. So is an
// edit whose letter was deleted meanwhile (kept in the folder it lay in
// last). Each save of that copy after it goes to the same kept file.
//
// The copy stays until the word processor has ended (its process is gone
// and no office lock file stands beside the copy): it is carried back once
// more when its last save was not (said), and its folder removed. A run of
// this program that ended while the word processor still had the copy
// leaves the folder; the next start carries back what was not carried yet
// and removes it, or, while that word processor still runs, watches it
// again.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QWidget;

namespace sys {
class OpenFolder;
}

namespace outsideedit {

// What names a document handed over.
struct Owner {
  // A letter: the key of the LETTER event that names it, in the data folder
  // `dataDir`.
  bool letter = false;
  QString dataDir;
  QString recno;
  int eventDate = 0;     // days, as the table keeps a date
  int eventTimeMs = 0;   // milliseconds since midnight
  // Where the document lay when it was handed over: its folder (as named)
  // and its name there. A form, or a letter no event names, goes back there.
  QString folder, name;
};

// The owner of `document` (a path DocumentInsideFolders accepted): a letter
// of `letterFolder` that a LETTER event of the data folder `dataDir` names,
// else a document of its folder.
Owner OwnerOf(const QString& document, const QString& letterFolder, const QString& dataDir);

// The folder in the user's private runtime folder that holds the hand-off
// folders of outside edits; empty, with the reason in `error`, when it
// cannot be had.
std::string EditsFolder(QString* error = nullptr);

// One document handed to an outside word processor.
class Edit {
 public:
  // Reads `document` once through the gate (only a regular file, never
  // through another user's link) and copies it into a new hand-off folder
  // under its own name. Null, with the message for the user in `error`,
  // when it cannot.
  static std::unique_ptr<Edit> begin(const Owner& owner, const QString& document, QString* error);
  // The hand-off folder `name` of `parent` that an earlier run left, taken
  // over (its mark taken): null when another run still holds it or it is
  // no hand-off of an edit.
  static std::unique_ptr<Edit> adopt(const sys::OpenFolder& parent, const std::string& name);
  ~Edit();
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  // The private copy the word processor is handed.
  QString copyPath() const;
  // Where the copy was carried back to last (the document at first).
  QString target() const;

  // The word processor's process, watched for its end.
  void setProgram(qint64 pid);
  // Whether the word processor still has the copy: its process runs, or an
  // office suite's lock file stands beside the copy.
  bool inUse() const;

  enum class Step {
    Nothing,   // the copy holds what was carried back last
    Carried,   // saved over the document where it is named now
    Kept,      // saved beside it (or kept elsewhere); the user is told
    Waiting,   // not now (another program moves or deletes the contact); tried again
    Failed,    // could not be carried back; the copy stays; the user is told
  };
  // Carries the copy's last save back when it holds other bytes than were
  // carried last. `said` gets what the user is to be told (empty: nothing).
  Step carryBack(QString* said);
  // The word processor has ended: the copy is carried back when its last
  // save was not (said), and its folder removed once nothing of it is left
  // to carry. True when it was removed.
  bool finish(QString* said);

  // Whether the copy changed since it was last looked at (its size, time or
  // file): a save may be under way; cheap, for a poll. The hand-off folder's
  // time is brought up to now as well: a folder a day old is taken for one
  // nobody uses any more, whatever holds it.
  bool copyChanged();

 private:
  struct Parts;
  explicit Edit(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> d_;
};

// The outside edits of this run, watched without holding up the window: a
// timer looks at each copy once a second; a save is carried back once the
// copy has stayed the same for one look, and an edit whose word processor
// has ended (for some seconds: a launcher may hand the document to a
// program already running and end at once) is finished. What is to be said
// is shown in a box over `parent`.
void Watch(std::unique_ptr<Edit> edit, QWidget* parent = nullptr);
// How many edits are watched.
int Watched();

// At start: the hand-off folders of outside edits that ended runs left.
// Each whose word processor has ended is finished now (what was not
// carried back is, said); one whose word processor still runs is watched
// again. Returns what the user is to be told.
QStringList FinishEndedEdits();

}  // namespace outsideedit
