/*
 * Runs the mail-merge window and the two main-window commands that open it. QuickLetterAction and
 * GroupMailMerge first check the letter folders. runMergeWindow then builds a TfrmMMMain, sets its
 * mode, form extension and form folder, and runs it modally. On its first show the window opens
 * FILES.DB, filtered to the folder's forms, and returns to the form used last. btMergeClick
 * prepares either a letter file for the current contact or a time-named group copy, sets the merge
 * server's items and launches the word processor. On close the chosen row is saved to the settings
 * file, and the caller reads merged and handedToPeer back.
 */
#include "letters/Mmmain.h"

#include "core/Filterrec.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "contacts/MergeServer.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "setup/Logutil.h"
#include "setup/Settings.h"
#include "core/windows/WinPlace.h"
#include "letters/Mmfltr.h"
#include "letters/Mmfuncs.h"
#include "letters/Mmglobal.h"
#include "letters/Mmutil.h"
#include "letters/mmNxtltr.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/Help.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kMerge = "Merge";
const char* const kMergeHint = "Merge contact";
const char* const kProperties = "&Add/Del/Edit";
const char* const kPropertiesHint = "Maintain form letters";
const char* const kClose = "Close";
const char* const kHelp = "Help";
const char* const kMoved = "The file \"%1\" has been moved or deleted.";
const char* const kWordPerfectLimit =
    "A limitation with WordPerfect only allows up to 400 contacts to be merged at a time.\r\r"
    "A solution is to partition a large merge into 2 or more alphabetical groupings (a - d, e - g, etc.).\r\r"
    "Do you wish to continue with the merge?";
const char* const kGroupDescription = "Mail/merge";
const char* const kCopyFailed = "The form letter could not be copied to \"%1\".";
const char* const kFormNotRead = "The form letter \"%1\" was not read: %2.  No letter was made from it.";
const char* const kQuickCaption = "Quick letter for %1";
const char* const kGroupCaption = "Mail/merge a group of contacts";
}  // namespace text

// Serves both as the settings section for the window's placement and as the window's object name;
// the kMailMerge section's Path and Name keys keep the form last chosen between runs.
const char* const kPlacement = "frmMMMain";
const char* const kMailMerge = "MailMerge";
const char* const kWPOpts = "WPOpts";
const char* const kForceShortName = "ForceShortName";
constexpr int kButtonGap = 5;
constexpr int kHelpRightGap = 25;
constexpr int kDescriptionLength = 80;
constexpr int kTemplateLength = 20;
// Bounds MakeGroupCopy's search to one try per second of a day, after which every name the clock
// can give has been tried.
constexpr int kSecondsPerDay = 24 * 60 * 60;

QString tr8(const char* s) { return QString::fromUtf8(s); }

// The field's text on the row the cursor stands on; empty without one.
QString fieldText(const dbe::Cursor* c, const char* name) {
  return c && c->isOpen() && !c->isEmpty() ? mainutil::fieldText(*c, name) : QString();
}

// Gives 0 when the settings table is absent or has no row, and also when the value is blank or not
// numeric, since QString::toInt returns 0 on failure.
int settingsInteger(const ContactScreen& main, const char* field) {
  const QString value = fieldText(main.tblSettings.get(), field);
  return value.toInt();
}

