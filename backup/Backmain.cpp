/*
 * Builds and runs the backup-and-restore dialog. ObbackupProgram describes two steps (data files,
 * then forms and letters). RunBackupProgram registers the passwords, runs the optional start-up
 * check and shows a Tfrmbackmain. That dialog turns each step into a pair of backup and restore
 * tick boxes. It reads its folder from an INI file when built and writes it back on close, and it
 * probes exclusive table access when first shown. On OK it runs each ticked step in order through
 * the step's std::function callbacks, which report through the shared Tfrmprogress window.
 */
#include "backup/Backmain.h"

#include "backup/Backgen.h"
#include "backup/Progress.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/InstallSet.h"
#include "core/Utility.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const char* const kTitle = "Ombrex Solo Backup and Restore";
const char* const kBackupAll = "Backup all";
const char* const kSelectiveBackup = "Selective backup";
const char* const kBackupData = "Backup all data";
const char* const kBackupForms = "Backup all forms and letters";
const char* const kRestoreAll = "Restore all";
const char* const kSelectiveRestore = "Selective restore";
const char* const kRestoreData = "Restore all data";
const char* const kRestoreForms = "Restore all forms and letters";
const char* const kBackupOptions = "Backup Options";
const char* const kRestoreOptions = "Restore Options";
const char* const kAllOf = "All data, forms and letters for all databases.";
const char* const kTarget = "Target Folder?";
const char* const kSource = "Source Folder?";
const char* const kDataAt = "Data located at : ";
const char* const kPartial =
    "Do not backup the large non-changing files?  (provides a smaller, quicker backup)";
const char* const kPartialHint =
    "If checked, only essential files that change are backed up.  Cities.db is not backed up.";
const char* const kOK = "OK";
const char* const kExit = "E&xit";
const char* const kHistory = "&History";
const char* const kHelp = "&Help";
const char* const kComplete = "Process complete.";
const char* const kWrittenTo = "\n\nThe backup is in %1.";
const char* const kNotDone = "Not completed: %1.";
const char* const kDataStep = "data files";
const char* const kFormsStep = "letters/forms";
const char* const kIniFile = "OBBACKUP.INI";
const char* const kIniSection = "Drive";
const char* const kIniKey = "Folder";

// Every narrow caption constant is read as UTF-8 through this one helper.
QString text(const char* s) { return QString::fromUtf8(s); }

// Copies the widget's font and changes only the italic flag, so family and size are kept; setMode
// uses it to mark the inactive side's boxes.
void setItalic(QWidget* w, bool italic) {
  QFont f = w->font();
  f.setItalic(italic);
  w->setFont(f);
}

}  // namespace

// The same path is read by the constructor and written by FormClose, so the chosen folder survives
// between runs.
QString Tfrmbackmain::iniPath() { return common::JoinPath(sys::programDir(), text(kIniFile)); }

// The order of p.steps fixes the order of the tick boxes: index 0 is data and index 1 is forms.
// The constructor's CBS and CBr pointers and btOKClick's steps[i] lookup both depend on box i
// matching step i.
BackupProgram ObbackupProgram() {
  BackupProgram p;
  p.title = kTitle;
  p.iniPath = Tfrmbackmain::iniPath();
  BackupStep data{kBackupData, kRestoreData, kDataStep, kDataStep, "the tables", backgen::BackupDataFiles,
                  backgen::RestoreDataFiles};
  BackupStep forms{kBackupForms, kRestoreForms, kFormsStep, kFormsStep, "the letters and forms",
                   [](dbe::Database& db, const QString& folder, bool, const backgen::StepUi& ui) {
                     return backgen::BackupFormsAndLetters(db, folder, ui);
                   },
                   backgen::RestoreFormsAndLetters};
  // After a successful forms restore, btOKClick calls keepContactTable, and the table stays held
  // until the dialog is destroyed.
  forms.keepsContactTable = true;
  p.steps = {data, forms};
  p.probeAtShow = true;
  p.exclusiveBackups = true;
  p.exclusiveMessage = backgen::kExclusiveNeeded;
  p.stampAfterRun = true;
  // A null nothingToDo means an OK with nothing ticked, or a run that wrote nothing, ends
  // silently.
  p.nothingToDo = nullptr;
  // These names are passed to DescribeLeftovers when removeLeftoversOf reports what a killed run
  // left behind.
  p.archives = {QString::fromLatin1(backgen::kDataArchive), QString::fromLatin1(backgen::kFormsArchive)};
  return p;
}

