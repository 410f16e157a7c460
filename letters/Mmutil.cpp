/*
 * Manages the catalogue of form letters, a Files table of rows keyed by Path and Name. Each row
 * names a file in the form folder `formPath`, whose name ends in `formExt`. The dialog shows the
 * current row through `dsFiles`, along with details read from disk. Its buttons add, copy, import,
 * rename, delete and edit forms. A change to both a file and its row is written to an operation
 * record (oprecord::begin) before the file is touched, and the record is finished once the file
 * and row agree again. At a later start, mmutil::FinishInterruptedAdd, FinishInterruptedRename and
 * FinishInterruptedDelete read a record that was left open, see which name the file has in the
 * folder, and bring the row into line.
 */
#include "letters/Mmutil.h"

#include "contacts/MergeServer.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "letters/Mmfuncs.h"
#include "letters/Mmglobal.h"
#include "letters/Mmnewfil.h"
#include "letters/mmRebld.h"
#include "core/OpRecord.h"
#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbNavigator.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace text {
// User-visible texts, read as UTF-8 through tr8; each %n is filled by QString::arg in the order of
// the arguments given at the call.
const char* const kCaption = "Add/Delete/Edit form files";
const char* const kNotFound = "%1 not found";
const char* const kNotFoundPanel = "FILE NOT FOUND";
const char* const kAddTitle = "Add a new form file";
const char* const kCopyTitle = "Copy file %1";
const char* const kCopyDescription = "DESCRIPTION (CHANGE THIS)";
const char* const kRenameTitle = "Rename file %1";
const char* const kImportTitle = "Import File";
const char* const kImportDescription = "Imported document (CHANGE THIS)";
const char* const kImportDialog = "Import existing word processing file";
const char* const kImportFilter = "Document Files|*.doc|Text Files|*.txt|All Files|*.*";
// %1 is the verb the caller passes, "rename" or "delete".
const char* const kActive = "Cannot %1 the form file while it is active.  Switch to the word processor,"
                            " close the form file and try again.";
const char* const kRenameFailed =
    "File could not be renamed.  The new file name must not already exist.  Try selecting a different name";
const char* const kRenameError = "The form file %1 could not be renamed to %2 in the folder %3: %4.";
const char* const kNotRenamedBack = "The form file keeps its new name %1: it could not be given back its name %2 "
                                    "in the folder %3 (%4).";
const char* const kNotRenamedBackTaken = "The form file keeps its new name %1: its name %2 was taken in the folder "
                                         "%3 meanwhile, and nothing was put in its place.";
const char* const kCopyFailed = "The form file could not be copied to %1.";
const char* const kNotRead = "The form file %1 was not read: %2.  Nothing was copied.";
const char* const kDeleteFailed = "The form file %1 could not be deleted.";
const char* const kNotRenamed = "The form file %1 was not renamed to %2 in the folder %3: %4";
const char* const kNotAdded = "The form %1 was not added to the folder %2: %3";
const char* const kNotDeleted = "The form file %1 was not deleted: %2";
const char* const kRowKept = "The form file %1 was deleted, but its entry in the catalogue could not be removed now "
                             "(%2).  The next start removes it.";
const char* const kNotListed = "The form %1 could not be listed in the catalogue: %2.  Its file was removed from the "
                               "folder %3: nothing was added.";
const char* const kNotListedKept = "The form %1 could not be listed in the catalogue: %2.  Its file could not be "
                                   "removed from the folder %3 (%4); the next start lists it.";
// %3 is the Description of the row already in the catalogue, which stays empty when that row
// cannot be found again.
const char* const kListedAlready = "The catalogue already lists a form %1 of the folder %2, as \"%3\" (another user "
                                   "may have added it meanwhile): that entry names the file saved under that name "
                                   "last.  Your description was not kept.";
const char* const kNotInFolder = "\"%1\" does not name a file of the form folder %2.  Nothing was changed.";
const char* const kReallyDelete = "Really delete the file: %1";
}  // namespace text

// Used twice: as the window's helpContext property and as the context the Help button opens.
constexpr int kHelpContext = 6500;

// Only converts a UTF-8 literal to QString; no translation lookup is made here.
QString tr8(const char* t) { return QString::fromUtf8(t); }

// Gives an empty string, never an exception, when there is no cursor, it is closed, it has no
// rows, or it lacks the field; so on an empty table currentName() is "" and FormFileOf then gives
// an empty path.
QString fieldText(const dbe::Cursor* c, const char* name) {
  if (!c || !c->isOpen() || c->isEmpty()) return {};
  const dbe::Field* f = c->findField(name);
  return f ? QString::fromStdString(f->asString()) : QString();
}

// True only in the Edit and Insert states; a null cursor counts as not editing.
bool editing(const dbe::Cursor* c) {
  return c && (c->state() == dbe::State::Edit || c->state() == dbe::State::Insert);
}

// Opens `document` in the chosen word processor: op 5 with kind 4 has it
// create a new form, op 6 edits a form, op 8 converts an imported file.
void openInWordProcessor(const QString& document, int op, int kind, QWidget* parent) {
  Q_UNUSED(parent);
  LaunchWordProcessor(document, op, kind, false);
}

