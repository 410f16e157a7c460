/*
 * Edits the FormPath and LetterPath of the current database row through data-aware edits, and
 * provides folder checks and the FILES.DB path cleanup as free functions. OK works in order: it
 * cleans the catalogue paths, refuses a typed folder that cannot be expanded, posts pending edits,
 * and writes back each folder expanded and without trailing slashes. Then it offers to create the
 * missing folders and reports what is still wrong before accepting. Each folder button writes the
 * chosen folder straight into the bound row.
 */
#include "letters/Ltrdirs.h"

#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

namespace text {
const char* const kCaption = "Letter directory for %1 database.";
const char* const kForms = "Form letter directory";
const char* const kLetters = "Generated letter directory";
const char* const kFormHint = "Search/create form letter directory";
const char* const kLetterHint = "Search/create letter directory";
const char* const kPartition =
    "It is recommended that you partition your form letter templates and your resulting letters into different "
    "directories.  Each database can have different directory structures.  ";
const char* const kNotBlank = "Do not leave either of these directories blank.";
const char* const kBackslash = "Do not use backslashes in the pathname (\\).  Use forward slashes instead (/)";
const char* const kLongPart =
    "A component in the pathname contains more than 8 characters.  This will cause problems for the merge "
    "operation.";
const char* const kCreateForms = "The FORMS path doesn't exist.  Automatically create the FORMS path?";
const char* const kCreateLetters = "The LETTERS path doesn't exist.  Automatically create the LETTERS path?";
const char* const kCannotCreate = "Cannot create directory %1";
const char* const kFormsBlank = "The FORMS path is blank.  You will not be able to mail/merge letters.";
const char* const kLettersBlank = "The LETTERS path is blank.  You will not be able to mail/merge letters.";
const char* const kNotAbsolute =
    "Use a fully qualified path name starting at the root folder \"/\".  I.e. instead of \"forms\" use "
    "\"/obwin/forms\"";
}  // namespace text

constexpr int kHelpContext = 2225;
// This is the part length above which HasLongFolderPart warns.
constexpr int kLongestPart = 8;

QString tr8(const char* t) { return QString::fromUtf8(t); }

QString rowText(const dbe::Cursor& c, const char* field) {
  return QString::fromStdString(c.fieldByName(field).asString());
}

// A whitespace-only folder gets the blank message, and "forms" gets the relative-path message. An
// absolute folder such as "/obwin/forms" gets an empty string.
QString blankOrRelative(const QString& folder, const char* blank) {
  if (folder.trimmed().isEmpty()) return tr8(blank);
  if (!QDir::isAbsolutePath(folder)) return tr8(text::kNotAbsolute);
  return {};
}

}  // namespace

namespace ltrdirs {

QString WithoutTrailingSlash(const QString& folder) {
  QString out = folder;
  while (out.size() > 1 && out.endsWith(QLatin1Char('/'))) out.chop(1);
  return out;
}

int CleanFormRowPaths(dbe::Cursor& files) {
  // The key changes, so the rows are found first and changed afterwards.
  std::vector<std::pair<std::string, std::string>> keys;
  // The isEmpty test keeps an empty table from having its fields read.
  for (files.first(); !files.eof() && !files.isEmpty(); files.next()) {
    const QString path = rowText(files, "Path");
    // Only rows with a trailing slash are kept, identified by their (Path, Name) key.
    if (WithoutTrailingSlash(path) != path)
      keys.emplace_back(path.toStdString(), files.fieldByName("Name").asString());
  }
  int cleaned = 0;
  for (const auto& [path, name] : keys) {
    // A row that can no longer be found under its old key is skipped.
    if (!files.findKey({path, name})) continue;
    files.edit();
    try {
      files.fieldByName("Path").setAsString(WithoutTrailingSlash(QString::fromStdString(path)).toStdString());
      files.post();
      ++cleaned;
    } catch (const dbe::KeyViolation&) {
      files.cancel();
    } catch (...) {
      // Any other error cancels a pending edit before it is rethrown, so the cursor is not left in
      // edit state.
      if (files.state() != dbe::State::Browse) files.cancel();
      throw;
    }
  }
  return cleaned;
}

bool HasLongFolderPart(const QString& folder) {
  // The leading "/" yields an empty first part. In "/obwin/formletters", the part "formletters"
  // has 11 characters, so the answer is true.
  for (const QString& part : folder.split(QLatin1Char('/')))
    if (part.size() > kLongestPart) return true;
  return false;
}

QString FolderProblem(const QString& formPath, const QString& letterPath) {
  const QString forms = blankOrRelative(formPath, text::kFormsBlank);
  // Only one message is returned: for the forms folder if it fails, otherwise for the letters
  // folder or empty.
  return forms.isEmpty() ? blankOrRelative(letterPath, text::kLettersBlank) : forms;
}

}  // namespace ltrdirs

