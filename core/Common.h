#pragma once
// Shared routines over the tables and the data folder: contact keys, free
// event times, event-kind and call-result words, default durations and alarm
// leads, record counts, the engine version test, the data folder of an alias,
// path joining, CR LF line access, month boundaries, the text forms of a
// grid's column layout and column selection, the letter-folder check and the
// list of user-field names.
//
// Conventions: as in core/Utility.h (QString text, QDate dates, QTime times
// of day with milliseconds; an invalid QTime counts as midnight). Look-ups
// give an empty text or 0 instead of raising. The clock every routine here
// reads is Now(); tests pin it with SetClock.
#include "platform/sys/OpenFolder.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QtContainerFwd>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class QDate;
class QPixmap;
class QDateTime;
class QTime;
class QWidget;

namespace dbe {
class Cursor;
class Database;
class NameHold;
}  // namespace dbe
namespace sys {
class OpenFolder;
}

class QJsonArray;
class QJsonObject;

namespace common {

// ---- clock --------------------------------------------------------------------
// The local date and time the routines of this unit and the start-up take as
// "now". SetClock(nullptr) goes back to the system clock.
QDateTime Now();
QDate Today();
void SetClock(std::function<QDateTime()> clock);
// The local date and time of day of Now(), for callers that take the clock
// once per row of a long run: a QDateTime of local time reads the time zone
// file again each time it is made, this reads it once a second.
struct LocalMoment {
  QDate date;
  QTime time;
};
LocalMoment NowMoment();

// ---- contact keys -------------------------------------------------------------
// A new contact's key (at most 21 characters): up to 8 letters and digits of
// the names (the first 4 of the company and the first 4 of the last name when
// both are given, else the first 8 of the one given), the date as "yymmdd"
// and 7 digits of the time of day as a fraction of the day; blanks removed,
// upper case. A name of blanks only counts as given and adds no letters.
QString MakeContactRecno(const QString& company, const QString& lastName);
QString MakeContactRecno(const QString& company, const QString& lastName, const QDateTime& when);

// ---- event slots --------------------------------------------------------------
// The first time from `time` upward, in steps of one second, at which EVENT.DB
// holds no row of that date, contact and kind; a row whose TimeAdded equals
// `timeAdded` (the caller's own row) does not count as taken. The search opens
// its own cursor on the table of alias OMBRX (or of `db`), so it sees what
// other programs have posted. After 1000 taken seconds the time reached is
// returned untested (the caller's post then fails on the key).
// A free time is never past 23:59:59: when the search would have to leave the
// day it throws dbe::KeyViolation saying so. Engine errors (table missing,
// busy) reach the caller.
QTime FreeEventTime(const QString& recno, const QString& kind, const QDate& date, const QTime& time,
                    const QTime& timeAdded);
QTime FreeEventTime(dbe::Database& db, const QString& recno, const QString& kind, const QDate& date,
                    const QTime& time, const QTime& timeAdded);
// The time plus one second with the milliseconds set to 0. The last second of
// the day has no next second in it: 23:59:59 gives 00:00:00.
QTime AddOneSecond(const QTime& time);
// The alarm `leadMinutes` before the event: hours and minutes moved back, the
// seconds and milliseconds kept. When the alarm would fall at or before
// midnight (or a negative lead passes the end of the day) the event time itself.
QTime AlarmTimeBefore(int leadMinutes, const QTime& eventTime);

// Minutes from the settings row for "MEETING", "CALL" and "TO-DO" (kinds
// compare case-sensitively); 0 for any other kind, a blank value, or a
// settings cursor that is missing or not open.
int DefaultDuration(dbe::Cursor* settings, const QString& kind);
int DefaultAlarmLead(dbe::Cursor* settings, const QString& kind);

// ---- event-kind and call-result words -----------------------------------------
// Kinds "CALL", "MEETING", "TO-DO", "LETTER", "NOTE", "HOLIDAY", compared
// exactly; any other kind gives an empty text.
QString EventDoneVerb(const QString& kind);    // "Called", "Met with", ...
QString EventToDoVerb(const QString& kind);    // "Call to", "Meet with", ...
QString EventStatusText(const QString& kind, bool completed);   // "Call completed", ...
// The pictures of the event kinds (CALL, ATTEMPT, LETTER, MEETING, NOTE,
// TO-DO) in BITMAPS.DB of `db`, each read by its key, so the table's other
// pictures (the states of the US map) cost nothing. A kind without a
// readable picture is left out; a missing table gives none.
QHash<QString, QPixmap> EventKindPictures(dbe::Database& db);
// The word for the first character of a status field ("Sucss" / "Success");
// empty for an empty status or an unknown letter.
QString CallResultWord(const QString& statusText, bool shortWord);
// The text for a status letter ("Successful", "Left Message"); "Unknown" for
// any other character.
QString CallResultText(QChar code);

// a, then b after a space, then c after " of "; empty parts are skipped
// ("Ann Lee of Acme", "Lee of Acme", "Acme").
QString JoinNameParts(const QString& a, const QString& b, const QString& c);

// ---- counts and the engine ----------------------------------------------------
// The engine's record count of the cursor (an active range limits it); 0 when
// the cursor is not open or the engine cannot tell.
int TableRecordCount(dbe::Cursor& table);
// The current row's sequence number (from 1) and the record count; false when
// either cannot be had (no current row, cursor closed).
bool GetSeqNoAndCount(dbe::Cursor& table, int& seqNo, int& count);
// True when the engine's system version is 500 (5.0) or more.
bool IsBdeVersion5();
bool IsBdeVersion5(int engineVersion);

// ---- paths --------------------------------------------------------------------
// The folder of an engine alias: of the alias's parameter lines, each holding
// "PATH=" gives the text from its sixth character on; the last such line wins.
// Empty when the alias cannot be read (nothing is shown).
QString AliasPath(const QString& alias);
// The PATH parameter of an engine alias, as the companion programs read it
// (the line that begins with "PATH="; empty when it has none). A missing alias
// or an unreadable engine configuration shows "Could not locate the table
// engine's alias ..." and gives an empty text.
QString AliasPathOrError(const QString& alias);
// Gives the session the two table passwords of the engine configuration, as
// the companion programs do at start. A configuration that cannot be read
// shows the engine's message and gives false.
bool RegisterCompanionPasswords();
// name alone when folder is empty; folder + name when folder ends in "/";
// else folder + "/" + name.
QString JoinPath(const QString& folder, const QString& name);
// The one of `names` that is `name` without regard to case (its own spelling
// first); empty when there is none.
QString FindIgnoringCase(const QStringList& names, const QString& name);
// The path of the entry `name` in `folder` found without regard to case (the
// exact spelling first); empty when there is none. An empty folder means the
// current folder.
QString FindFileIgnoringCase(const QString& folder, const QString& name);

// ---- lines and months ---------------------------------------------------------
// Carriage returns in the text, plus one.
int LineCount(const QString& text);
// Line n (from 1) of a CR LF text, without its line end; empty past the end.
QString NthLine(const QString& text, int n);
// The lines joined with CR LF between them (none after the last).
QString MemoToText(const QStringList& memo);
QDate FirstOfNextMonth(const QDate& date);
QDate FirstOfPreviousMonth(const QDate& date);

// ---- grid layout texts --------------------------------------------------------
// The fields of a dataset as a grid shows them: a list in display order, each
// with a name, a display width and a visibility. A grid over a table cursor
// uses the cursor's fields (the overloads below); other grids implement this.
class GridLayoutFields {
 public:
  virtual ~GridLayoutFields() = default;
  virtual int fieldCount() const = 0;
  virtual QString fieldName(int position) const = 0;
  virtual bool fieldVisible(int position) const = 0;
  virtual int displayWidth(int position) const = 0;
  // The position of the field of that name (names compare without regard to
  // case), or -1.
  virtual int positionOf(const QString& name) const = 0;
  // Moves a field to another position in the list.
  virtual void moveField(int from, int to) = 0;
  virtual void setDisplayWidth(int position, int width) = 0;
};

// Texts longer than this never receive another triple, except the third.
inline constexpr int kGridLayoutTextLimit = 245;

// For each visible field in list order the triple "name position width "
// (each ends in a space), spread over three texts: a triple goes into the
// first text while it stays under 245 characters and the second is still
// empty, else into the second on the same terms with the third, else into the
// third without limit.
void GridLayoutToText(const GridLayoutFields& fields, QString& text1, QString& text2, QString& text3);
void GridLayoutToText(dbe::Cursor& dataset, QString& text1, QString& text2, QString& text3);
// Applies the triples of the texts in turn: each moves its field to its
// position, then sets its width. A blank text ends the reading (the later ones
// are not read); an incomplete triple ends its text. A triple naming a missing
// field, holding a number that does not convert or a position out of range is
// passed over. Fields not named keep position, width and visibility.
void TextToGridLayout(const QString& text1, const QString& text2, const QString& text3, GridLayoutFields& fields);
void TextToGridLayout(const QString& text1, const QString& text2, const QString& text3, dbe::Cursor& dataset);

// ---- grid selection texts -----------------------------------------------------
// A grid whose columns follow a list of opaque column items.
class SelectedFieldsGrid {
 public:
  virtual ~SelectedFieldsGrid() = default;
  virtual QStringList selectedFields() const = 0;
  virtual void setSelectedFields(const QStringList& items) = 0;
  // Rebuilds the columns from the list.
  virtual void rebuildColumns() = 0;
};

// "2~a~b~": the number of items, "~", then each item followed by "~".
QString GridSelectionToText(const QStringList& items);
// Replaces items 0 .. count-1 of `items` by those of the text (the count
// lowered to the list's length; an item missing its "~" stays as it is), so
// a text can rename or reorder entries, never add any. A text without "~"
// changes nothing. A count that is not a number throws std::invalid_argument
// and changes nothing.
void TextToGridSelection(const QString& text, QStringList& items);
// The selection text is kept in the per-user store under
// SettingsFilePath() + "\" + section, value `identifier`. Saving raises
// sys::RegistryError when the store cannot be written; loading a missing or
// empty value leaves the grid as it is.
void SaveGridSelection(const QString& section, const QString& identifier, const SelectedFieldsGrid& grid);
void LoadGridSelection(const QString& section, const QString& identifier, SelectedFieldsGrid& grid);

// ---- logical databases: writers and the deletion --------------------------------
// A program writing contacts into a logical database (a transfer, an import,
// a save of the main window, a contact's deletion, a group's letter log)
// holds the database shared while it writes; deleting it holds it
// exclusively. So a deletion never runs while rows go in, and rows never go
// into a database whose deletion has begun.
//
// Holds `name` for writing and checks that its DATABASE.DB row is there:
// null, with *message "The database <name> was deleted by another user.",
// when the row is gone or its deletion runs in another program.
std::unique_ptr<dbe::NameHold> HoldDatabaseForWriting(dbe::Database& db, const QString& name, QString* message);
// The same for a start finishing an operation that was interrupted: true
// with the hold, or with none when the database is no longer listed (no
// program writes into it any more); false, with *message, while its
// deletion runs in another program.
bool HoldDatabaseForRecovery(dbe::Database& db, const QString& name, std::unique_ptr<dbe::NameHold>& hold,
                             QString* message);
// Holds `name` for its deletion: null while another program writes into it.
std::unique_ptr<dbe::NameHold> HoldDatabaseForDeleting(dbe::Database& db, const QString& name);

// ---- letter folders and user fields -------------------------------------------
// Checks a logical database's form folder and generated-letter folder before
// letters are written, with an error box for each problem found; true only
// when both are set and exist.
bool CheckLetterFolders(const QString& formFolder, const QString& letterFolder, QWidget* parent = nullptr);

// Where the letter file a LETTER event's Summary names lies. Letter files are
// looked up only inside the logical database's letter folder: a bare or
// relative name is taken from that folder, an absolute path only when it
// leads into it (as the table names the folder or as it really lies). The
// folder itself is opened once (its path is the shared setup, trusted as
// set; a link put in the folder's own place is not followed); below it no
// link is followed: a file reached through a link, or one that
// is not a regular file, is Outside. `path` receives the file's path below
// the folder's real place when the name leads into the folder, else the name
// as it was looked up.
enum class LetterFile { Missing, Inside, Outside };
LetterFile FindLetterFile(const QString& summary, const QString& letterFolder, QString& path);
// The entries of a letter folder as listed at one moment, each with its
// kind (Inside: a regular file; Outside: anything else).
struct LetterListing {
  using Map = std::unordered_map<std::string, LetterFile>;
  Map kinds;
};
// A letter folder opened once, as FindLetterFile opens it, for work on many
// of its files: each file is reached below the one open folder (the same
// rules as the functions by the folder's path), never through the folder's
// path looked up again.
class LetterFolder {
 public:
  LetterFolder() = default;
  explicit LetterFolder(const QString& letterFolder);
  bool ok() const { return top_.ok(); }
  const QString& named() const { return named_; }   // as the table names it
  const QString& real() const { return real_; }     // where it lay when opened
  const sys::OpenFolder& folder() const { return top_; }
  LetterFile find(const QString& summary, QString& path) const;   // FindLetterFile
  // The folder's own entries as listed at one moment, for many look-ups at
  // once: find() given it takes the kind of a file directly in the folder
  // from it instead of looking at the file's entry. Listed only when that
  // costs less than `lookups` look-ups of single entries (the folder's size
  // says it holds not many more entries than that); otherwise empty.
  std::optional<LetterListing> listingFor(size_t lookups) const;
  LetterFile find(const QString& summary, QString& path, const LetterListing* listing) const;
  int openFile(const QString& path) const;                        // OpenLetterFile
  bool removeFile(const QString& path, QString* why = nullptr, bool* wasOpen = nullptr) const;   // RemoveLetterFile
  bool fileOpen(const QString& path) const;                       // LetterFileOpen
  bool sync() const;                                              // SyncLetterFolder
  QSet<QString> takenNames() const;                               // TakenLetterFileNames