// Many letters: a fanned stack of sheets.
QPixmap manyLetters() {
  // Each of the four sheets is 18 x 22 and sits 5 right and 2 down from the last, so the fourth
  // spans x 18..36 and y 8..30, inside the 40 x 32 picture.
  QPixmap picture(40, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 4; ++i) {
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(QRectF(3 + 5 * i, 2 + 2 * i, 18, 22));
  }
  return picture;
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------------

namespace mmmain {

QString FormExtension(int wordProcessor) {
  // Any value of 0 or below picks the built-in format, not only 0.
  return wordProcessor > 0 ? QStringLiteral(".frm") : QStringLiteral(".rtf");
}

bool ListsForm(const QString& path, const QString& name, const QString& formFolder, const QString& formExt) {
  // An empty path or an empty form folder lists nothing, so a blank form folder leaves the grid
  // empty instead of matching rows whose Path is blank.
  if (path.isEmpty() || formFolder.isEmpty()) return false;
  // The extension may sit anywhere in the name: with ".frm", both "THANKS.FRM" and "old.frm.bak"
  // pass.
  return QDir::cleanPath(path) == QDir::cleanPath(formFolder) && name.toLower().contains(formExt.toLower());
}

void FilterForms(dbe::Cursor& files, const QString& formFolder, const QString& formExt) {
  // The lambda keeps its own copies of the folder and extension, so the filter stays valid after
  // the caller's strings are gone.
  files.setRecordFilter([formFolder, formExt](const dbe::RowView& row) {
    return ListsForm(QString::fromStdString(row.fieldByName("Path").asString()),
                     QString::fromStdString(row.fieldByName("Name").asString()), formFolder, formExt);
  });
  files.setFiltered(true);
}

bool UseShortNames(bool forced, int wordProcessor) { return forced || wordProcessor == 1 || wordProcessor == 3; }

bool MakeGroupCopy(const QString& formFile, const QString& formFolder, const QTime& now, QString& document,
                   QString* notRead) {
  QTime at = now;
  // QTime::addSecs wraps at midnight, so a search that starts at 23:59:59 goes on with 0:00:00.
  for (int step = 0; step < kSecondsPerDay; ++step, at = at.addSecs(1)) {
    // Without zero padding, different times can share a name: 1:15:07 and 11:05:07 both give
    // "MR1157.DOC". Such a clash is reported as taken, and the next second is tried.
    document = common::JoinPath(formFolder,
                                QStringLiteral("MR%1%2%3.DOC").arg(at.hour()).arg(at.minute()).arg(at.second()));
    bool taken = false;
    if (utility::CopyFileToNewName(formFile, document, &taken, notRead)) return true;
    // Any failure other than an existing name ends the search at once, leaving `document` on the
    // failed name and `notRead` as the copy set it.
    if (!taken) return false;
  }
  // Every second of the day gave a name that was already taken.
  return false;
}

}  // namespace mmmain

// ---- the window ----------------------------------------------------------------------------

TfrmMMMain::TfrmMMMain(ContactScreen& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName(QLatin1String(kPlacement));
  dsFiles = new ui::data::DataSource(this);

  wwDBGrid1 = new ui::data::DbGrid(this);
  wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
  wwDBGrid1->setReadOnly(true);

  anLetter = new TAnimated(this);
  anLetter->setObjectName(QStringLiteral("anLetter"));
  anLetter->setBitMap(LetterStrip());
  anLetter->setFrameCount(kLetterFrames);
  anLetter->setTransparentColor(Qt::white);
  anLetter->setFixedSize(32, 32);
  anLetter->setInterval(200);
  anLetter->setLoop(true);
  PlayOrStopOnClick(anLetter);
  imMany = new QLabel(this);
  imMany->setObjectName(QStringLiteral("imMany"));
  imMany->setPixmap(manyLetters());
  imMany->hide();

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(kButtonGap);
  buttons->setContentsMargins(0, 0, kHelpRightGap - kButtonGap, 0);
  buttons->addWidget(anLetter);
  buttons->addWidget(imMany);
  buttons->addStretch(1);
  auto button = [this, buttons](const char* caption, const char* name, const char* hint) {
    auto* b = new QPushButton(tr8(caption), this);
    b->setObjectName(QLatin1String(name));
    // Auto-default is off on each button, so only btMerge, made the default below, answers Enter.
    b->setAutoDefault(false);
    if (hint) b->setToolTip(tr8(hint));
    buttons->addWidget(b);
    return b;
  };
  btMerge = button(text::kMerge, "btMerge", text::kMergeHint);
  btProperties = button(text::kProperties, "btProperties", text::kPropertiesHint);
  btClose = button(text::kClose, "btClose", nullptr);
  btHelp = button(text::kHelp, "btHelp", nullptr);
  btMerge->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wwDBGrid1, 1);
  layout->addLayout(buttons);
  resize(640, 320);

  connect(btMerge, &QPushButton::clicked, this, &TfrmMMMain::btMergeClick);
  // Double-clicking a form merges it, just as the Merge button does.
  connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, [this] { btMergeClick(); });
  connect(btProperties, &QPushButton::clicked, this, &TfrmMMMain::btPropertiesClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmMMMain::btHelpClick);
  // Keys typed in the grid reach searchKey through eventFilter before the grid handles them.
  wwDBGrid1->installEventFilter(this);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QLatin1String(kPlacement);
  WinPlace1->Identifier = QLatin1String(kPlacement);
  WinPlace1->centreWhenNotInSettingsFile();
  const sys::WinIniFile ini(utility::SettingsFilePath());
  // Read once per window; UseShortNames combines it with the word-processor choice at merge time.
  forceShortNames = ini.readBool(QLatin1String(kWPOpts), QLatin1String(kForceShortName), false);
}