// Returns 1 when password registration fails, when the check answers false, or when either throws;
// a throw is shown first. An empty startupCheck skips the check.
int RunBackupProgram(const BackupProgram& program, const std::function<bool()>& startupCheck) {
  try {
    if (!common::RegisterCompanionPasswords() || (startupCheck && !startupCheck())) return 1;
  } catch (const std::exception& e) {
    ui::showException(e);
    return 1;
  }
  Tfrmbackmain frmbackmain(program);
  frmbackmain.show();
  // Smoke start: one processEvents pass lets showEvent and FormShow run. The program then returns
  // 0 or 3 from canRun without entering the event loop.
  if (qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1) {
    QApplication::processEvents();
    return frmbackmain.canRun() ? 0 : 3;
  }
  return QApplication::exec();
}

Tfrmbackmain::Tfrmbackmain(QWidget* parent) : Tfrmbackmain(ObbackupProgram(), parent) {}

Tfrmbackmain::Tfrmbackmain(BackupProgram program, QWidget* parent)
    : QDialog(parent), frmprogress(std::make_unique<Tfrmprogress>()), program_(std::move(program)) {
  setObjectName(QStringLiteral("frmbackmain"));
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(16);
  setFont(font);

  lblTitle = new QLabel(this);
  QFont big = lblTitle->font();
  big.setBold(true);
  big.setPixelSize(22);
  lblTitle->setFont(big);
  lblTitle->setAlignment(Qt::AlignCenter);

  auto* backupBox = new QGroupBox(text(kBackupOptions), this);
  RBBackupAll = new QRadioButton(text(kBackupAll), backupBox);
  BackallRadio = new QRadioButton(text(kSelectiveBackup), backupBox);
  GroupBox2 = new QGroupBox(backupBox);
  auto* restoreBox = new QGroupBox(text(kRestoreOptions), this);
  RBRestoreAll = new QRadioButton(text(kRestoreAll), restoreBox);
  Restoreallradio = new QRadioButton(text(kSelectiveRestore), restoreBox);
  GroupBox1 = new QGroupBox(restoreBox);
  // One box is made per step on each side, so both lists have as many entries as program_.steps,
  // and index i in either list refers to steps[i].
  for (const BackupStep& step : program_.steps) {
    backupBoxes_ << new QCheckBox(text(step.backupBox), GroupBox2);
    restoreBoxes_ << new QCheckBox(text(step.restoreBox), GroupBox1);
  }
  // QList::value returns nullptr past the end, so with two steps CBSLetters and CBRletters stay
  // null.
  CBSdata = backupBoxes_.value(0);
  CBSforms = backupBoxes_.value(1);
  CBSLetters = backupBoxes_.value(2);
  CBrdata = restoreBoxes_.value(0);
  CBrforms = restoreBoxes_.value(1);
  CBRletters = restoreBoxes_.value(2);
  // The four radio buttons choose one thing between them.
  auto* modes = new QButtonGroup(this);
  // Radio buttons are auto-exclusive only among siblings, and these have two different parents;
  // the exclusive button group makes checking one uncheck the other three.
  for (QRadioButton* r : {RBBackupAll, BackallRadio, RBRestoreAll, Restoreallradio}) modes->addButton(r);

  Label2 = new QLabel(this);
  edFolder = new QLineEdit(this);
  edFolder->setObjectName(QStringLiteral("edFolder"));
  btBrowse = new QToolButton(this);
  btBrowse->setText(QStringLiteral("..."));
  lblDataPath = new QLabel(this);
  cbPartial = new QCheckBox(text(kPartial), this);
  cbPartial->setToolTip(text(kPartialHint));
  btOK = new QPushButton(text(kOK), this);
  // Enter presses OK; the other buttons are not auto-default, so giving them focus does not take
  // Enter away from OK.
  btOK->setDefault(true);
  btClose = new QPushButton(text(kExit), this);
  btHistory = new QPushButton(text(kHistory), this);
  btHelp = new QPushButton(text(kHelp), this);
  for (QPushButton* b : {btClose, btHistory, btHelp}) b->setAutoDefault(false);

  // Both halves are laid out by the same code, each from its group box, its two radio buttons, its
  // inner box and its list of tick boxes.
  for (auto [box, all, selective, inner, boxes] :
       {std::tuple{backupBox, RBBackupAll, BackallRadio, GroupBox2, &backupBoxes_},
        std::tuple{restoreBox, RBRestoreAll, Restoreallradio, GroupBox1, &restoreBoxes_}}) {
    auto* innerLayout = new QVBoxLayout(inner);
    for (QCheckBox* c : *boxes) innerLayout->addWidget(c);
    auto* v = new QVBoxLayout(box);
    v->addWidget(new QLabel(text(kAllOf), box));
    v->addWidget(all);
    v->addWidget(selective);
    v->addWidget(inner);
  }
  auto* halves = new QHBoxLayout;
  halves->addWidget(backupBox);
  halves->addWidget(restoreBox);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(Label2);
  folderRow->addWidget(edFolder, 1);
  folderRow->addWidget(btBrowse);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btOK, btClose, btHistory, btHelp}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* main = new QVBoxLayout(this);
  main->addWidget(lblTitle);
  main->addLayout(halves);
  main->addLayout(folderRow);
  main->addWidget(lblDataPath);
  main->addWidget(cbPartial);
  main->addLayout(buttons);
  // The dialog is sized to the layout's hint and cannot be resized; hiding cbPartial in restore
  // mode shrinks it.
  main->setSizeConstraint(QLayout::SetFixedSize);

  connect(RBBackupAll, &QRadioButton::clicked, this, &Tfrmbackmain::RBBackupAllClick);
  connect(BackallRadio, &QRadioButton::clicked, this, &Tfrmbackmain::BackallRadioClick);
  connect(RBRestoreAll, &QRadioButton::clicked, this, &Tfrmbackmain::RBRestoreAllClick);
  connect(Restoreallradio, &QRadioButton::clicked, this, &Tfrmbackmain::RestoreallradioClick);
  // Every box on a side shares one handler: a click only moves the radio to the selective option
  // and leaves the ticks as the user set them.
  for (QCheckBox* c : backupBoxes_) connect(c, &QCheckBox::clicked, this, &Tfrmbackmain::CBSdataClick);
  for (QCheckBox* c : restoreBoxes_) connect(c, &QCheckBox::clicked, this, &Tfrmbackmain::CBrdataClick);
  connect(btBrowse, &QToolButton::clicked, this, &Tfrmbackmain::btBrowseClick);
  connect(btOK, &QPushButton::clicked, this, &Tfrmbackmain::btOKClick);
  // close() goes through closeEvent, so Exit also saves the folder.
  connect(btClose, &QPushButton::clicked, this, &QDialog::close);
  // History and Help are hidden when the window is shown and do nothing.

  // FormCreate.
  lblTitle->setText(text(program_.title));
  setWindowTitle(text(program_.title));
  // An empty DataPath makes FormShow disable OK, so no run can start without the data folder.
  DataPath = common::AliasPathOrError(QString::fromLatin1(globals::kAlias));
  lblDataPath->setText(text(kDataAt) + DataPath);
  try {
    sys::WinIniFile ini(program_.iniPath);
    edFolder->setText(ini.readString(text(kIniSection), text(kIniKey)));
  } catch (const std::exception&) {
    // No settings file: no folder chosen yet.
  }
  // Partial starts ticked, so the default backup runs with whole == false.
  cbPartial->setChecked(true);
  // Every box starts ticked, the restore side's too (disabled until Restore is chosen).
  for (QCheckBox* c : restoreBoxes_) c->setChecked(true);
  // Starts in backup mode with every backup box ticked and RBBackupAll checked.
  setMode(Mode::Backup, true);
}