// The form folder `folder`, opened once (sys::OpenFolder's link rule).
sys::OpenFolder openFormFolder(const QString& folder) {
  // Trailing slashes are dropped, but a lone "/" is kept by the size check: "/forms//" becomes
  // "/forms", and "/" stays "/".
  QString named = folder;
  while (named.size() > 1 && named.endsWith(QLatin1Char('/'))) named.chop(1);
  // encodeName gives the file-system encoding of the folder, which is the form the OpenFolder call
  // takes.
  return sys::OpenFolder::openFollowing(QFile::encodeName(named).toStdString());
}

// Puts `files` on the row of the form `name`: the one of Path `path` when
// there is one, else any row of the folder on that name. False when the
// catalogue lists no such form.
bool findFormRow(dbe::Cursor& files, const QString& path, const QString& folder, const QString& name) {
  // The exact key (Path, Name) is tried first. The loop is the fallback for a row whose Path
  // differs only in case, since SameFolder upper-cases both sides; for example, Path "C:/Forms"
  // matches folder "c:/forms". The loop moves the cursor, so on false it is left past the last
  // row.
  if (files.findKey({dbe::Value(path.toStdString()), dbe::Value(name.toStdString())})) return true;
  for (files.first(); !files.isEmpty() && !files.eof(); files.next()) {
    if (QString::fromStdString(files.fieldByName("Name").asString()) == name &&
        mmutil::SameFolder(QString::fromStdString(files.fieldByName("Path").asString()), folder))
      return true;
  }
  return false;
}

// What a start says of a form `doing` ("added", "deleted") when the program
// stopped, whose folder cannot be opened now: the record stays.
interrupted::Outcome folderNotOpened(const QString& name, const QString& folder, const char* doing, int err) {
  // The stopped operation's errno is turned into readable text by whyNotOpened; the false outcome
  // carries only this message.
  return {false, QStringLiteral("The form %1 was being %2 in the folder %3 when the program stopped; the folder cannot "
                                "be opened now (%4), so what is left to do is not known.  The next start looks again.")
                     .arg(name, QLatin1String(doing), folder, QString::fromStdString(sys::OpenFolder::whyNotOpened(err)))};
}

// The database's own folder; every operation record of this dialog is begun there, so that a later
// start can find it.
QString dataFolderOf(const dbe::Cursor& files) { return QString::fromStdString(files.database().physicalPath()); }

}  // namespace

namespace mmutil {

// Rejects any name that could reach outside the folder: empty, exactly "." or "..", any '/' or
// '\\', and NUL. So "a/b.frm" fails, while "..frm" passes because only the exact ".." is refused.
bool IsPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar ch : name)
    if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() == 0) return false;
  return true;
}

// An empty result means the name is not a plain name of the folder; currentFile reports that case
// with kNotInFolder.
QString FormFileOf(const QString& folder, const QString& name) {
  return IsPlainFileName(name) ? common::JoinPath(folder, name) : QString();
}

// Compares only after upper-casing, with no other normalising, so "C:/Forms/" and "C:/Forms" are
// still different folders.
bool SameFolder(const QString& a, const QString& b) { return a.toUpper() == b.toUpper(); }

// The filter lambda holds its own copy of `folder`, so it stays valid after the caller's string is
// gone.
void FilterToFolder(dbe::Cursor& files, const QString& folder) {
  files.setRecordFilter([folder](const dbe::RowView& row) {
    return SameFolder(QString::fromStdString(row.fieldByName("Path").asString()), folder);
  });
  files.setFiltered(true);
}

// False for an empty name, a missing file or a directory, and `when` and `size` are then left
// untouched; callers treat false as "file not found".
bool FileDateAndSize(const QString& file, QDateTime& when, qint64& size) {
  const QFileInfo info(file);
  if (file.isEmpty() || !info.exists() || info.isDir()) return false;
  when = info.lastModified();
  size = info.size();
  return true;
}

// On failure it returns false with errno set to the cause and `why` filled in. Callers read EEXIST
// as "the new name is taken" and show a different message for it. Both names are resolved inside
// the one folder that openFormFolder opened.
bool RenameForm(const QString& folder, const QString& name, const QString& newName, QString* why) {
  if (why) why->clear();
  // errno is set last, so the caller reads the cause and not whatever value the text conversion
  // left behind.
  const auto fail = [why](int err, const std::string& text) {
    if (why) *why = QString::fromLocal8Bit(text.c_str());
    errno = err;
    return false;
  };
  // Names that are not plain are refused with EINVAL before the folder is opened at all.
  if (!IsPlainFileName(name) || !IsPlainFileName(newName)) return fail(EINVAL, std::strerror(EINVAL));
  const sys::OpenFolder dir = openFormFolder(folder);
  if (!dir.ok()) {
    // errno is saved at once, because building the message text may change it.
    const int err = errno;
    return fail(err, sys::OpenFolder::whyNotOpened(err));
  }
  const std::string from = QFile::encodeName(name).toStdString();
  const std::string to = QFile::encodeName(newName).toStdString();
  // The last argument asks for the no-replace rename that the next comment refers to; an existing
  // `to` makes it fail instead of being overwritten.
  bool renamed = dir.rename(from, dir, to, true);
  if (!renamed && errno == EINVAL) {
    // A file system without the no-replace rename: a second name made by a
    // hard link (which never replaces either), then the old name taken away.
    renamed = ::linkat(dir.fd(), from.c_str(), dir.fd(), to.c_str(), 0) == 0;
    // If the old name cannot be taken away, the new link is removed again so that the file keeps
    // only its old name, and errno stays that of the failed unlink.
    if (renamed && ::unlinkat(dir.fd(), from.c_str(), 0) != 0) {
      const int err = errno;
      ::unlinkat(dir.fd(), to.c_str(), 0);
      errno = err;
      renamed = false;
    }
  }
  // Both the direct rename and the link path arrive here with errno from the call that failed.
  if (!renamed) {
    const int err = errno;
    return fail(err, std::strerror(err));
  }
  dir.sync();
  return true;
}