TfrmLetterDirectory::TfrmLetterDirectory(QWidget* parent) : TSettingsDialog(parent, kHelpContext) {
  btHelp->setText(QStringLiteral("Help"));
  setDatabaseCaption(tr8(text::kCaption));
  dsDatabase = newSource();
  // Each edit is bound to a field of the database row through dsDatabase.
  auto edit = [this](const char* field) {
    auto* e = new ui::data::DbEdit(this);
    e->setDataSource(dsDatabase);
    e->setDataField(QLatin1String(field));
    return e;
  };
  edForms = edit("FormPath");
  edLetters = edit("LetterPath");
  auto search = [this](const char* hint) {
    auto* b = new QToolButton(this);
    b->setText(QStringLiteral("..."));
    b->setToolTip(tr8(hint));
    return b;
  };
  sbForm = search(text::kFormHint);
  sbLetter = search(text::kLetterHint);

  auto* grid = new QGridLayout;
  int row = 0;
  for (const auto& [caption, e, b] : {std::tuple{text::kForms, edForms, sbForm},
                                      std::tuple{text::kLetters, edLetters, sbLetter}}) {
    auto* label = new QLabel(tr8(caption), this);
    label->setBuddy(e);
    // Each folder takes two grid rows: the caption across both columns, then the edit and its
    // "..." button. The two folders fill rows 0 to 3.
    grid->addWidget(label, row++, 0, 1, 2);
    grid->addWidget(e, row, 0);
    grid->addWidget(b, row++, 1);
  }
  // Wide enough for the caption with a logical database name of 8 characters.
  grid->setColumnMinimumWidth(0, 440);
  auto* partition = new QLabel(tr8(text::kPartition), this);
  partition->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(partition);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(tr8(text::kNotBlank), this));
  layout->addLayout(buttonRow());

  connect(sbForm, &QToolButton::clicked, this, &TfrmLetterDirectory::sbFormClick);
  connect(sbLetter, &QToolButton::clicked, this, &TfrmLetterDirectory::sbLetterClick);
}

void TfrmLetterDirectory::sbFormClick() { chooseFolder(edForms, "FormPath", tr8(text::kFormHint)); }
void TfrmLetterDirectory::sbLetterClick() { chooseFolder(edLetters, "LetterPath", tr8(text::kLetterHint)); }

