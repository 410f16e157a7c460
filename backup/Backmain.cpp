#include "backup/Backmain.h"

#include "backup/Backgen.h"
#include "backup/Progress.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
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
const char* const kNotDone = "Not completed: %1.";
const char* const kDataStep = "data files";
const char* const kFormsStep = "letters/forms";
const char* const kIniFile = "OBBACKUP.INI";
const char* const kIniSection = "Drive";
const char* const kIniKey = "Folder";

QString text(const char* s) { return QString::fromUtf8(s); }

void setItalic(QWidget* w, bool italic) {
  QFont f = w->font();
  f.setItalic(italic);
  w->setFont(f);
}

}  // namespace

QString Tfrmbackmain::iniPath() { return common::JoinPath(sys::programDir(), text(kIniFile)); }

Tfrmbackmain::Tfrmbackmain(QWidget* parent) : QDialog(parent), frmprogress(std::make_unique<Tfrmprogress>()) {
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
  CBSdata = new QCheckBox(text(kBackupData), GroupBox2);
  CBSforms = new QCheckBox(text(kBackupForms), GroupBox2);
  auto* restoreBox = new QGroupBox(text(kRestoreOptions), this);
  RBRestoreAll = new QRadioButton(text(kRestoreAll), restoreBox);
  Restoreallradio = new QRadioButton(text(kSelectiveRestore), restoreBox);
  GroupBox1 = new QGroupBox(restoreBox);
  CBrdata = new QCheckBox(text(kRestoreData), GroupBox1);
  CBrforms = new QCheckBox(text(kRestoreForms), GroupBox1);
  // The four radio buttons choose one thing between them.
  auto* modes = new QButtonGroup(this);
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
  btOK->setDefault(true);
  btClose = new QPushButton(text(kExit), this);
  btHistory = new QPushButton(text(kHistory), this);
  btHelp = new QPushButton(text(kHelp), this);
  for (QPushButton* b : {btClose, btHistory, btHelp}) b->setAutoDefault(false);

  for (auto [box, all, selective, inner, a, b] :
       {std::tuple{backupBox, RBBackupAll, BackallRadio, GroupBox2, CBSdata, CBSforms},
        std::tuple{restoreBox, RBRestoreAll, Restoreallradio, GroupBox1, CBrdata, CBrforms}}) {
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->addWidget(a);
    innerLayout->addWidget(b);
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
  main->setSizeConstraint(QLayout::SetFixedSize);

  connect(RBBackupAll, &QRadioButton::clicked, this, &Tfrmbackmain::RBBackupAllClick);
  connect(BackallRadio, &QRadioButton::clicked, this, &Tfrmbackmain::BackallRadioClick);
  connect(RBRestoreAll, &QRadioButton::clicked, this, &Tfrmbackmain::RBRestoreAllClick);
  connect(Restoreallradio, &QRadioButton::clicked, this, &Tfrmbackmain::RestoreallradioClick);
  connect(CBSdata, &QCheckBox::clicked, this, &Tfrmbackmain::CBSdataClick);
  connect(CBSforms, &QCheckBox::clicked, this, &Tfrmbackmain::CBSdataClick);
  connect(CBrdata, &QCheckBox::clicked, this, &Tfrmbackmain::CBrdataClick);
  connect(CBrforms, &QCheckBox::clicked, this, &Tfrmbackmain::CBrdataClick);
  connect(btBrowse, &QToolButton::clicked, this, &Tfrmbackmain::btBrowseClick);
  connect(btOK, &QPushButton::clicked, this, &Tfrmbackmain::btOKClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::close);
  connect(btHelp, &QPushButton::clicked, this, [this] { utility::ShowNotAvailableYet(this); });

  // FormCreate.
  lblTitle->setText(text(kTitle));
  setWindowTitle(text(kTitle));
  DataPath = common::AliasPathOrError(QString::fromLatin1(globals::kAlias));
  lblDataPath->setText(text(kDataAt) + DataPath);
  try {
    sys::WinIniFile ini(iniPath());
    edFolder->setText(ini.readString(text(kIniSection), text(kIniKey)));
  } catch (const std::exception&) {
    // No settings file: no folder chosen yet.
  }
  cbPartial->setChecked(true);
  setMode(Mode::Backup, true);
}

Tfrmbackmain::~Tfrmbackmain() {
  if (contactHeld_)
    dbe::LockManager::forFolder(DataPath.toStdString()).releaseTable("CONTACT.DB", true);
}

void Tfrmbackmain::setMode(Mode mode, bool tickAll) {
  const bool backup = mode == Mode::Backup;
  GroupBox2->setEnabled(backup);
  GroupBox1->setEnabled(!backup);
  for (QCheckBox* c : {CBSdata, CBSforms}) setItalic(c, !backup);
  for (QCheckBox* c : {CBrdata, CBrforms}) setItalic(c, backup);
  const QList<QCheckBox*> active = backup ? QList<QCheckBox*>{CBSdata, CBSforms} : QList<QCheckBox*>{CBrdata, CBrforms};
  for (QCheckBox* c : active) c->setChecked(tickAll);
  (backup ? (tickAll ? RBBackupAll : BackallRadio) : (tickAll ? RBRestoreAll : Restoreallradio))->setChecked(true);
  Label2->setText(text(backup ? kTarget : kSource));
  RunMode = mode;
  cbPartial->setVisible(backup);
}

void Tfrmbackmain::RBBackupAllClick() { setMode(Mode::Backup, true); }
void Tfrmbackmain::BackallRadioClick() { setMode(Mode::Backup, false); }
void Tfrmbackmain::RBRestoreAllClick() { setMode(Mode::Restore, true); }
void Tfrmbackmain::RestoreallradioClick() { setMode(Mode::Restore, false); }
void Tfrmbackmain::CBSdataClick() { BackallRadio->setChecked(true); }
void Tfrmbackmain::CBrdataClick() { Restoreallradio->setChecked(true); }

void Tfrmbackmain::btBrowseClick() {
  const QString folder = ui::getExistingDirectory(this, Label2->text(), edFolder->text());
  if (!folder.isEmpty()) edFolder->setText(folder);
}

void Tfrmbackmain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void Tfrmbackmain::FormShow() {
  btHistory->hide();
  btHelp->hide();
  if (DataPath.isEmpty() || !CheckExclusiveAccess()) btOK->setEnabled(false);
}

void Tfrmbackmain::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void Tfrmbackmain::FormClose() {
  try {
    sys::WinIniFile ini(iniPath());
    ini.writeString(text(kIniSection), text(kIniKey), edFolder->text().trimmed());
  } catch (const std::exception&) {
    // A program folder that cannot be written keeps the last folder.
  }
}

bool Tfrmbackmain::CheckExclusiveAccess() {
  try {
    auto& locks = dbe::LockManager::forFolder(DataPath.toStdString());
    locks.acquireTable("CONTACT.DB", true);
    locks.releaseTable("CONTACT.DB", true);
    return true;
  } catch (const dbe::TableBusy&) {
    utility::ShowErrorBox(text(backgen::kExclusiveNeeded), this);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  return false;
}

void Tfrmbackmain::keepContactTable() {
  if (contactHeld_) return;
  dbe::LockManager::forFolder(DataPath.toStdString()).acquireTable("CONTACT.DB", true);
  contactHeld_ = true;
}

void Tfrmbackmain::btOKClick() {
  const bool backup = RunMode == Mode::Backup;
  const bool doData = backup ? CBSdata->isChecked() : CBrdata->isChecked();
  const bool doForms = backup ? CBSforms->isChecked() : CBrforms->isChecked();
  if (!doData && !doForms) return;

  QString folder = edFolder->text().trimmed();
  if (folder.isEmpty()) {
    folder = ui::getExistingDirectory(this, Label2->text(), sys::programDir());
    if (folder.isEmpty()) return;
    edFolder->setText(folder);
  }
  if (backup && (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())) {
    backgen::ShowZipFailure({archive::Status::WriteError, folder}, folder);
    return;
  }

  backgen::TableHolds holds(DataPath);
  try {
    if (!holds.acquire()) {
      utility::ShowErrorBox(text(backgen::kExclusiveNeeded), this);
      return;
    }
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  dbe::Database& db = dbe::Session::instance().databaseAt(DataPath.toStdString());

  backgen::StepUi stepUi;
  stepUi.show = [this](const QString& caption) { frmprogress->start(caption); };
  stepUi.hide = [this] { frmprogress->hide(); };
  stepUi.progress.major = [this](int percent) { return frmprogress->majorReport(percent); };
  stepUi.progress.minor = [this](const QString& file, int percent) { return frmprogress->minorReport(file, percent); };

  ui::setAbortRequested(false);
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList notDone;
  bool aborted = false;
  const auto runStep = [&](bool ticked, const char* name, const std::function<backgen::StepResult()>& step) {
    if (!ticked || aborted) return;
    StepName = text(name);
    const backgen::StepResult r = step();
    if (r == backgen::StepResult::Aborted || ui::abortRequested()) aborted = true;
    else if (r == backgen::StepResult::Failed) notDone << StepName;
  };
  const QString target = folder;
  if (backup) {
    const bool whole = !cbPartial->isChecked();
    runStep(doData, kDataStep, [&] { return backgen::BackupDataFiles(db, target, whole, stepUi); });
    runStep(doForms, kFormsStep, [&] { return backgen::BackupFormsAndLetters(db, target, stepUi); });
  } else {
    runStep(doData, kDataStep, [&] { return backgen::RestoreDataFiles(db, target, stepUi); });
    runStep(doForms, kFormsStep, [&] {
      const backgen::StepResult r = backgen::RestoreFormsAndLetters(db, target, stepUi);
      if (r == backgen::StepResult::Done) keepContactTable();
      return r;
    });
  }
  StepName.clear();
  QApplication::restoreOverrideCursor();
  setEnabled(true);
  raise();
  activateWindow();
  if (aborted) return;

  if (notDone.isEmpty()) {
    ui::messageBox(text(kComplete), QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, this);
    if (backup) backgen::StampBackup(db, common::Now());
  } else {
    utility::ShowErrorBox(text(kNotDone).arg(notDone.join(QStringLiteral(", "))), this);
  }
}