// Inserts exactly one row. On any exception the insert is cancelled so that the cursor returns to
// Browse, and the exception is rethrown; a duplicate (Path, Name) surfaces as dbe::KeyViolation,
// which listNewForm catches.
void AddFormRow(dbe::Cursor& files, const QString& folder, const QString& name, int kind,
                const QString& description, const QDateTime& created) {
  files.insert();
  try {
    files.fieldByName("Path").setAsString(folder.toStdString());
    files.fieldByName("Name").setAsString(name.toStdString());
    files.fieldByName("Kind").setAsInteger(kind);
    files.fieldByName("Description").setAsString(description.toStdString());
    // The date is stored as a day number from utility::dayOfDate and the time as milliseconds
    // since midnight; for example, 13:05:02.500 gives 13·3600000 + 5·60000 + 2500 = 47102500.
    files.fieldByName("DateCreated").setAsDate(dbe::Date{utility::dayOfDate(created.date())});
    files.fieldByName("TimeCreated").setAsTime(dbe::Time{created.time().msecsSinceStartOfDay()});
    files.post();
  } catch (...) {
    if (files.state() != dbe::State::Browse) files.cancel();
    throw;
  }
}

// An empty Outcome means there is nothing to do. The row is changed only when the file is at `to`
// and absent at `from`. For example, with from "a.frm" and to "b.frm": if only b.frm exists, the
// row is moved; if both exist, or only a.frm exists, the row is left alone.
interrupted::Outcome FinishInterruptedRename(const oprecord::Record& record, const QString& dataDir) {
  const QJsonObject& s = record.state;
  const QString folder = s.value(QStringLiteral("folder")).toString();
  const QString from = s.value(QStringLiteral("from")).toString();
  const QString to = s.value(QStringLiteral("to")).toString();
  if (!IsPlainFileName(from) || !IsPlainFileName(to) || folder.isEmpty()) return {};
  // Which name the file has, looked at in the form folder opened once.
  const sys::OpenFolder dir = openFormFolder(folder);
  struct stat st {};
  // `st` is shared by both lookups because only whether each entry exists matters. If the folder
  // cannot be opened, both checks are false and the function returns an empty Outcome.
  const bool atNew = dir.ok() && dir.entryStatus(QFile::encodeName(to).toStdString(), st);
  const bool atOld = dir.ok() && dir.entryStatus(QFile::encodeName(from).toStdString(), st);
  if (!atNew || atOld) return {};   // the file was not renamed (or was given its name back): the row is right

  // The database is reached through the session by the data folder passed in, and the table is
  // opened afresh rather than through the dialog's cursor.
  dbe::Database& db = dbe::Session::instance().databaseAt(dataDir.toStdString());
  auto files = db.table(tables::kFiles);
  files->open();
  // The row as the window showed it; else any row of the folder on the old name.
  if (!findFormRow(*files, s.value(QStringLiteral("path")).toString(), folder, from))
    return {};   // the row is gone, or took the new name
  try {
    files->edit();
    try {
      // The description comes from the record, so the row ends up with what the user typed in the
      // rename dialog.
      files->fieldByName("Description").setAsString(s.value(QStringLiteral("description")).toString().toStdString());
      files->fieldByName("Path").setAsString(folder.toStdString());
      files->fieldByName("Name").setAsString(to.toStdString());
      files->post();
    } catch (...) {
      if (files->state() != dbe::State::Browse) files->cancel();
      throw;
    }
  } catch (const dbe::Error& e) {
    return {false, QStringLiteral("The form %1 of the folder %2 was renamed %3 when the program stopped; its "
                                  "catalogue entry still has the old name and could not be changed now (%4).  The "
                                  "next start tries again.")
                       .arg(from, folder, to, QString::fromStdString(e.what()))};
  }
  return {true, QStringLiteral("The form %1 of the folder %2 was renamed %3 when the program stopped; its catalogue "
                               "entry now has the new name too.")
                    .arg(from, folder, to)};
}

// A regular file under the recorded name that has no row gets one, with the recorded kind (1 when
// the record has none), the recorded description, and the current time as its creation time.
interrupted::Outcome FinishInterruptedAdd(const oprecord::Record& record, const QString& dataDir) {
  const QJsonObject& s = record.state;
  const QString folder = s.value(QStringLiteral("folder")).toString();
  const QString name = s.value(QStringLiteral("name")).toString();
  if (!IsPlainFileName(name) || folder.isEmpty()) return {};
  // A copy's work file the stopped program left goes; a file made under
  // the new name is whole.
  utility::RemoveLeftCopies(folder);
  const sys::OpenFolder dir = openFormFolder(folder);
  if (!dir.ok()) return folderNotOpened(name, folder, "added", errno);
  struct stat st {};
  // An entry under that name that is not a regular file, such as a directory, counts as no file
  // made.
  if (!dir.entryStatus(QFile::encodeName(name).toStdString(), st) || !S_ISREG(st.st_mode))
    return {};   // no file was made: nothing was added
  dbe::Database& db = dbe::Session::instance().databaseAt(dataDir.toStdString());
  auto files = db.table(tables::kFiles);
  files->open();
  // `folder` is passed as the key Path too, because add records (see beginAdd) store no separate
  // "path".
  if (findFormRow(*files, folder, folder, name)) return {};   // listed before the program stopped
  try {
    AddFormRow(*files, folder, name, s.value(QStringLiteral("kind")).toInt(1),
               s.value(QStringLiteral("description")).toString(), common::Now());
  } catch (const dbe::Error& e) {
    return {false, QStringLiteral("The form %1 was being added to the folder %2 when the program stopped: its file was "
                                  "made, but it could not be listed in the catalogue now (%3).  The next start tries "
                                  "again.")
                       .arg(name, folder, QString::fromStdString(e.what()))};
  }
  return {true, QStringLiteral("The form %1 was being added to the folder %2 when the program stopped: its file was "
                               "made, and the catalogue now lists it too.")
                    .arg(name, folder)};
}

