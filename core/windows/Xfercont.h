#pragma once
// TfrmXferContact: moves the main window's current contact into another
// logical database, or copies it there with a chosen part of its events and
// letter files.
//
// Hand-overs from the main window (set before exec()):
//   - contact: the main window's contact cursor (tblContact), standing on the
//     contact to transfer. A move edits and posts it there, so the main
//     window's posting rules (its beforePost) apply; a copy only reads it.
//   - shownMemo: the contact's memo as the main window shows it (taken into
//     the copy); when unset the contact's Memo field is used.
//   - afterMove: called after a successful move, so the main window can
//     refresh its view (the contact has left the current database's range).
//   - showHelp: shows a help topic (the window's context is kHelpContext).
//   - the current database is globals::CurrentDB.
// The caller applies the screen fonts and the help file; TransferContact()
// below does the caller's own check and runs the dialog.
//
// Letter files named by LETTER events (Summary) are only read from the
// source database's letter folder (DATABASE.DB LetterPath), reached from the
// open folder without following links; a Summary that names a file
// elsewhere is left alone and reported, and so is a missing file. A move
// with "T&ransfer letter files?" moves the files into the target's letter
// folder and points the events at them; a file that cannot be copied stays,
// its event then naming it by its full path, and is reported (the move's
// record then stays for the next start, which tries again); once the disk
// holding the target's letter folder is full, the files not yet copied are
// left so without being tried, and said in one line (FullTarget). A transfer
// that cannot have EVENT.DB (another program holds it exclusively) changes
// nothing and says so. A record of the transfer lives in the
// data folder while it runs (see FinishInterruptedTransfer).
#include "core/Interrupted.h"
#include "platform/ui/Help.h"

#include <QHash>
#include <QList>
#include <QJsonObject>

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace dbe {
class BulkScope;
class Cursor;
class Database;
class NameHold;
}  // namespace dbe
namespace oprecord {
struct Record;
}
namespace common {
class LetterFolder;
enum class LetterFile;
struct LetterListing;
}

namespace xfercont {

// The letter folders of a transfer's two databases.
struct Folders {
  QString sourceFolder, targetFolder;
  QString source, target;   // the databases' names, for messages
  // The letter files a move was copying when it stopped, each with the name
  // of its copy (from the move's record): the only copies found in the
  // target folder that the move takes as its own.
  struct Copying {
    QString from, to;
  };
  QList<Copying> copying;
  // The target folder's names as listed once for a group of letters
  // (TakenLetterFileNames), when given: each name planned is added to it, so
  // the group's letters take names apart without the folder listed again.
  QSet<QString>* targetNames = nullptr;
  // The source folder's entries as listed once for the letters planned,
  // when given: a file's kind there is taken from it.
  const common::LetterListing* sourceListing = nullptr;
  // The two letter folders, each opened once when first used: every file of
  // the transfer is reached through them, never through a folder's path
  // looked up again.
  const common::LetterFolder& sourceDir() const;
  const common::LetterFolder& targetDir() const;
  mutable std::shared_ptr<const common::LetterFolder> sourceOpened = nullptr, targetOpened = nullptr;
};
// Where one letter file goes.
struct FilePlan {
  QString sourceFile, targetFile;
  bool already = false;   // it is in the target folder already (a move only)
  bool copied = false;    // this move's own copy of it is there already (a move only)
  // What looking for the file in the source's folder found (sourceFile then
  // holds the path looked at); empty when it was not looked for there.
  std::optional<common::LetterFile> found;
};

// The letter files a transfer left where they were because the disk
// holding the target's letter folder is full. The first file that finds it
// full ends the copying: every later one would fail the same way, so none
// is tried; each is left as a file that could not be copied is, and all of
// them are said in one line.
struct FullTarget {
  QStringList files;   // the originals left, in the order met
  // The disk was found full: no further file is tried.
  bool full() const { return !files.isEmpty(); }
  void leave(const QString& file) { files << file; }
  // The line that says so, naming the folder and the first few files;
  // empty when no file was left for it.
  QString said(const Folders& folders) const;
};

// True for a LETTER event whose Summary names a letter file. The rows the
// program logs without a file of their own (the envelope's "Envelope", whose
// form is "Envelope" too) name their form, and a blank Summary names nothing.
bool NamesLetterFile(const dbe::Cursor& event);

// The letter folder of a logical database (DATABASE.DB LetterPath); empty
// when it has none.
QString LetterFolderOf(dbe::Database& db, const QString& dbName);
// Plans the transfer of the letter file named by a LETTER event's Summary:
// false when there is nothing to do or it cannot go (the reason added to
// `problems`, except for a blank Summary or a shared folder): a name leading
// outside the source's letter folder, a missing file, a target without a
// letter folder. In a move, a file in the target's folder counts as moved
// already only when the event names it there by its full path or the
// move's record names it as the move's own copy (`copying`); a file there
// that merely has the name is another letter's.
bool PlanLetterFile(const QString& summary, const Folders& folders, bool move, FilePlan& plan,
                    QStringList& problems);
// Moves the letter files of the contact's LETTER events from the source's
// letter folder into the target's and points the events at them, through
// the open letter folders. A move a crash interrupted is completed without
// second copies. A file that cannot follow (it cannot be moved, the target
// has no letter folder, it is open in a word processor: LetterFileOpen)
// stays where it is, its event naming it by its full path; a file whose
// event another program deleted meanwhile goes. Returns the problems;
// *allFollowed is false when a file stays in the source's folder or an
// event could not be pointed at its file (the move is not finished then).
// Every file's new name is written into the move's record (`record`, when
// given) before the first goes. The letters go in groups: each file is
// renamed into the target's folder (both folders on one disk) or copied
// there (across disks, or for tests after testing::setCopyAlways), the two
// folders flushed once for the group, its events pointed at the new names in
// one commit, and for copies the originals removed. So a move finished
// after a crash knows its own files.
QStringList MoveLetterFiles(dbe::Database& db, const QString& key, const QString& source, const QString& target,
                            oprecord::Record* record = nullptr, bool* allFollowed = nullptr);

// A contact's hold: a move keeps it exclusively from the moment it locks the
// contact until its letter files have followed it, and so does a copy while
// it copies the events and files; a deletion of the contact's letter events
// holds it shared while it finds and removes their files. So a deletion
// never looks for a letter file in one database's folder while the move
// takes it to another's. Null while another program's hold is in the way.
std::unique_ptr<dbe::NameHold> HoldContact(dbe::Database& db, const QString& key, bool exclusive);
// The contacts whose letter files a deletion removes. Each is held (shared,
// HoldContact) from before its first row is read until its files are gone,
// so no move or copy of it runs meanwhile, and the database it is in is read
// under that hold: its letter files are looked for in the folder of that
// database as it is now, never in one a window showed. A contact whose move
// was interrupted and is not finished yet still has the files its events
// name by bare names in the source database's folder.
class HeldContacts {
 public:
  using FolderOf = std::function<QString(const QString& dbName)>;
  // `folderOf` gives a database's letter folder (LetterFolderOf when empty).
  explicit HeldContacts(dbe::Database& db, FolderOf folderOf = {});
  ~HeldContacts();
  HeldContacts(const HeldContacts&) = delete;
  HeldContacts& operator=(const HeldContacts&) = delete;

