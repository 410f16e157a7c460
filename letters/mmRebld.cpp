/*
 * Implements the "Rebuild list of form files" dialog and the two free functions it calls. The
 * dialog owns its own FILES.DB cursor with a calculated "Exists" column, worked out for each row
 * from the folder text shown in lblPath. That folder is set, and the cursor filtered and opened,
 * in showEvent before either button can act on the rows. Delete removes the rows whose file is
 * missing; Add lists the unlisted "*.frm" files, asks, and inserts a row for each. Both handlers
 * then refresh the grid, because "Exists" depends on what is on disk at that moment.
 */
#include "letters/mmRebld.h"

#include "core/MainUtil.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "letters/Mmglobal.h"
#include "letters/Mmutil.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kCaption = "Rebuild list of form files";
const char* const kExplain =
    "Use this window when form files were copied into or deleted from the form letter directory outside of "
    "Ombrex.  The list below shows the form files of the directory:";
const char* const kDelete = "&Delete all references to files that do not exist";
const char* const kAdd = "&Add new form files to the database";
const char* const kClose = "Close";
const char* const kYes = "yes";
const char* const kNotExists = "File does NOT exist";
const char* const kDeleted = "There were %1 references to form files deleted.";
const char* const kNoneNew = "There were NO new *.frm files found in the %1 folder.";
const char* const kReallyAdd = "Really add %1 form files?";
const char* const kDuplicate = "Could not add %1 - duplicate filename.";
const char* const kLongName = "Cannot import long filenames - ";
}  // namespace text

// The longest name FILES.DB Name holds.
constexpr int kNameWidth = 12;

QString tr8(const char* t) { return QString::fromUtf8(t); }

QString nameOf(const dbe::Cursor& c) { return QString::fromStdString(c.fieldByName("Name").asString()); }

// An empty path from FormFileOf counts as missing, so such a Name is treated like a file that was
// deleted.
bool fileExists(const QString& folder, const QString& name) {
  const QString file = mmutil::FormFileOf(folder, name);
  return !file.isEmpty() && QFileInfo::exists(file);
}

// The row the cursor stands on, when it has one.
dbe::Bookmark currentRow(const dbe::Cursor& c) { return c.isEmpty() ? dbe::Bookmark{} : c.bookmark(); }

// Back to the row of `mark` when it is still there, else to the first.
void returnTo(dbe::Cursor& c, const dbe::Bookmark& mark) {
  // With no bookmark (the table was empty before), the cursor stays where the caller's loop left
  // it.
  if (!mark.valid()) return;
  // gotoBookmark throws when the marked row was itself deleted, so the cursor falls back to the
  // first row.
  try {
    c.gotoBookmark(mark);
  } catch (const dbe::Error&) {
    c.first();
  }
}

}  // namespace

namespace mmrebld {

int DeleteMissingReferences(dbe::Cursor& files, const QString& folder) {
  mainutil::ControlsOff off(files);
  const dbe::Bookmark mark = currentRow(files);
  int count = 0;
  files.first();
  // The cursor moves on only past a kept row; after deleteRecord the loop tests whatever row the
  // cursor then stands on. isEmpty ends the loop once the last row is gone. For example, rows A
  // (missing), B (present) and C (missing) give deletions of A and C, with B kept, and a result of
  // 2.
  while (!files.eof() && !files.isEmpty()) {
    if (fileExists(folder, nameOf(files))) {
      files.next();
      continue;
    }
    files.deleteRecord();
    ++count;
  }
  returnTo(files, mark);
  return count;
}

QStringList NewFormFiles(dbe::Cursor& files, const QString& folder,
                         const std::function<void(const QString&)>& longName) {
  QStringList listed;
  {
    mainutil::ControlsOff off(files);
    const dbe::Bookmark mark = currentRow(files);
    // Names are upper-cased so that a file "LETTER.FRM" on disk matches a row named "letter.frm".
    for (files.first(); !files.eof() && !files.isEmpty(); files.next()) listed << nameOf(files).toUpper();
    returnTo(files, mark);
  }
  QStringList found;
  // Entries come back sorted by name, so the rows are added in that order.
  const QStringList entries = QDir(folder).entryList({ui::caseInsensitivePattern(QStringLiteral("*.frm"))},
                                                     QDir::Files, QDir::Name);
  for (const QString& name : entries) {
    // For example, "Quarterly.frm" has 13 characters, more than the 12 the Name field holds: it is
    // reported and never offered for adding.
    if (name.size() > kNameWidth) {
      if (longName) longName(name);
      continue;
    }
    if (!listed.contains(name.toUpper())) found << name;
  }
  return found;
}

}  // namespace mmrebld