// If the name is still present in the folder, the deletion did not happen and the row stays. If
// the name is gone, the row found by the recorded Path, or by the folder fallback, is deleted.
interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir) {
  const QJsonObject& s = record.state;
  const QString folder = s.value(QStringLiteral("folder")).toString();
  const QString name = s.value(QStringLiteral("name")).toString();
  if (!IsPlainFileName(name) || folder.isEmpty()) return {};
  const sys::OpenFolder dir = openFormFolder(folder);
  if (!dir.ok()) return folderNotOpened(name, folder, "deleted", errno);
  struct stat st {};
  // An entry of any kind under that name counts as the file still being there.
  if (dir.entryStatus(QFile::encodeName(name).toStdString(), st)) return {};   // not deleted: the row is right
  dbe::Database& db = dbe::Session::instance().databaseAt(dataDir.toStdString());
  auto files = db.table(tables::kFiles);
  files->open();
  if (!findFormRow(*files, s.value(QStringLiteral("path")).toString(), folder, name)) return {};   // both gone
  try {
    files->deleteRecord();
  } catch (const dbe::Error& e) {
    return {false, QStringLiteral("The form %1 of the folder %2 was being deleted when the program stopped: its file "
                                  "was removed, but its catalogue entry could not be removed now (%3).  The next "
                                  "start tries again.")
                       .arg(name, folder, QString::fromStdString(e.what()))};
  }
  return {true, QStringLiteral("The form %1 of the folder %2 was being deleted when the program stopped: its file was "
                               "removed, and its catalogue entry is now removed too.")
                    .arg(name, folder)};
}

}  // namespace mmutil

// Every handler first asks files() for an open cursor behind `dsFiles` and does nothing without
// one, so the dialog stays inert until a cursor is attached.
TfrmMMutil::TfrmMMutil(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));
  // The context is stored as a dynamic property on the window itself, next to the program-wide
  // help file.
  setProperty("helpContext", kHelpContext);
  ui::HelpService::setHelpFile(utility::ProgramHelpFile());
  dsFiles = new ui::data::DataSource(this);

  Nav1 = new ui::data::DbNavigator(this);
  Nav1->setDataSource(dsFiles);
  Nav1->setVisibleButtons({ui::data::DbNavigator::First, ui::data::DbNavigator::Prior, ui::data::DbNavigator::Next,
                           ui::data::DbNavigator::Last});
  Nav1->setHints({QStringLiteral("First form"), QStringLiteral("Prior form"), QStringLiteral("Next form"),
                  QStringLiteral("Last form")});

  // With autoDefault off, Return does not press whichever button last had the focus.
  auto button = [this](const char* caption) {
    auto* b = new QPushButton(tr8(caption), this);
    b->setAutoDefault(false);
    return b;
  };
  btAdd = button("&Add");
  btCopy = button("C&opy");
  btRename = button("&Rename");
  btDelete = button("&Del");
  btImport = button("&Import");
  btImport->setToolTip(QStringLiteral("Import existing document into Ombrex"));
  btEdit = button("&Edit");
  btSave = button("&Save");
  btCancel = button("Ca&ncel");
  ui::setDropsEdits(btCancel);
  btRebuild = button("Re&build");
  btHelp = button("&Help");
  btExit = button("&Close");
  ui::setDropsEdits(btExit);

  auto field = [this](const char* name, bool readOnly) {
    auto* e = new ui::data::DbEdit(this);
    e->setDataSource(dsFiles);
    e->setDataField(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
  };
  // Only Description is editable in place; Name changes only through Rename, which renames the
  // file as well.
  edDescription = field("Description", false);
  edDateCreated = field("DateCreated", true);
  edTimeCreated = field("TimeCreated", true);
  edName = field("Name", true);
  // These fields are not bound to the table; UpdateControls fills them from the file on disk.
  // NoFocus keeps them out of the tab order.
  auto detail = [this] {
    auto* e = new QLineEdit(this);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
  };
  edDateChanged = detail();
  edTimeChanged = detail();
  edSize = detail();
  edSize->setToolTip(QStringLiteral("Size of file in bytes"));
  edPathname = detail();
  pnlNotFound = new QLabel(tr8(text::kNotFoundPanel), this);
  pnlNotFound->setFrameShape(QFrame::Panel);
  pnlNotFound->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  pnlNotFound->hide();

  auto* grid = new QGridLayout;
  int row = 0;
  // Puts the label at `column` and the widget at column+1 across `span` columns. `row` is captured
  // by reference, so each ++row moves the following calls down one line.
  auto add = [&](const char* caption, QWidget* w, int column, int span = 1) {
    auto* label = new QLabel(tr8(caption), this);
    label->setBuddy(w);
    grid->addWidget(label, row, column);
    grid->addWidget(w, row, column + 1, 1, span);
  };
  add("Description:", edDescription, 0, 3);
  ++row;
  add("Date created:", edDateCreated, 0);
  add("Time created:", edTimeCreated, 2);
  ++row;
  add("File name:", edName, 0);
  add("Size:", edSize, 2);
  ++row;
  grid->addWidget(pnlNotFound, row, 0, 1, 4, Qt::AlignLeft);
  ++row;
  add("Date changed:", edDateChanged, 0);
  add("Time changed:", edTimeChanged, 2);
  ++row;
  add("Path:", edPathname, 0, 3);
  grid->setColumnMinimumWidth(1, 120);
  grid->setColumnMinimumWidth(3, 120);

  auto* actions = new QGridLayout;
  QPushButton* order[] = {btAdd, btCopy, btRename, btDelete, btImport, btEdit,
                          btSave, btCancel, btRebuild, btHelp, btExit};
  // Eleven buttons, six to a line: row i/6 and column i%6. For example, btSave at i = 6 goes to
  // row 1, column 0.
  for (int i = 0; i < static_cast<int>(std::size(order)); ++i) actions->addWidget(order[i], i / 6, i % 6);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Nav1, 0, Qt::AlignLeft);
  layout->addLayout(grid);
  layout->addLayout(actions);

  connect(btAdd, &QPushButton::clicked, this, &TfrmMMutil::btAddClick);
  connect(btCopy, &QPushButton::clicked, this, &TfrmMMutil::btCopyClick);
  connect(btRename, &QPushButton::clicked, this, &TfrmMMutil::btRenameClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmMMutil::btDeleteClick);
  connect(btImport, &QPushButton::clicked, this, &TfrmMMutil::btImportClick);
  connect(btEdit, &QPushButton::clicked, this, &TfrmMMutil::btEditClick);
  connect(btSave, &QPushButton::clicked, this, &TfrmMMutil::btSaveClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmMMutil::btCancelClick);
  connect(btRebuild, &QPushButton::clicked, this, &TfrmMMutil::btRebuildClick);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  connect(btExit, &QPushButton::clicked, this, &TfrmMMutil::btExitClick);
  // A dataChanged signal with a null field stands for a change to the whole record; an edit to a
  // single field leaves the controls as they are.
  connect(dsFiles, &ui::data::DataSource::stateChanged, this, &TfrmMMutil::UpdateControls);
  connect(dsFiles, &ui::data::DataSource::cursorChanged, this, &TfrmMMutil::UpdateControls);
  connect(dsFiles, &ui::data::DataSource::dataChanged, this, [this](dbe::Field* f) {
    if (!f) UpdateControls();
  });
}