// Releases the contact table only when keepContactTable took it; the flag stays false if that
// acquire threw.
Tfrmbackmain::~Tfrmbackmain() {
  if (contactHeld_)
    dbe::LockManager::forFolder(DataPath.toStdString()).releaseTable("CONTACT.DB", true);
}

// Only the chosen side's inner group is enabled and upright. Every box on that side is set to
// tickAll, and the other side's ticks are left as they were. Example: BackallRadioClick gives
// setMode(Backup, false), which clears all backup boxes and checks BackallRadio.
void Tfrmbackmain::setMode(Mode mode, bool tickAll) {
  const bool backup = mode == Mode::Backup;
  GroupBox2->setEnabled(backup);
  GroupBox1->setEnabled(!backup);
  for (QCheckBox* c : backupBoxes_) setItalic(c, !backup);
  for (QCheckBox* c : restoreBoxes_) setItalic(c, backup);
  for (QCheckBox* c : backup ? backupBoxes_ : restoreBoxes_) c->setChecked(tickAll);
  (backup ? (tickAll ? RBBackupAll : BackallRadio) : (tickAll ? RBRestoreAll : Restoreallradio))->setChecked(true);
  Label2->setText(text(backup ? kTarget : kSource));
  RunMode = mode;
  // The partial option only affects backups, so it is hidden in restore mode.
  cbPartial->setVisible(backup);
}