TfrmMMRebuild::TfrmMMRebuild(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));
  tblFiles = dbe::Session::instance().database(globals::kAlias).table(tables::kFiles);
  tblFiles->addCalculatedField("Exists", dbe::FieldType::Alpha, 25);
  // This reads folder(), the lblPath text, so the rows calculate against whatever folder showEvent
  // put into that label.
  tblFiles->onCalcFields = [this](dbe::Cursor& c) {
    c.fieldByName("Exists").setAsString(fileExists(folder(), nameOf(c)) ? text::kYes : text::kNotExists);
  };
  dsFiles = new ui::data::DataSource(this);
  dsFiles->setCursor(tblFiles.get());

  auto* explain = new QLabel(tr8(text::kExplain), this);
  explain->setWordWrap(true);
  lblPath = new QLabel(this);
  DBGrid1 = new ui::data::DbGrid(this);
  DBGrid1->setDataSource(dsFiles);
  DBGrid1->setColumns({{QStringLiteral("Name"), QStringLiteral("Name"), 15, true},
                       {QStringLiteral("Description"), QStringLiteral("Description"), 39, true},
                       {QStringLiteral("Exists"), QStringLiteral("Exists"), 23, true}});
  DBGrid1->setReadOnly(true);
  // Any row whose Exists text is not exactly "yes" is drawn in red and bold.
  DBGrid1->setCellStyler([](dbe::Cursor& row, const QString& field, ui::data::CellStyle& style) {
    if (field != QLatin1String("Exists")) return;
    if (row.fieldByName("Exists").asString() == text::kYes) return;
    style.foreground = Qt::red;
    style.bold = true;
  });
  btDelete = new QPushButton(tr8(text::kDelete), this);
  btAdd = new QPushButton(tr8(text::kAdd), this);
  btClose = new QPushButton(tr8(text::kClose), this);
  // With auto-default off, Enter presses Close rather than Delete or Add.
  for (QPushButton* b : {btDelete, btAdd}) b->setAutoDefault(false);
  btClose->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btDelete);
  buttons->addWidget(btAdd);
  buttons->addStretch();
  buttons->addWidget(btClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(explain);
  layout->addWidget(lblPath);
  layout->addWidget(DBGrid1, 1);
  layout->addLayout(buttons);
  resize(640, 360);

  connect(btDelete, &QPushButton::clicked, this, &TfrmMMRebuild::btDeleteClick);
  connect(btAdd, &QPushButton::clicked, this, &TfrmMMRebuild::btAddClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
}

// The grid and its source go before the cursor they watch.
TfrmMMRebuild::~TfrmMMRebuild() {
  delete DBGrid1;
  delete dsFiles;
}

QString TfrmMMRebuild::folder() const { return lblPath->text(); }

void TfrmMMRebuild::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show (for example, a window restored by the system) keeps the current filter and
  // rows without reloading them.
  if (event->spontaneous()) return;
  QString path = formPath;
  // An empty formPath is replaced by the current form path.
  if (path.isEmpty()) mmglobal::CurrentFormPath(path);
  lblPath->setText(path);
  try {
    mmutil::FilterToFolder(*tblFiles, path);
    if (!tblFiles->isOpen()) tblFiles->open();
    tblFiles->first();
  } catch (const std::exception& e) {
    // The grid is refreshed even after a failure, so it shows whatever state the cursor is in.
    ui::showException(e);
  }
  DBGrid1->refresh();
}

void TfrmMMRebuild::btDeleteClick() {
  // When opening the cursor failed in showEvent, both buttons do nothing.
  if (!tblFiles->isOpen()) return;
  int count = 0;
  try {
    count = mmrebld::DeleteMissingReferences(*tblFiles, folder());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  DBGrid1->refresh();
  // When deleting throws, count stays 0 and the box still reports it, after the error has been
  // shown.
  ui::messageBox(tr8(text::kDeleted).arg(count), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
}

void TfrmMMRebuild::btAddClick() {
  if (!tblFiles->isOpen()) return;
  const QString path = folder();
  const auto longName = [this](const QString& name) { utility::ShowErrorBox(tr8(text::kLongName) + name, this); };
  try {
    const QStringList found = mmrebld::NewFormFiles(*tblFiles, path, longName);
    if (found.isEmpty()) {
      utility::ShowErrorBox(tr8(text::kNoneNew).arg(path), this);
      return;
    }
    if (ui::messageBox(tr8(text::kReallyAdd).arg(found.size()), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                       ui::Sound::None, this) != ui::IdYes)
      return;
    // The folder is listed a second time after the question, so long names are reported again, and
    // this second list is the one that is inserted.
    for (const QString& name : mmrebld::NewFormFiles(*tblFiles, path, longName)) {
      QDateTime when;
      qint64 size = 0;
      mmutil::FileDateAndSize(common::JoinPath(path, name), when, size);
      try {
        mmutil::AddFormRow(*tblFiles, path, name, 1, QString(), when);
      } catch (const dbe::KeyViolation&) {
        utility::ShowErrorBox(tr8(text::kDuplicate).arg(name), this);
      }
    }
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  DBGrid1->refresh();
}