// The source goes first, while the controls bound to it still stand.
TfrmMMutil::~TfrmMMutil() { delete dsFiles; }

// Null both when no cursor is set and when it is closed, which is why every handler checks it
// before acting.
dbe::Cursor* TfrmMMutil::files() const {
  dbe::Cursor* c = dsFiles->cursor();
  return c && c->isOpen() ? c : nullptr;
}

bool TfrmMMutil::hasRows() const {
  const dbe::Cursor* c = files();
  return c && !c->isEmpty();
}

QString TfrmMMutil::currentName() const { return fieldText(files(), "Name"); }
QString TfrmMMutil::currentDescription() const { return fieldText(files(), "Description"); }

// The path is built from `formPath`, not from the row's Path. It is empty when the Name is not a
// plain file name; with `refuse`, that case is also reported to the user.
QString TfrmMMutil::currentFile(bool refuse) {
  const QString name = currentName();
  const QString file = mmutil::FormFileOf(formPath, name);
  if (file.isEmpty() && refuse) utility::ShowErrorBox(tr8(text::kNotInFolder).arg(name, formPath), this);
  return file;
}

void TfrmMMutil::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system; the refresh is made only when the program
  // itself shows the dialog.
  if (!event->spontaneous()) UpdateControls();
}

// With no rows and no edit, only Add and Import are enabled. During an edit, only Save, Cancel and
// Description are. Otherwise the row buttons and the navigator are. The file details are then
// refreshed.
void TfrmMMutil::UpdateControls() {
  dbe::Cursor* c = files();
  const bool busy = editing(c);
  const bool inserting = c && c->state() == dbe::State::Insert;
  // An insert into an empty table does not count as empty, so Save and Cancel stay available for
  // it.
  const bool empty = !hasRows() && !busy;
  QPushButton* rowButtons[] = {btCopy, btRename, btDelete, btEdit};
  if (empty) {
    for (QPushButton* b : rowButtons) b->setEnabled(false);
    for (QPushButton* b : {btSave, btCancel}) b->setEnabled(false);
    for (QPushButton* b : {btAdd, btImport}) b->setEnabled(true);
    Nav1->setEnabled(false);
    edDescription->setEnabled(false);
  } else {
    edDescription->setEnabled(true);
    for (QPushButton* b : rowButtons) b->setEnabled(!busy);
    for (QPushButton* b : {btAdd, btImport}) b->setEnabled(!busy);
    for (QPushButton* b : {btSave, btCancel}) b->setEnabled(busy);
    Nav1->setEnabled(!busy);
  }

  // The current file's details.
  for (QLineEdit* e : {edDateChanged, edTimeChanged, edSize, edPathname}) e->clear();
  // A row being inserted has no file yet, so there are no details to show for it.
  if (empty || inserting) {
    pnlNotFound->hide();
    return;
  }
  const QString name = currentName();
  const QString file = mmutil::FormFileOf(formPath, name);
  QDateTime when;
  qint64 size = 0;
  if (!mmutil::FileDateAndSize(file, when, size)) {
    // For a name that is not plain, the joined path is shown, so the user still sees what was
    // looked for.
    pnlNotFound->setText(tr8(text::kNotFound).arg(file.isEmpty() ? common::JoinPath(formPath, name) : file));
    pnlNotFound->show();
    // Delete stays enabled so that a row whose file is missing can still be removed; btDeleteClick
    // handles that case without a record.
    for (QPushButton* b : {btCopy, btRename, btEdit}) b->setEnabled(false);
    return;
  }
  pnlNotFound->hide();
  // During an edit the date, size and path fields stay cleared.
  if (busy) return;
  edDateChanged->setText(when.date().toString(utility::ShortDateFormat()));
  edTimeChanged->setText(when.time().toString(utility::LongTimeFormat()));
  edSize->setText(QString::number(size));
  edPathname->setText(QFileInfo(file).absoluteFilePath());
}