 private:
  QString named_, real_;
  sys::OpenFolder top_;
};
// Opens the regular file `path` (a name FindLetterFile takes as Inside) of
// the letter folder for reading, reached from the open folder without
// following a link: a descriptor the caller closes, or -1.
int OpenLetterFile(const QString& path, const QString& letterFolder);
// Removes the regular file `path` (a name FindLetterFile takes as Inside) of
// the letter folder, reached from the open folder without following a link.
// True when it was removed. False otherwise: *why then says why ("outside
// the database's letter folder", "not a regular file", "could not be
// removed"), or is empty when the file was not there (gone already, or with
// its folder). With `wasOpen`: whether a word processor had it open
// (FileOpenIn) when it was removed, for the person deleting to be told
// (DeletedWhileOpenText).
bool RemoveLetterFile(const QString& path, const QString& letterFolder, QString* why = nullptr,
                      bool* wasOpen = nullptr);
// Whether the regular file `name` of the open folder `folder` is open in a
// word processor: the built-in one's lock on it (FileHeldOpen), or an
// office suite's lock file beside it.
bool FileOpenIn(const sys::OpenFolder& folder, const std::string& name);
// What the person deleting is told of the letter files `files` that were
// open in a word processor when they went; empty when there are none.
QString DeletedWhileOpenText(const QStringList& files);
// Copies the letter file `sourcePath` of `sourceFolder` into `targetFolder`
// as a new file `targetName`, both reached through the open folders without
// following a link. The copy is written under a work name and takes its
// name only when no file has it (*taken then). False when it could not be
// made (*missing when the source file is not there, *full when the disk
// holding the target folder takes nothing more: ENOSPC or EDQUOT).
bool CopyLetterFile(const QString& sourcePath, const QString& sourceFolder, const QString& targetFolder,
                    const QString& targetName, bool* taken = nullptr, bool* missing = nullptr);
bool CopyLetterFile(const QString& sourcePath, const LetterFolder& sourceFolder, const LetterFolder& targetFolder,
                    const QString& targetName, bool* taken = nullptr, bool* missing = nullptr,
                    bool* full = nullptr);
// Moves the letter file `sourcePath` of `sourceFolder` into `targetFolder`
// under the name `targetName` by renaming it through the two open folders
// (no link followed), never over a file of that name (*taken then). False
// when it was not moved: *missing when the source file is not there,
// *otherDisk when the two folders lie on different disks (the file must be
// copied then), *full when the target folder's disk has no room for its
// entry. The folders' entries are not flushed: SyncLetterFolder.
// With `open` given, a file open in a word processor (LetterFileOpen) is not
// moved: *open then; an office suite's lock file beside it is looked for in
// `listing` when given (the source folder's LetterFolder::listing).
bool MoveLetterFile(const QString& sourcePath, const QString& sourceFolder, const QString& targetFolder,
                    const QString& targetName, bool* taken = nullptr, bool* missing = nullptr,
                    bool* otherDisk = nullptr);
bool MoveLetterFile(const QString& sourcePath, const LetterFolder& sourceFolder, const LetterFolder& targetFolder,
                    const QString& targetName, bool* taken = nullptr, bool* missing = nullptr,
                    bool* otherDisk = nullptr, bool* open = nullptr,
                    const LetterListing* listing = nullptr, bool* full = nullptr);
// Flushes the entries of a letter folder (names made, renamed or removed)
// to the disk; false when that fails.
bool SyncLetterFolder(const QString& letterFolder);
// Whether a program holds the file open as `fd` open for its own: a record
// lock of any process on it, or a whole-file lock (the built-in word
// processor holds one on its document while it is open). The caller closes
// `fd` right after: the whole-file lock the look may take goes with it.
bool FileHeldOpen(int fd);
// Whether an office suite's lock file (".~lock.NAME#") stands beside the
// entry `name` of the open folder: the document is open there.
bool OfficeLockBeside(const sys::OpenFolder& folder, const std::string& name);
// Whether the letter file `path` (a name FindLetterFile takes as Inside) is
// open in a word processor: the built-in one's lock on it (FileHeldOpen),
// or an office suite's lock file beside it. False for a file not there.
bool LetterFileOpen(const QString& path, const QString& letterFolder);
// A name for `name` that no file in `folder` has yet: the name itself when it
// is free, else the name with its three-digit letter counter stepped up
// ("SMITHJOH.004" -> "SMITHJOH.005", "SmithJohn004.doc" -> "SmithJohn005.doc";
// a name without a counter gets one: "memo.doc" -> "memo001.doc"). When
// every counter up to 999 is taken, the time name a new letter then gets
// (TimeLetterFileName of now, a second later while that name is taken).
// Empty only when every time name of the day is taken too. The folder is
// listed once (TakenLetterFileNames), whatever the case of its names.
QString FreeLetterFileName(const QString& folder, const QString& name);
// The names of the entries of `folder` (listed once), case-folded: for
// choosing many names in it in a row, each chosen name added as it is taken.
QSet<QString> TakenLetterFileNames(const QString& folder);
// FreeLetterFileName against such a list of a folder's names.
QString FreeLetterFileName(const QSet<QString>& taken, const QString& name);
// The name of a letter whose counters are all taken: "ZZ" + hour + minute +
// second (no leading zeros) + ".doc".
QString TimeLetterFileName(const QTime& at);
// For the record of an operation that deletes letter files with their
// events: one entry naming a file (its path) and the Summary that names it.
QJsonObject LetterFileEntry(const QString& path, const QString& summary);
// The letter folders the logical databases of `db` name (DATABASE.DB
// LetterPath), blank ones left out.
QStringList LetterFolders(dbe::Database& db);
// Removes the files of such entries that no LETTER event of `db` names any
// more (their events went before a crash). Only regular files inside a
// letter folder that the databases of `db` name are removed, never through a
// link. Returns how many were removed.
int RemoveLetterFilesWithoutEvent(dbe::Database& db, const QJsonArray& entries);
// One of "User1".."User10", "Date1".."Date10", "Num1".."Num5",
// "Money1".."Money5", "Category" (case-sensitive).
bool IsCustomFieldName(const QString& name);


}  // namespace common