  // Holds the contact (once); false while another program moves or copies it.
  bool hold(const QString& recno);
  // The database the held contact is in now; empty when it is gone.
  QString databaseOf(const QString& recno);
  // The letter file that `summary`, of a row of the held contact, names as
  // the contact is now: true with its path and the letter folder it is
  // reached from; `refused` when it leads outside the folders it may lie in.
  bool fileOf(const QString& recno, const QString& summary, QString& path, QString& folder, bool* refused = nullptr);
  // Removes the letter file `path` that fileOf() found in `folder`, through
  // the folder opened once for all of them (no link is followed below it).
  // False when it was not removed, with *why empty when it was gone already.
  // *wasOpen: a word processor had it open (common::FileOpenIn).
  bool removeFile(const QString& path, const QString& folder, QString* why = nullptr, bool* wasOpen = nullptr);
  // How many contacts are held.
  size_t size() const;
  // Lets go of the contacts for which `done` is true (all without it), once
  // the rows deleted under their holds are committed and their files gone.
  void release(const std::function<bool(const QString& recno)>& done = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The moves with letter files that were interrupted and are not finished
// yet (their records in the data folder `dataDir`): contact key -> source
// database. Until the next start finishes such a move, the contact's
// letter events that still name a file by a bare name name it in the
// source's folder.
QHash<QString, QString> InterruptedMoves(const QString& dataDir);
// The file the letter file `from` (a path in the source's folder) of the
// contact `key` went to, when a move of the contact not yet finished names
// it among the files it is renaming or copying (from its record in
// `dataDir`); empty otherwise.
QString RenamedTo(const QString& dataDir, const QString& key, const QString& from);
// The letter folders, in the order they are looked in, where a letter event
// of a contact names its file by `summary`: `folder` is the letter folder of
// the contact's database, `moveSource` that of the database a move not yet
// finished takes it from (empty when none). A bare name then lies in the
// source's folder; a full path in whichever of the two it names. Empty
// folders are passed over by the caller.
QStringList LetterFoldersOf(const QString& summary, const QString& folder, const QString& moveSource);
// Takes a copy away: the events of `newKey` (with the letter files copied
// for them into the target's folder when `letters`) and its contact.
// Returns the events it removed (not those another program removed first).
int UndoCopy(dbe::Database& db, const QString& newKey, const QString& target, bool letters);

namespace testing {
// Tests only: letter files are copied as between two disks, never renamed.
void setCopyAlways(bool on);
// Tests only: the letters a move takes in one group.
void setLettersPerMoveGroup(int letters);
}  // namespace testing

inline constexpr const char* kRecordKind = "transfer";
// The next start's routine for a transfer a crash interrupted, holding the
// databases it writes into and the contact: a move whose contact had
// changed database is finished (its letter files follow; the recorded files
// whose events another program deleted since are said, and what such a
// deletion left in the source's folder goes); a copy is taken away again,
// so it is whole or absent. While a deletion of one of the databases runs,
// the record stays for the next start. A move that ran to its end but for
// letter files that could not follow (open in a word processor) is no
// interrupted work: the files still to follow are named as waiting, and
// once they have followed, that is said.
interrupted::Outcome FinishInterruptedTransfer(const oprecord::Record& record, const QString& dataDir);
// Once a word processor has closed `letterFile`: the moves of the data
// folder `dataDir` that left it behind because it was open (their records
// name it) are finished now, as the next start would (a move whose
// contact another program still holds is left). Returns what they said.
QStringList FinishMovesWaitingFor(const QString& dataDir, const QString& letterFile);

}  // namespace xfercont

class TfrmXferContact : public QDialog {
  Q_OBJECT