void Tfrmbackmain::RBBackupAllClick() { setMode(Mode::Backup, true); }
void Tfrmbackmain::BackallRadioClick() { setMode(Mode::Backup, false); }
void Tfrmbackmain::RBRestoreAllClick() { setMode(Mode::Restore, true); }
void Tfrmbackmain::RestoreallradioClick() { setMode(Mode::Restore, false); }
void Tfrmbackmain::CBSdataClick() { BackallRadio->setChecked(true); }
void Tfrmbackmain::CBrdataClick() { Restoreallradio->setChecked(true); }

void Tfrmbackmain::btBrowseClick() {
  // Browsing starts at the typed folder as sys::typedFolder reads it; a cancelled dialog returns
  // empty, and the edit keeps its text.
  const QString folder = ui::getExistingDirectory(this, Label2->text(), sys::typedFolder(edFolder->text()));
  if (!folder.isEmpty()) edFolder->setText(folder);
}

void Tfrmbackmain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show; shown_ limits FormShow to the first one.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void Tfrmbackmain::FormShow() {
  btHistory->hide();
  btHelp->hide();
  // A failed probe says so and leaves OK on: once the other program has
  // ended, OK runs, and while it still runs OK says so again.
  if (DataPath.isEmpty()) btOK->setEnabled(false);
  else if (program_.probeAtShow) accessFree_ = CheckExclusiveAccess();
  // A backup killed while it wrote there left its unfinished archive and
  // table copies in the remembered folder.
  removeLeftoversOf(sys::typedFolder(edFolder->text()));
  // The remembered folder is selected, so that typing replaces it.
  edFolder->setFocus();
  edFolder->selectAll();
}

void Tfrmbackmain::closeEvent(QCloseEvent* event) {
  // FormClose runs before the base handler, so the folder is written whenever the dialog closes.
  FormClose();
  QDialog::closeEvent(event);
}

void Tfrmbackmain::FormClose() {
  try {
    sys::WinIniFile ini(program_.iniPath);
    // The text is trimmed before saving, the same way btOKClick trims it.
    ini.writeString(text(kIniSection), text(kIniKey), edFolder->text().trimmed());
  } catch (const std::exception&) {
    // A program folder that cannot be written keeps the last folder.
  }
}

bool Tfrmbackmain::canRun() const { return btOK->isEnabled() && accessFree_; }