// `newName` comes back without the extension, and both outputs are left untouched when the dialog
// is cancelled.
bool TfrmMMutil::GetFormFileName(const QString& title, const QString& name, const QString& description,
                                 QString& newName, QString& newDescription) {
  TfrmNewFilename dlg(this);
  dlg.setWindowTitle(title);
  dlg.formExt = formExt;
  dlg.formPath = formPath;
  dlg.fileName = name;
  dlg.description = description;
  if (dlg.exec() != QDialog::Accepted) return false;
  newName = dlg.fileName;
  newDescription = dlg.description;
  return true;
}

// The order is: name, then record, then word processor, then a check for the file, then either a
// row or the record finished with nothing listed.
void TfrmMMutil::btAddClick() {
  dbe::Cursor* c = files();
  QString name, description;
  if (!c || !GetFormFileName(tr8(text::kAddTitle), QString(), QString(), name, description)) return;
  const QString file = name + formExt;
  const int kind = mmglobal::WordProcessorChoice() == 0 ? 0 : 1;
  oprecord::Record record;
  if (!beginAdd(*c, file, kind, description, record)) return;
  // The word processor makes the file (once its program is allowed, when
  // the settings name one); the form is listed only once it is there, so a
  // refused program or a form never saved leaves no row without a file.
  openInWordProcessor(common::JoinPath(formPath, file), 5, 4, this);
  testpoint::reach("formadd.made");
  QDateTime when;
  qint64 size = 0;
  // The row is added only if the file exists when this check runs; otherwise only the record is
  // finished.
  if (mmutil::FileDateAndSize(mmutil::FormFileOf(formPath, file), when, size))
    listNewForm(*c, file, kind, description, record);
  else
    oprecord::finish(record);
  UpdateControls();
}

// Stores folder, name, kind and description, the same keys FinishInterruptedAdd reads. On failure
// nothing has been done to the folder yet, and the error is shown.
bool TfrmMMutil::beginAdd(dbe::Cursor& c, const QString& file, int kind, const QString& description,
                          oprecord::Record& record) {
  QString why;
  if (oprecord::begin(dataFolderOf(c), QString::fromLatin1(mmutil::kAddRecordKind),
                      {{QStringLiteral("folder"), formPath},
                       {QStringLiteral("name"), file},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("description"), description}},
                      &record, &why)) {
    testpoint::reach("formadd.recorded");
    return true;
  }
  utility::ShowErrorBox(tr8(text::kNotAdded).arg(file, formPath, why), this);
  return false;
}