 public:
  // `db` is the data folder of alias OMBRX.
  TfrmXferContact(dbe::Database& db, dbe::Cursor& contact, QWidget* parent = nullptr);
  ~TfrmXferContact() override;

  // ---- hand-overs ----
  std::function<QString()> shownMemo;
  std::function<void()> afterMove;
  // Help: called with the window's help context when Help is clicked.
  std::function<void(int)> showHelp = ui::HelpService::showContext;
  static constexpr int kHelpContext = 5166;

  // ---- components ----
  QTableWidget* grid;   // targets: DB, Description
  QRadioButton* rbMove;
  QRadioButton* rbCopy;
  QCheckBox* cbNotes;
  QCheckBox* cbEvents;
  QCheckBox* cbHistory;
  QCheckBox* cbCopyLtrFiles;
  QCheckBox* cbMoveLtrFiles;
  QPushButton* btDoit;
  QPushButton* btClose;
  QPushButton* btHelp;

  // Fills the target list, reads [Xfer] and sets the caption. With no other
  // database: the error box and false (exec() then returns Rejected at once).
  bool FormShow();
  int exec() override;
  void done(int r) override;   // writes [Xfer] (FormClose)

  void rbMoveClick();
  void cbHistoryClick();
  void btDoitClick();

  // The rows of the target list (DB names), for the caller and tests.
  QStringList targetNames() const;
  // Selects the target row of that name; false when it is not in the list.
  bool selectTarget(const QString& name);

 private:
  bool isTransferOK(const dbe::Cursor& event) const;
  void doMove(const QString& target);
  void doCopy(const QString& target);
  // Copies the chosen events of oldKey (read through `from`, an EVENT.DB
  // cursor on iRecno) to newKey through `to`.
  void transferEvents(dbe::Cursor& from, dbe::Cursor& to, const QString& oldKey, const QString& newKey,
                      const QString& target);
  // A copied event whose letter file is still to be copied.
  struct LetterCopy;
  // Copies one event (read through `from`) to newKey through `to`; a letter
  // whose file is to be copied is added to `copies`.
  void transfer1(dbe::Cursor& from, dbe::Cursor& to, const QString& newKey, const xfercont::Folders& folders,
                 std::vector<LetterCopy>& copies);
  // Copies the letter file of a copied event, whose row names the copy
  // already (committed); a name taken meanwhile, a missing original or a
  // file that cannot be copied change the row through `to`.
  void copyLetter(dbe::Cursor& to, const LetterCopy& c, const xfercont::Folders& folders, dbe::BulkScope& bulk);
  // Writes the record of a transfer about to start; false (after the error
  // box) when it cannot be written.
  bool beginRecord(const QJsonObject& state, oprecord::Record& record);
  QString who() const;
  void writeSettings();

  dbe::Database& db_;
  dbe::Cursor& contact_;
  QString source_;
  QStringList problems_;
  xfercont::FullTarget full_;   // of a copy's letter files
  bool shown_ = false;
};

namespace xfercont {

// The main window's Transfer command after its empty-contact check: with a
// single logical database the error box "No other databases exist to
// transfer records."; otherwise the dialog, run modally. Returns the
// dialog's result (Rejected after the refusal).
int TransferContact(dbe::Database& db, dbe::Cursor& contact, QWidget* parent,
                    std::function<QString()> shownMemo = {}, std::function<void()> afterMove = {});

}  // namespace xfercont