// Acquires the contact table exclusively and releases it at once, so it only tests for access and
// holds nothing afterwards. TableBusy shows the program's own message, and any other exception is
// shown as it is; both return false.
bool Tfrmbackmain::CheckExclusiveAccess() {
  try {
    auto& locks = dbe::LockManager::forFolder(DataPath.toStdString());
    locks.acquireTable("CONTACT.DB", true);
    locks.releaseTable("CONTACT.DB", true);
    return true;
  } catch (const dbe::TableBusy&) {
    utility::ShowErrorBox(text(program_.exclusiveMessage), this);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  return false;
}

void Tfrmbackmain::removeLeftoversOf(const QString& folder) {
  // An empty or non-existent folder has nothing to clean.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  // A smoke start shows nothing that waits for an answer.
  const bool quiet = qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1;
  const QStringList removed = installset::RemoveStaleLeftovers(folder);
  for (const QString& line : installset::DescribeLeftovers(folder, removed, program_.archives)) {
    // Each line also goes to stderr, because a smoke start shows no message box.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    if (!quiet) ui::messageBox(line, QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, this);
  }
}

void Tfrmbackmain::keepContactTable() {
  // Repeated calls are ignored; contactHeld_ is set only after the acquire succeeds, so a throw
  // leaves nothing for the destructor to release.
  if (contactHeld_) return;
  dbe::LockManager::forFolder(DataPath.toStdString()).acquireTable("CONTACT.DB", true);
  contactHeld_ = true;
}

// Works in order: checks that a box is ticked, settles the folder, makes it for a backup, takes
// the table holds, removes leftovers, opens a restore record, runs the steps and reports. Each
// early return comes before any step runs.
void Tfrmbackmain::btOKClick() {
  const bool backup = RunMode == Mode::Backup;
  const QList<QCheckBox*>& boxes = backup ? backupBoxes_ : restoreBoxes_;
  bool anyTicked = false;
  for (QCheckBox* c : boxes) anyTicked = anyTicked || c->isChecked();
  if (!anyTicked) {
    if (program_.nothingToDo)
      ui::messageBox(text(program_.nothingToDo), QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, this);
    return;
  }

  QString folder = edFolder->text().trimmed();
  if (folder.isEmpty()) {
    // With no folder typed, the user picks one starting from the program folder; a cancel ends the
    // click.
    folder = ui::getExistingDirectory(this, Label2->text(), sys::programDir());
    if (folder.isEmpty()) return;
  }
  // "~/obk" is the user's home; a relative folder would be taken wherever
  // the program happens to run, so it is refused.
  QString notFull;
  // typedFolder returns empty and fills notFull when the typed folder is not acceptable; focus
  // then goes back to the edit.
  folder = sys::typedFolder(folder, &notFull);
  if (folder.isEmpty()) {
    utility::ShowErrorBox(notFull, this);
    ui::takeFocusBack(edFolder, false);
    return;
  }
  // The settled folder is written back, so FormClose saves that form.
  edFolder->setText(folder);
  // A backup makes the target path and checks that it can be written. Either failure is reported
  // as a zip write error on that folder, and a restore skips this check.
  if (backup && (!sys::OpenFolder::makePath(QFile::encodeName(folder).toStdString()).ok() ||
                 !QFileInfo(folder).isWritable())) {
    backgen::ShowZipFailure({archive::Status::WriteError, folder}, folder);
    return;
  }

  backgen::TableHolds holds(DataPath);
  // Restores always take the holds; backups take them only when exclusiveBackups is set, which
  // ObbackupProgram does.
  if (!backup || program_.exclusiveBackups) {
    try {
      if (!holds.acquire()) {
        utility::ShowErrorBox(text(program_.exclusiveMessage), this);
        return;
      }
    } catch (const std::exception& e) {
      ui::showException(e);
      return;
    }
  }
  dbe::Database& db = dbe::Session::instance().databaseAt(DataPath.toStdString());
  // What runs of this program that were killed left behind goes now.
  removeLeftoversOf(DataPath);
  removeLeftoversOf(folder);

  backgen::StepUi stepUi;
  // The library's reports reach the single progress window; the major and minor callbacks return
  // false once Abort has been asked for.
  stepUi.show = [this](const QString& caption) { frmprogress->start(caption); };
  stepUi.hide = [this] { frmprogress->hide(); };
  stepUi.progress.major = [this](int percent) { return frmprogress->majorReport(percent); };
  stepUi.progress.minor = [this](const QString& file, int percent) { return frmprogress->minorReport(file, percent); };
  if (!backup) {
    // The folders this installation used before a data step restores other
    // rows: files go elsewhere only when the user says so.
    try {
      // If the logical databases cannot be read, the step gets an empty folder list.
      stepUi.ownFolders = backgen::OwnFolders(backgen::ReadLogicalDatabases(db));
    } catch (const std::exception&) {
      stepUi.ownFolders = QStringList();
    }
  }

  // A restore's record says, from before anything changes, what the run
  // has put in place: a kill at any moment is finished or said truly by
  // the next start.
  installset::RestoreRun run;
  if (!backup) {
    QList<installset::RestoreRun::Step> steps;
    // Only ticked steps are recorded, in box order, with their restoreWhat and restoreBox
    // captions.
    for (int i = 0; i < boxes.size(); ++i) {
      if (!boxes[i]->isChecked()) continue;
      const BackupStep& step = program_.steps[static_cast<size_t>(i)];
      steps.append({text(step.restoreWhat), text(step.restoreBox)});
    }
    QString error;
    // When the record cannot be started, no step runs and the error is shown.
    if (!run.begin(DataPath, folder, steps, &error)) {
      utility::ShowErrorBox(error, this);
      return;
    }
    stepUi.run = &run;
  }

  // Clears an abort left over from the previous run, or the first report would stop the new one.
  ui::setAbortRequested(false);
  // The dialog is disabled while the steps pump events through the progress reports, so OK cannot
  // start a second run inside the first.
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList notDone;
  bool aborted = false;
  bool written = false;
  bool stamped = false;
  const bool whole = !cbPartial->isChecked();
  for (int i = 0; i < boxes.size() && !aborted; ++i) {
    if (!boxes[i]->isChecked()) continue;
    // runStep counts only ticked steps. Example: with only forms ticked, it is 1 for that step.
    ++stepUi.runStep;
    const BackupStep& step = program_.steps[static_cast<size_t>(i)];
    StepName = text(backup ? step.backupName : step.restoreName);
    const backgen::StepResult r = backup ? step.backup(db, folder, whole, stepUi) : step.restore(db, folder, stepUi);
    // An abort stops the remaining steps, whether the step reported it or only the shared flag was
    // set.
    if (r == backgen::StepResult::Aborted || ui::abortRequested()) {
      aborted = true;
    } else if (r == backgen::StepResult::Failed) {
      QString name = StepName;
      // A trailing period is dropped before joining. Example: a failed forms backup gives "Not
      // completed: letters/forms."
      if (name.endsWith(QLatin1Char('.'))) name.chop(1);
      notDone << name;
    } else if (r == backgen::StepResult::Done) {
      written = true;
      // The results are OR-ed, so one successful stamp keeps stamped true; neither of obbackup's
      // steps sets stampsWhenDone.
      if (backup && step.stampsWhenDone) stamped = backgen::StampBackup(db, common::Now()) || stamped;
      if (!backup && step.keepsContactTable) keepContactTable();
    }
  }
  StepName.clear();
  // finish runs on every path after the loop, including an abort; for a backup the record was
  // never begun.
  run.finish();
  QApplication::restoreOverrideCursor();
  setEnabled(true);
  raise();
  activateWindow();
  // An aborted run shows no summary, because Abort has already warned the user.
  if (aborted) return;

  if (!notDone.isEmpty()) {
    utility::ShowErrorBox(text(kNotDone).arg(notDone.join(QStringLiteral(", "))), this);
  } else if (!written && program_.nothingToDo) {
    ui::messageBox(text(program_.nothingToDo), QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, this);
  } else {
    // A backup says where it went.
    const QString done = text(kComplete) + (backup && written ? text(kWrittenTo).arg(folder) : QString());
    ui::messageBox(done, QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, this);
    // Stamps once, after the message, only when no ticked step failed, something was written,
    // stampAfterRun is set and no step stamped itself.
    if (backup && written && program_.stampAfterRun && !stamped) backgen::StampBackup(db, common::Now());
  }
}