// True only when the row was posted. A duplicate key keeps the other row and the file; any other
// error removes the file, or leaves the record open when the removal fails.
bool TfrmMMutil::listNewForm(dbe::Cursor& c, const QString& file, int kind, const QString& description,
                             const oprecord::Record& record) {
  const QString made = common::JoinPath(formPath, file);
  try {
    mmutil::AddFormRow(c, formPath, file, kind, description, common::Now());
    oprecord::finish(record);
    return true;
  } catch (const dbe::KeyViolation&) {
    // Another program listed a form of this name meanwhile (or a row of it
    // was there without its file): that entry stays, and it names the file
    // as it is, which is not taken from under it.
    oprecord::finish(record);
    QString listed;
    auto other = c.database().table(tables::kFiles);
    other->open();
    // A second table object is used, so that the dialog's cursor is not moved while the other
    // row's description is looked up.
    if (findFormRow(*other, formPath, formPath, file))
      listed = QString::fromStdString(other->fieldByName("Description").asString());
    utility::ShowErrorBox(tr8(text::kListedAlready).arg(file, formPath, listed), this);
  } catch (const std::exception& e) {
    // Not listed (a full disk, say): the file made for it goes, so that no
    // file is left that the catalogue does not list.
    QString cause = QString::fromUtf8(e.what());
    // The message adds its own ".  " after %2, so a cause such as "Disk full." becomes "Disk
    // full".
    if (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
    QString why;
    if (common::RemoveLetterFile(made, formPath, &why)) {
      oprecord::finish(record);
      utility::ShowErrorBox(tr8(text::kNotListed).arg(file, cause, formPath), this);
    } else {
      // The record stays: the next start lists the file.
      if (why.isEmpty()) why = QString::fromLocal8Bit(std::strerror(errno));
      utility::ShowErrorBox(tr8(text::kNotListedKept).arg(file, cause, formPath, why), this);
    }
  }
  return false;
}

// The source must be a file of the form folder; the copy gets the default description, which the
// user may change in the dialog.
void TfrmMMutil::btCopyClick() {
  if (!hasRows()) return;
  const QString source = currentFile(true);
  if (source.isEmpty()) return;
  QString name, description;
  if (!GetFormFileName(tr8(text::kCopyTitle).arg(currentName()), QString(), tr8(text::kCopyDescription), name,
                       description))
    return;
  copyIntoFolder(source, name, description);
}

// Returns the new file's path only when the file was both made and listed, and empty otherwise.
// Copies and imports are always listed with kind 1.
QString TfrmMMutil::copyIntoFolder(const QString& source, const QString& name, const QString& description) {
  dbe::Cursor* c = files();
  const QString file = name + formExt;
  const QString target = common::JoinPath(formPath, file);
  if (!c) return {};
  // The copy is recorded first: a program stopped between the file and its
  // row leaves the next start what it needs to list the file.
  oprecord::Record record;
  if (!beginAdd(*c, file, 1, description, record)) return {};
  // Made whole under the new name, and only while nothing has that name
  // (another user's form made meanwhile is never replaced).
  QString notRead;
  // A non-empty `notRead` means the source could not be read; otherwise the copy to the target
  // failed.
  if (!utility::CopyFileToNewName(source, target, nullptr, &notRead)) {
    oprecord::finish(record);
    utility::ShowErrorBox(notRead.isEmpty() ? tr8(text::kCopyFailed).arg(target)
                                            : tr8(text::kNotRead).arg(source, notRead),
                          this);
    return {};
  }
  testpoint::reach("formadd.made");
  const bool listed = listNewForm(*c, file, 1, description, record);
  UpdateControls();
  return listed ? target : QString();
}

void TfrmMMutil::btRenameClick() {
  dbe::Cursor* c = files();
  if (!hasRows()) return;
  const QString old = currentFile(true);
  if (old.isEmpty()) return;
  // The lock is checked only for an existing file; a missing file goes on to RenameForm, which
  // then fails.
  if (QFileInfo::exists(old) && mmglobal::IsFileLocked(old)) {
    utility::ShowErrorBox(tr8(text::kActive).arg(QStringLiteral("rename")), this);
    return;
  }
  QString name, description;
  if (!GetFormFileName(tr8(text::kRenameTitle).arg(currentName()), QString(), currentDescription(), name,
                       description))
    return;
  const QString file = name + formExt;
  // Read after the modal dialog, during which the cursor stays on the same row.
  const QString oldName = currentName();
  // The rename is recorded first: a program stopped between the file's new
  // name and the row's leaves the next start what it needs to put the row
  // on the file's name.
  const QString dataDir = dataFolderOf(*c);
  oprecord::Record record;
  QString why;
  if (!oprecord::begin(dataDir, QString::fromLatin1(mmutil::kRenameRecordKind),
                       {{QStringLiteral("folder"), formPath},
                        {QStringLiteral("path"), QString::fromStdString(c->fieldByName("Path").asString())},
                        {QStringLiteral("from"), oldName},
                        {QStringLiteral("to"), file},
                        {QStringLiteral("description"), description}},
                       &record, &why)) {
    utility::ShowErrorBox(tr8(text::kNotRenamed).arg(oldName, file, formPath, why), this);
    return;
  }
  testpoint::reach("formrename.recorded");
  // Renamed in the form folder opened once, never over a name another user
  // took meanwhile (a link there is never written through).
  if (!mmutil::RenameForm(formPath, oldName, file, &why)) {
    const int err = errno;
    oprecord::finish(record);
    // EEXIST gets the short "name exists" message; any other cause gets the detailed text that
    // RenameForm gave.
    utility::ShowErrorBox(err == EEXIST ? tr8(text::kRenameFailed)
                                        : tr8(text::kRenameError).arg(oldName, file, formPath, why),
                          this);
    return;
  }
  testpoint::reach("formrename.renamed");
  try {
    c->edit();
    try {
      c->fieldByName("Description").setAsString(description.toStdString());
      c->fieldByName("Path").setAsString(formPath.toStdString());
      c->fieldByName("Name").setAsString(file.toStdString());
      c->post();
    } catch (...) {
      if (c->state() != dbe::State::Browse) c->cancel();
      throw;
    }
    oprecord::finish(record);
  } catch (const std::exception& e) {
    // The row keeps the old name: so does the file, unless that name was
    // taken meanwhile, which is then said (the record then stays, and the
    // next start puts the row on the file's new name).
    const bool back = mmutil::RenameForm(formPath, file, oldName, &why);
    const int err = errno;
    // The record is finished only when the file is back at the name the row still holds.
    if (back) oprecord::finish(record);
    ui::showException(e);
    if (!back)
      utility::ShowErrorBox(err == EEXIST ? tr8(text::kNotRenamedBackTaken).arg(file, oldName, formPath)
                                          : tr8(text::kNotRenamedBack).arg(file, oldName, formPath, why),
                            this);
  }
  UpdateControls();
}

// A record is begun only when the file exists. A row without a file is simply deleted, and an
// error there is shown as a plain exception.
void TfrmMMutil::btDeleteClick() {
  dbe::Cursor* c = files();
  if (!hasRows()) return;
  const QString file = currentFile(true);
  if (file.isEmpty()) return;
  const bool exists = QFileInfo::exists(file);
  if (exists && mmglobal::IsFileLocked(file)) {
    utility::ShowErrorBox(tr8(text::kActive).arg(QStringLiteral("delete")), this);
    return;
  }
  if (ui::messageBox(tr8(text::kReallyDelete).arg(currentName()), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                     ui::Sound::None, this) != ui::IdYes)
    return;
  // The deletion of a form with its file is recorded first: a program
  // stopped between the file and the row leaves the next start what it
  // needs to take the row away too.
  oprecord::Record record;
  if (exists) {
    QString why;
    if (!oprecord::begin(dataFolderOf(*c), QString::fromLatin1(mmutil::kDeleteRecordKind),
                         {{QStringLiteral("folder"), formPath},
                          {QStringLiteral("path"), QString::fromStdString(c->fieldByName("Path").asString())},
                          {QStringLiteral("name"), currentName()}},
                         &record, &why)) {
      utility::ShowErrorBox(tr8(text::kNotDeleted).arg(file, why), this);
      return;
    }
    testpoint::reach("formdelete.recorded");
    // A form is removed through the form folder opened once, never through
    // a link put below it.
    if (!common::RemoveLetterFile(file, formPath)) {
      oprecord::finish(record);
      utility::ShowErrorBox(tr8(text::kDeleteFailed).arg(file), this);
      return;
    }
    testpoint::reach("formdelete.removed");
  }
  try {
    c->deleteRecord();
    oprecord::finish(record);
  } catch (const std::exception& e) {
    // The file is gone: the record stays, and the next start takes the row
    // away too.
    if (exists)
      utility::ShowErrorBox(tr8(text::kRowKept).arg(file, QString::fromUtf8(e.what())), this);
    else
      ui::showException(e);
  }
  UpdateControls();
}

void TfrmMMutil::btImportClick() {
  if (!files()) return;
  const QString source = ui::getOpenFileName(this, tr8(text::kImportDialog), QString(), tr8(text::kImportFilter));
  if (source.isEmpty()) return;
  QString name, description;
  if (!GetFormFileName(tr8(text::kImportTitle), QString(), tr8(text::kImportDescription), name, description)) return;
  const QString target = copyIntoFolder(source, name, description);
  if (target.isEmpty()) return;
  // Only for the choices 3 and 4 is the copied file handed to the word processor with op 8 for
  // conversion.
  const int choice = mmglobal::WordProcessorChoice();
  if (choice == 3 || choice == 4) {
    // WordPerfect's conversion macro reads the file to convert from the
    // main window's merge server.
    mergeserver::SetMergeItem(mergeserver::kConvert, mergeserver::kConvertFileName, target);
    openInWordProcessor(target, 8, 0, this);
  }
}

// If the file is locked and a word processor window is found, that window is brought forward
// instead of the file being opened a second time; otherwise the file is opened with op 6.
void TfrmMMutil::btEditClick() {
  if (!hasRows()) return;
  const QString file = currentFile(true);
  if (file.isEmpty()) return;
  if (QFileInfo::exists(file) && mmglobal::IsFileLocked(file)) {
    const QString window = mmglobal::FindWordProcessorWindow();
    if (!window.isEmpty()) {
      // The letter is open there.
      mmglobal::BringWindowToFront(window);
      return;
    }
  }
  openInWordProcessor(file, 6, 0, this);
  UpdateControls();
}

void TfrmMMutil::btSaveClick() { finishEdit(true); }
void TfrmMMutil::btCancelClick() { finishEdit(false); }

// Outside the Edit and Insert states this does nothing. An exception is shown, and the cursor is
// left in whatever state post or cancel left it.
void TfrmMMutil::finishEdit(bool save) {
  dbe::Cursor* c = files();
  if (!editing(c)) return;
  try {
    if (save)
      c->post();
    else
      c->cancel();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  UpdateControls();
}

// The rebuild dialog is destroyed inside its own scope before the cursor is refreshed, so that the
// rows it may have changed are read again.
void TfrmMMutil::btRebuildClick() {
  {
    TfrmMMRebuild dlg(this);
    dlg.formPath = formPath;
    dlg.exec();
  }
  if (dbe::Cursor* c = files()) {
    try {
      c->refresh();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  UpdateControls();
}

void TfrmMMutil::btExitClick() { reject(); }

// Escape and the Close button both come here, so an edit still in progress is cancelled rather
// than posted when the dialog closes.
void TfrmMMutil::reject() {
  btCancelClick();
  QDialog::reject();
}

// Page Up, Page Down, Home and End move between rows only when no modifier key is held, the
// navigator is enabled (there are rows and no edit is in progress), and the focus is not in a
// QLineEdit, where those keys move the caret.
void TfrmMMutil::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) == 0;
  if (plain && Nav1->isEnabled() && !qobject_cast<QLineEdit*>(focusWidget())) {
    using Nav = ui::data::DbNavigator;
    switch (event->key()) {
      case Qt::Key_PageUp: Nav1->doAction(Nav::Prior); return;
      case Qt::Key_PageDown: Nav1->doAction(Nav::Next); return;
      case Qt::Key_End: Nav1->doAction(Nav::Last); return;
      case Qt::Key_Home: Nav1->doAction(Nav::First); return;
      default: break;
    }
  }
  QDialog::keyPressEvent(event);
}