TfrmMMMain::~TfrmMMMain() {
  // FormClose is guarded by closed_, so a window already closed through done() does not save or
  // close the table a second time.
  FormClose();
  // Exceptions are swallowed because one that escapes a destructor would terminate the program.
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
}

void TfrmMMMain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs only on the first show, so hiding and showing the window again does not reopen
  // FILES.DB.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmMMMain::FormShow() {
  searchLetter_.clear();
  const bool group = mergeMode == 3;
  setProperty("helpContext", group ? mmmain::kGroupHelp : mmmain::kLetterHelp);
  try {
    tblFiles = dbe::Session::instance().database(globals::kAlias).table(tables::kFiles);
    // Rows added to FILES.DB, for example through the catalogue dialog, are stamped with today's
    // date and the time of day in milliseconds.
    tblFiles->onNewRecord = [](dbe::Cursor& c) {
      const QDateTime now = common::Now();
      c.fieldByName("DateCreated").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
      c.fieldByName("TimeCreated").setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()});
    };
    tblFiles->open();
    // The filter is set after open() and before first(), so the grid starts on the first listed
    // form.
    mmmain::FilterForms(*tblFiles, formPath, formExt);
    tblFiles->first();
    dsFiles->setCursor(tblFiles.get());
    wwDBGrid1->setDataSource(dsFiles);
    wwDBGrid1->setColumns({{QStringLiteral("Name"), QStringLiteral("Name"), 17, true},
                           {QStringLiteral("Description"), QStringLiteral("Description"), 40, true},
                           {QStringLiteral("DateCreated"), QStringLiteral("DateCreated"), 12, true},
                           {QStringLiteral("TimeCreated"), QStringLiteral("TimeCreated"), 12, true}});
  } catch (const std::exception& e) {
    // After a failure here tblFiles may be null or closed; the later null and isOpen checks keep
    // search, merge, the catalogue and FormClose's settings save from using it.
    ui::showException(e);
  }

  if (!mmglobal::RequiredFilesPresent(this)) {
    btMerge->setEnabled(false);
    btProperties->setEnabled(false);
    // Queued because the window is still being shown, so reject runs once control is back in the
    // event loop; the early return also skips restoring placement and the last form.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return;
  }
  anLetter->setVisible(!group);
  imMany->setVisible(group);
  anLetter->setPlay(!group && AnimationsEnabled());
  WinPlace1->RestorePlacement();

  const sys::WinIniFile ini(utility::SettingsFilePath());
  const QString path = ini.readString(QLatin1String(kMailMerge), QStringLiteral("Path"));
  const QString name = ini.readString(QLatin1String(kMailMerge), QStringLiteral("Name"));
  if (!path.isEmpty() && tblFiles && tblFiles->isOpen()) {
    try {
      // The key is the folder and the file name, the same pair FormClose wrote on the last close.
      tblFiles->findKey({path.toStdString(), name.toStdString()});
    } catch (const std::exception&) {
      // The form last used may be gone: the grid stays on its first row.
    }
  }
}

