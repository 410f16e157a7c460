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
// The copy lives as long as a save into it can still come. The end of the
// process started is not the end of the edit: a word processor may hand the
// document to a copy of itself already running and end at once, or fork,
// keeping no lock file, and save minutes later. So while this program runs
// no copy is removed, and each save is carried back whenever it comes. When
// the program closes (EndWatch), only a whole save is carried back: a copy
// is carried once it stayed the same between two looks and nothing writes
// it, waited for a few seconds at most; one still being written stays for
// the next start. A copy whose last save went back, that nothing holds
// (Edit::inUse) and that still holds what went back as it goes, goes; any
// other stays for the next start,
// which carries back what was not carried yet (said) and removes it, or,
// while something still holds it, watches it again. A copy goes only once
// nothing of it is left to carry: a save that cannot be carried back (said)
// keeps it. The hand-off folders of outside edits have a folder of their
// own, which no age rule reaches: the day after which other hand-off folders
// go (the mail program's attachments) never takes an edit's copy.
//
// Each carry-back over the document is one step for the next start: the
// record beside the copy names the save as going before the rename over the
// document, and as gone after it, so a run stopped between the two leaves a
// record the next start reads either way (never "changed by another
// program" for the document its own save made). So is keeping an edit
// beside the document: the kept file is named in the record before it is
// made and recorded as made after, so a run stopped between the two leaves
// a record through which the next start finds that file and goes on with
// it (never a second kept file beside the first), and says what it holds.
// A document handed over again while this run watches its edit gets the
// same copy: the word processor's saves of both are one edit.
#include "core/HandedOver.h"

#include <QByteArray>
#include <QSet>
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
  // when it cannot. A document this run handed over before, whose edit is
  // watched and which still holds what that edit read or saved last, gets
  // that edit's copy again: one edit, watched once (Watch), whose copy stays
  // with the first hand-over.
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

  // The process started for the word processor (one started on the copy
  // before that still runs is kept in mind too).
  void setProgram(qint64 pid);
  // Whether anything still holds the copy, so that a save into it may still
  // come: a process started on it runs; an office suite's lock file stands
  // beside the copy; or a process of the user's (another than this one) has
  // the copy, another file of its folder (an earlier copy a save replaced)
  // or the folder itself open, works in that folder, or names the copy or
  // its folder in its command line (a word processor that forked keeps the
  // arguments it was started with). A word processor that read the copy,
  // closed it and keeps none of these is not seen: its copy goes when this
  // program closes, and a later save of it by name fails in the word
  // processor, which says so.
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
  // Nothing holds the copy any more (inUse): the copy is carried back when
  // its last save was not (said), and its folder removed once nothing of it
  // is left to carry: only while the copy still is what was read and carried
  // (its file, size and times); a save that came meanwhile keeps it. True
  // when it was removed. A hand-over again of a copy the watch has (begin)
  // leaves it to that watch: false.
  bool finish(QString* said);

  // Whether the copy changed since it was last looked at (its size, time or
  // file): a save may be under way; cheap, for a poll. The hand-off folder's
  // time is brought up to now as well: it says the edit is watched, and a
  // cleaning of the runtime folder by age passes it by.
  bool copyChanged();

 private:
  struct Parts;
  friend void Watch(std::unique_ptr<Edit> edit, QWidget* parent, const QString& said);
  friend QStringList EndWatch();
  explicit Edit(std::shared_ptr<Parts> parts, bool again = false);
  // The edit of this run's watch that `document` (named by `owner`, holding
  // the bytes whose digest is `holds`) is handed over again to, as a second
  // hand-over of its copy; null when none.
  static std::unique_ptr<Edit> again(const Owner& owner, const QString& document, const QByteArray& holds);
  // One look of the close at the copy: whether it may be carried back now.
  // It may when it is the same as at the look before and no process has it
  // open for writing (a save written into it in place is whole), or when it
  // holds what was carried back last.
  bool settled();
  // Removes the hand-off folder while the copy still is what its last read
  // read (its mark goes). True when it was removed.
  bool removeFolder();
  std::shared_ptr<Parts> d_;
  bool again_ = false;   // a second hand-over of a copy the watch has
};

// The outside edits of this run, watched without holding up the window: a
// timer looks at each copy once a second; a save is carried back once the
// copy has stayed the same for one look. No copy goes while the program
// runs. What is to be said is shown in a box over `parent`; `said` is what
// the user was told of the edit already (a start's notice), not said again.
void Watch(std::unique_ptr<Edit> edit, QWidget* parent = nullptr, const QString& said = QString());
// How many edits are watched.
int Watched();
// The watch ends (the program closes): each copy's last save is carried
// back when it was not, once the copy settled: the same between two looks
// and open for writing in no process, waited for a few seconds at most (a
// copy still being written then is left for the next start, unsaid, and the
// document keeps its last whole save). A copy nothing holds (Edit::inUse)
// whose last save went back, and that holds what went back as it goes,
// goes; every other is left for the next start. Returns what the user is to
// be told (a last save carried back now, one that could not be, unless said
// already).
QStringList EndWatch();

// At start: the hand-off folders of outside edits that ended runs left.
// Each that nothing holds any more (Edit::inUse) is finished now (what was
// not carried back is, said); one something still holds is watched again,
// what was said of it here not said again by the watch. Returns what the
// user is to be told.
QStringList FinishEndedEdits();

// The documents handed to outside word processors by this run or another
// run of the user's: each where its edit was carried back last (the
// document at first). For a deletion, to tell the person deleting which
// letter files went while a word processor had them. The records are read
// below the features (core/HandedOver), where a deletion of core reads them
// too.
using handedover::DocumentsHandedOver;
using handedover::HandedOver;

namespace testing {
// The watch's look comes every `ms` milliseconds (1000 unless set); 0 puts
// the default back.
void setLookMs(int ms);
// How many looks the watch has made in this process.
int looks();
// The close (EndWatch) waits at most `ms` milliseconds for copies to settle
// (3000 unless set); 0 puts the default back.
void setCloseWaitMs(int ms);
}  // namespace testing

}  // namespace outsideedit