void TfrmLetterDirectory::chooseFolder(ui::data::DbEdit* edit, const char* field, const QString& caption) {
  edit->setFocus();
  // The folder picker starts at the edit's current text.
  const QString chosen = ui::getExistingDirectory(this, caption, edit->text());
  dbe::Cursor* row = dsDatabase->cursor();
  // Nothing is written when the picker is cancelled, there is no row, or the row cannot be put
  // into edit.
  if (chosen.isEmpty() || !row || !dsDatabase->edit()) return;
  try {
    // The field is set on the cursor, not on the edit, and an error is shown rather than raised.
    row->fieldByName(field).setAsString(chosen.toStdString());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmLetterDirectory::checkFolder(const QString& folder, bool forms) {
  // A backslash only draws a warning; the checks go on.
  if (folder.contains(QLatin1Char('\\'))) utility::ShowWarningBox(tr8(text::kBackslash), this);
  // A relative folder would be made wherever the program happens to run; it
  // is reported below instead.
  if (folder.trimmed().isEmpty() || !QDir::isAbsolutePath(folder) || QFileInfo(folder).isDir()) return;
  // The long-part warning is only a notice; the folder is still offered for creation.
  if (ltrdirs::HasLongFolderPart(folder)) utility::ShowWarningBox(tr8(text::kLongPart), this);
  if (ui::messageBox(tr8(forms ? text::kCreateForms : text::kCreateLetters), QString(), ui::Icon::Question,
                     ui::Buttons::YesNo, ui::Sound::None, this) != ui::IdYes)
    return;
  // The folder is passed in the local file-name encoding. A failure is shown as a warning and does
  // not stop OK.
  if (!sys::OpenFolder::makePath(QFile::encodeName(folder).toStdString()).ok()) utility::ShowWarningBox(tr8(text::kCannotCreate).arg(folder), this);
}

void TfrmLetterDirectory::btOKClick() {
  // 1. The catalogue's folder names, of every logical database.
  try {
    // The catalogue is cleaned first, and a failure is shown without stopping the rest of OK.
    auto files = dbe::Session::instance().database(globals::kAlias).table(tables::kFiles);
    files->open();
    ltrdirs::CleanFormRowPaths(*files);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // 2. The row, with what is typed ("~/forms" in the user's home; a relative
  // folder is refused and the window stays), then without trailing slashes.
  for (ui::data::DbEdit* edit : {edForms, edLetters}) {
    QString notFull;
    // Blank folders are skipped here and reported by FolderProblem later. An empty result from
    // typedFolder means the folder was refused, with the reason in notFull.
    if (edit->text().trimmed().isEmpty() || !sys::typedFolder(edit->text(), &notFull).isEmpty()) continue;
    utility::ShowErrorBox(notFull, this);
    ui::takeFocusBack(edit, false);
    return;
  }
  // A folder that does not expand, such as a blank one, keeps its typed text before its trailing
  // slashes are removed.
  const auto whole = [](const QString& folder) {
    const QString full = sys::typedFolder(folder);
    return ltrdirs::WithoutTrailingSlash(full.isEmpty() ? folder : full);
  };
  dbe::Cursor* row = dsDatabase->cursor();
  // If the pending edits fail to post, the window stays open.
  if (!row || !setrows::PostEdits(sources_)) return;
  QString formPath, letterPath;
  try {
    formPath = rowText(*row, "FormPath");
    letterPath = rowText(*row, "LetterPath");
    const QString forms = whole(formPath);
    const QString letters = whole(letterPath);
    // The row is rewritten only when normalising changed a value, for example "/obwin/forms/" to
    // "/obwin/forms".
    if (forms != formPath || letters != letterPath) {
      row->edit();
      row->fieldByName("FormPath").setAsString(forms.toStdString());
      row->fieldByName("LetterPath").setAsString(letters.toStdString());
      row->post();
      formPath = forms;
      letterPath = letters;
    }
  } catch (const std::exception& e) {
    // A half-done edit is cancelled so that the cursor is back in browse state, and the window
    // stays open.
    if (row->state() != dbe::State::Browse) row->cancel();
    ui::showException(e);
    return;
  }
  // 3. Each folder, offered to be made.
  checkFolder(formPath, true);
  checkFolder(letterPath, false);
  // 4. What is still wrong.
  const QString problem = ltrdirs::FolderProblem(formPath, letterPath);
  if (!problem.isEmpty()) utility::ShowErrorBox(problem, this);
  // The dialog closes even when a problem was just reported.
  accept();
}