void TfrmMMMain::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TfrmMMMain::FormClose() {
  // closed_ makes this run only once, although both done() and the destructor call it.
  if (closed_ || !tblFiles) return;
  closed_ = true;
  // Only a table with a current row has a Path and Name to remember; an empty list keeps the
  // earlier settings.
  if (tblFiles->isOpen() && !tblFiles->isEmpty()) {
    try {
      sys::WinIniFile ini(utility::SettingsFilePath());
      ini.writeString(QLatin1String(kMailMerge), QStringLiteral("Path"), rowText("Path"));
      ini.writeString(QLatin1String(kMailMerge), QStringLiteral("Name"), rowText("Name"));
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // The data source is detached before the cursor closes, so the grid no longer reads from a
  // closed table.
  dsFiles->setCursor(nullptr);
  tblFiles->close();
}

QString TfrmMMMain::rowText(const char* field) const { return fieldText(tblFiles.get(), field); }

bool TfrmMMMain::searchKey(QKeyEvent* event) {
  const QString typed = event->text();
  const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier));
  // A key with a modifier, a key of more or fewer than one character, or a missing or closed table
  // falls back to normal key handling.
  if (!plain || typed.size() != 1 || !typed.at(0).isLetterOrNumber() || !tblFiles || !tblFiles->isOpen()) {
    searchLetter_.clear();
    return false;
  }
  searchLetter_ = typed;
  // The first form whose name, without regard to case, comes at or after
  // the letter (the last one when none does).
  const QString wanted = searchLetter_.toUpper();
  tblFiles->disableControls();
  try {
    tblFiles->first();
    while (!tblFiles->eof() && rowText("Name").toUpper() < wanted) tblFiles->next();
    if (tblFiles->eof()) tblFiles->last();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // The catch does not rethrow, so enableControls always follows disableControls.
  tblFiles->enableControls();
  return true;
}

void TfrmMMMain::keyPressEvent(QKeyEvent* event) {
  if (!searchKey(event)) QDialog::keyPressEvent(event);
}

bool TfrmMMMain::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops the grid from also acting on a key the search has used.
  if (watched == wwDBGrid1 && event->type() == QEvent::KeyPress && searchKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TfrmMMMain::btHelpClick() {
  utility::ShowProgramHelpTopic(mergeMode == 3 ? mmmain::kGroupHelp : mmmain::kLetterHelp);
}

void TfrmMMMain::btPropertiesClick() {
  if (!tblFiles || !tblFiles->isOpen()) return;
  // The catalogue works on this window's own cursor, so forms it adds or edits land in the same
  // table; the cursor is detached again and the grid refreshed once the catalogue closes.
  TfrmMMutil catalogue(this);
  SetFormShowHint(&catalogue, FormShowHint(this));
  catalogue.formPath = formPath;
  catalogue.formExt = formExt;
  catalogue.dsFiles->setCursor(tblFiles.get());
  catalogue.exec();
  catalogue.dsFiles->setCursor(nullptr);
  wwDBGrid1->refresh();
}

bool TfrmMMMain::askGroupQuestions(QString& description, bool& logging) {
  {
    // Scoped so that the filter dialog is destroyed before the next question opens.
    TfrmMMFilter filter(main_, this);
    ApplyScreenFonts(&filter, main_.screenFonts, FormShowHint(this));
    if (filter.exec() == QDialog::Rejected) return false;
  }
  if (mmglobal::WordProcessorChoice() == 3 && main_.tblContact &&
      common::TableRecordCount(*main_.tblContact) > mmmain::kWordPerfectLimit) {
    const int answer = ui::messageBox(tr8(text::kWordPerfectLimit), QString(), ui::Icon::Information,
                                      ui::Buttons::YesNoCancel, ui::Sound::None, this);
    if (answer != ui::IdYes) return false;
  }
  TfrmMMLabelDescription ask(this);
  ApplyScreenFonts(&ask, main_.screenFonts, FormShowHint(this));
  ask.Edit1->setText(tr8(text::kGroupDescription));
  const int answer = ask.exec();
  // Three outcomes: Cancel stops; OK merges and logs with the description cut to 80 characters;
  // any other result merges without logging and with an empty description.
  if (answer == TfrmMMLabelDescription::kCancel) return false;
  logging = answer == TfrmMMLabelDescription::kOk;
  description = logging ? ask.Edit1->text().left(kDescriptionLength) : QString();
  return true;
}

void TfrmMMMain::btMergeClick() {
  if (!tblFiles || !tblFiles->isOpen() || tblFiles->isEmpty()) return;
  const QString name = rowText("Name");
  if (name.isEmpty()) return;
  const QString formFile = common::JoinPath(rowText("Path"), name);
  // The name must be a plain file name and the joined path an existing file; otherwise the row
  // points at a form that is no longer there.
  if (!mmutil::IsPlainFileName(name) || !QFileInfo(formFile).isFile()) {
    utility::ShowErrorBox(tr8(text::kMoved).arg(formFile), this);
    return;
  }
  // running_ blocks a second merge started while this one's dialogs are open, for example by a
  // double-click in the grid; every return below resets it.
  if (running_) return;
  // A form of the shared folder that is another user's link is not read.
  if (!mmnxtltr::FormReadable(formFile, this)) return;
  running_ = true;
  const bool group = mergeMode == 3;
  const int choice = mmglobal::WordProcessorChoice();
  QString description;
  bool logging = false;
  if (group && !askGroupQuestions(description, logging)) {
    running_ = false;
    return;
  }
  anLetter->setPlay(false);
  // A quick letter sets the merge server's Go item to FALSE; a group merge sets it to TRUE below.
  if (!group) mergeserver::SetMergeItem(mergeserver::kServeDB, mergeserver::kGo, QStringLiteral("FALSE"));
  const bool shortNames = mmmain::UseShortNames(forceShortNames, choice);

  QString document;
  try {
    if (!group) {
      QString letterFolder;
      mmglobal::CurrentLetterPath(letterFolder);
      // Builds the letter's file name from the current contact and the settings' LetterNameStyle;
      // false ends the merge without launching anything.
      if (!mmnxtltr::NextLetterFileName(*main_.tblContact, settingsInteger(main_, "LetterNameStyle"), formFile,
                                        letterFolder, shortNames, document, this)) {
        running_ = false;
        return;
      }
      {
        TfrmMMLabelDescription ask(this);
        ApplyScreenFonts(&ask, main_.screenFonts, FormShowHint(this));
        ask.letterMode = true;
        ask.Edit1->setText(rowText("Description").left(kDescriptionLength));
        // The form's Description is offered for editing, but only OK takes the text, so any other
        // answer leaves the letter without a description.
        if (ask.exec() == TfrmMMLabelDescription::kOk) description = ask.Edit1->text().left(kDescriptionLength);
      }
      // A letter for an external word processor is logged before the launch; one for the built-in
      // editor is logged after it, below.
      if (choice > 0)
        mmnxtltr::LogSentLetter(formFile, document, description, *main_.tblEvent, *main_.tblContact, this);
      // Records the current contact's Recno as the database row's LastLetter; if an exception
      // occurs, the catch below cancels this pending edit.
      if (main_.tblDatabase && main_.tblDatabase->isOpen()) {
        logutil::FindDatabaseRow(*main_.tblDatabase, globals::CurrentDB);
        main_.tblDatabase->edit();
        main_.tblDatabase->fieldByName("LastLetter").setAsString(fieldText(main_.tblContact.get(), "Recno").toStdString());
        main_.tblDatabase->post();
      }
    } else {
      // The group walk starts from the first contact of the contact cursor, which the filter
      // dialog may just have changed.
      main_.tblContact->first();
      mergeserver::SetMergeItem(mergeserver::kServeDB, mergeserver::kGo, QStringLiteral("TRUE"));
      QString formFolder;
      mmglobal::CurrentFormPath(formFolder);
      QString notRead;
      if (!mmmain::MakeGroupCopy(formFile, formFolder, common::Now().time(), document, &notRead)) {
        // An empty notRead means the form was read but the copy failed, so the copy's name is
        // reported; otherwise the form and the reason it was not read.
        utility::ShowErrorBox(notRead.isEmpty() ? tr8(text::kCopyFailed).arg(document)
                                                : tr8(text::kFormNotRead).arg(formFile, notRead),
                              this);
        running_ = false;
        return;
      }
      mergeserver::SetMergeItem(mergeserver::kServeDB, mergeserver::kForm, formFile);
      main_.mergeLogSummary = logging ? description : QString();
      // Without logging, both are cleared so no earlier merge's values stay behind; with logging,
      // a form named "THANKYOUFORYOURVISIT.frm" keeps only its first 20 characters.
      main_.mergeLogTemplate = logging ? QFileInfo(formFile).fileName().left(kTemplateLength) : QString();
    }
  } catch (const std::exception& e) {
    if (main_.tblDatabase && mainutil::editing(*main_.tblDatabase)) main_.tblDatabase->cancel();
    ui::showException(e);
    running_ = false;
    return;
  }

  // Decided before the launch: when a word-processor window for this choice is already found, that
  // program's macros walk the contacts, and GroupMailMerge then leaves the filter and position
  // alone.
  handedToPeer = group && !mmglobal::FindWordProcessorWindow(choice).isEmpty();
  LaunchWordProcessor(document, 0, mergeMode, logging);
  if (!group && choice == 0) {
    // Pending events run after the built-in launch, before the letter is logged.
    QCoreApplication::processEvents();
    mmnxtltr::LogSentLetter(formFile, document, description, *main_.tblEvent, *main_.tblContact, this);
  }
  running_ = false;
  // The caller reads merged after exec returns; accept also passes through done(), which saves the
  // chosen form.
  merged = true;
  accept();
}

// ---- the main window's actions -------------------------------------------------------------

namespace {

// Shows the window for `mode` and frees it; gives whether a merge went out
// and whether another program's word processor walks the contacts.
void runMergeWindow(ContactScreen& main, int mode, const QString& caption, bool& merged, bool& handedToPeer) {
  QString formPath;
  mmglobal::CurrentFormPath(formPath);
  // Runs modally and is destroyed when this function returns, saving its placement; its results
  // are copied out before that.
  TfrmMMMain window(main, main.screenWindow());
  window.mergeMode = mode;
  window.formExt = mmmain::FormExtension(mmglobal::WordProcessorChoice());
  window.formPath = formPath;
  ApplyScreenFonts(&window, main.screenFonts, FormShowHint(main.screenWindow()));
  window.setWindowTitle(caption);
  window.exec();
  merged = window.merged;
  handedToPeer = window.handedToPeer;
}

// The folders are valid; otherwise the folders dialog instead.
bool foldersValid(ContactScreen& main) {
  QString formPath, letterPath;
  mmglobal::CurrentFormPath(formPath);
  mmglobal::CurrentLetterPath(letterPath);
  if (common::CheckLetterFolders(formPath, letterPath, main.screenWindow())) return true;
  // The command still returns false after the folders dialog, so the user starts it again once the
  // folders are set.
  settings::EditLetterFolders(main, main.screenWindow());
  return false;
}

}  // namespace

bool QuickLetterAction(ContactScreen& main) {
  if (!foldersValid(main)) return false;
  const dbe::Cursor* contact = main.tblContact.get();
  const QString name = common::JoinNameParts(fieldText(contact, "FirstName"), fieldText(contact, "LastName"),
                                             fieldText(contact, "Company"));
  bool merged = false, handedToPeer = false;
  runMergeWindow(main, 0, tr8(text::kQuickCaption).arg(name), merged, handedToPeer);
  // Totals and the second event table are refreshed because the merge may have logged a sent
  // letter.
  main.summaryTotals();
  if (main.tblEvent2 && main.tblEvent2->isOpen()) main.tblEvent2->refresh();
  return merged;
}

void GroupMailMerge(ContactScreen& main) {
  if (main.isNullContact()) return;
  if (!foldersValid(main)) return;
  const QString help = ui::HelpService::helpFile();
  // The program's help file is active while the window runs, and the previous one is restored
  // afterwards whatever the outcome.
  ui::HelpService::setHelpFile(utility::ProgramHelpFile());
  const bool filtered = main.currentFilter && main.currentFilter->active;
  // The filter name is cut to 60 characters, the same cut used in the comparison after the window
  // closes.
  main.savedFilterName = filtered ? main.currentFilter->filterName.left(60) : QString();
  // The current contact is remembered so it can be returned to after a walk done here.
  const QString recno = fieldText(main.tblContact.get(), "Recno");

  bool merged = false, handedToPeer = false;
  runMergeWindow(main, 3, tr8(text::kGroupCaption), merged, handedToPeer);

  // Another program's macros walk the contacts over the merge server, which
  // puts the filter back at the end; a walk here (or a filter question
  // answered before a cancel) is undone now.
  if (!handedToPeer) {
    const bool nowFiltered = main.currentFilter && main.currentFilter->active;
    const QString nowName = nowFiltered ? main.currentFilter->filterName.left(60) : QString();
    if (nowFiltered != filtered || nowName != main.savedFilterName) mergeserver::RestoreSavedFilter(main);
    if (!recno.isEmpty() && fieldText(main.tblContact.get(), "Recno") != recno) main.gotoRecno(recno, false);
  }
  ui::HelpService::setHelpFile(help);
  main.summaryTotals();
}
