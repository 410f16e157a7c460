/*
 * Runs the import program: the start checks, the finishing of interrupted imports, then a modal
 * three-step wizard. FormCreate must succeed before exec, because it opens the database and
 * settings tables that the later steps use. Each step enables the next one: a readable source
 * enables the target-database button, and an accepted non-empty target enables Start. Start checks
 * the labels with StartRefusal, then reopens the contact table, may load a saved specification,
 * checks it against the detected source kind and hands over to field assignment and the accepting
 * of records. The mapping, TargetDB and SpecFilePath are shared globals of the import code.
 */
#include "import/Importm.h"


#include "core/Common.h"
#include "core/Companions.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "import/Advanced.h"
#include "import/Asciif.h"
#include "import/Doimp.h"
#include "import/Doimpwin.h"
#include "import/Filetype.h"
#include "import/Getdb.h"
#include "import/Forms.h"
#include "import/Impgen.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace obimport {

namespace {

const char* const kTitle = "Ombrex Solo Import";
const char* const kNoneSelected = "None Selected";
const char* const kOldEngine =
    "The BDE (Borland Database Engine) is older than version 5.0.  You need to update to the latest version.";

QString noneSelected() { return QLatin1String(kNoneSelected); }

QLabel* boldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

QFrame* stepPanel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  return panel;
}

// A step's panel: its name and what it asks on the first line; a caption, a
// value and the step's button on the second.
void layOutStep(QFrame* panel, const QString& step, QWidget* description, QWidget* caption, QLabel* value,
                QPushButton* button) {
  // Column 1 stretches, so the value label takes the spare width while the step name and button
  // keep their size; a null value leaves that cell empty, as step three does.
  auto* grid = new QGridLayout(panel);
  grid->addWidget(boldLabel(step, panel), 0, 0);
  grid->addWidget(description, 0, 1, 1, 2);
  grid->addWidget(caption, 1, 0);
  if (value) grid->addWidget(value, 1, 1);
  grid->addWidget(button, 1, 2);
  grid->setColumnStretch(1, 1);
}

}  // namespace

bool RunImportStartChecks(const ImportStartPieces& pieces) {
  // A test can supply engineVersion; otherwise the live session's version is used. When it fails
  // IsBdeVersion5, kOldEngine is shown and the start stops before the passwords are registered.
  const int version =
      pieces.engineVersion ? pieces.engineVersion() : dbe::Session::instance().version().engineVersion;
  if (!common::IsBdeVersion5(version)) {
    utility::ShowErrorBox(QLatin1String(kOldEngine));
    return false;
  }
  // The passwords come from the engine configuration; one that cannot be
  // read ends the start with the engine's own message.
  return common::RegisterCompanionPasswords();
}

void FinishInterruptedImports() {
  QString dataDir;
  try {
    // Resolving the alias's physical path may throw; then no interrupted import is finished at
    // this point.
    dataDir = QString::fromStdString(dbe::Session::instance().database(globals::kAlias).physicalPath());
  } catch (const std::exception&) {
    return;   // the wizard says what is wrong with the alias
  }
  interrupted::FinishInterrupted(dataDir, {{QString::fromLatin1(kImportRecordKind), FinishInterruptedImport}});
}

int ImportProgramStart(const ImportStartPieces& pieces) {
  if (!RunImportStartChecks(pieces)) return kStartFailed;
  FinishInterruptedImports();
  TfrmImport wizard;
  // FormCreate has already shown its message when a table would not open, so only the exit status
  // is left to return.
  if (!wizard.FormCreate()) return kStartFailed;
  // The zero-delay timer fires only once exec has started the dialog's event loop, so the wizard
  // is shown and then closed through btExitClick, which releases the files and tables.
  if (pieces.quitAfterFirstShow) QTimer::singleShot(0, &wizard, &TfrmImport::btExitClick);
  wizard.exec();
  return 0;
}

QString CheckTableOpen(std::unique_ptr<dbe::Cursor>& table, const char* tableName, const QString& componentName,
                       bool quiet) {
  // An already open cursor is kept as it is, with its position, so repeated checks cost nothing.
  if (table && table->isOpen()) return QString();
  try {
    table = dbe::Session::instance().database(globals::kAlias).table(tableName);
    table->open();
    return QString();
  } catch (const std::exception& e) {
    // On failure the pointer is left null, so the next call tries to open the table again and the
    // accessors report it as closed.
    table.reset();
    // Says so when the alias itself is missing.
    common::AliasPathOrError(QLatin1String(globals::kAlias));
    const QString message = QStringLiteral("Unable to open the '%1' %2 database.")
                                .arg(QLatin1String(tableName), componentName) +
                            QStringLiteral("\n\n") + QString::fromStdString(e.what());
    if (!quiet) ui::messageBox(message);
    return message;
  }
}

QString StartRefusal(const QString& source, const QString& database) {
  // The checks run in order: file existence, then a missing source, then the database. A source
  // "C:\a.txt" that does not exist gives "File not found" even with no database. A source "" skips
  // the file test because it is empty and asks for a source. An existing file with database "None
  // Selected" asks for a database.
  const bool noSource = source.size() < 2 || source == noneSelected();
  if (!source.isEmpty() && source != noneSelected() && !QFileInfo::exists(source)) {
    return QStringLiteral("File not found. Change the source file.");
  }
  if (noSource) {
    return QStringLiteral("You must select a source file (the file containing ") +
           QStringLiteral("your list of names)");
  }
  if (database.isEmpty() || database == noneSelected()) {
    return QStringLiteral("You must select a %1 database").arg(QLatin1String(companions::kProductName));
  }
  return QString();
}

TfrmImport::TfrmImport(QWidget* parent) : QDialog(parent) {
  // Help lookups read the helpContext property; 10 is the dialog's own topic, while the panels and
  // buttons carry their own topics.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 10);
  LblTitle = new QLabel(this);
  QFont titleFont = LblTitle->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  LblTitle->setFont(titleFont);
  LblTitle->setAlignment(Qt::AlignCenter);
  QPalette navy = LblTitle->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  LblTitle->setPalette(navy);

  Panel7 = new QFrame(this);
  auto* steps = new QVBoxLayout(Panel7);
  steps->setContentsMargins(0, 0, 0, 0);

  Panel2 = stepPanel(Panel7);
  Panel2->setProperty("helpContext", 2320);
  lblSource = new QLabel(Panel2);
  lblSource->setWordWrap(true);
  lblSource->setMinimumWidth(280);
  btSource = new QPushButton(QStringLiteral("Source &File"), Panel2);
  layOutStep(Panel2, QStringLiteral("Step One:"), new QLabel(QStringLiteral("Select a source file. "), Panel2),
             new QLabel(QStringLiteral("Source File:"), Panel2), lblSource, btSource);
  steps->addWidget(Panel2);

  Panel4 = stepPanel(Panel7);
  Label7 = new QLabel(Panel4);
  lblDatabase = new QLabel(Panel4);
  BtOmbrxDatabase = new QPushButton(QStringLiteral("&Target Database"), Panel4);
  // Steps two and three stay disabled until the step before them succeeds; BtnClearClick disables
  // both again.
  BtOmbrxDatabase->setEnabled(false);
  layOutStep(Panel4, QStringLiteral("Step Two:"), Label7, new QLabel(QStringLiteral("Target Database:"), Panel4),
             lblDatabase, BtOmbrxDatabase);
  steps->addWidget(Panel4);

  Panel1 = stepPanel(Panel7);
  btStart = new QPushButton(QStringLiteral("&Start Import Now"), Panel1);
  btStart->setDefault(true);
  btStart->setEnabled(false);
  lblSmerge = new QLabel(QStringLiteral("Smart Merge:"), Panel1);
  lblSmerge->clear();
  layOutStep(Panel1, QStringLiteral("Step Three:"),
             new QLabel(QStringLiteral("Assign fields and perform import."), Panel1), lblSmerge, nullptr, btStart);
  steps->addWidget(Panel1);

  BtnClear = new QPushButton(QStringLiteral("Start &Over"), this);
  btExit = new QPushButton(QStringLiteral("E&xit"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  // All buttons share help topic 2300 and lose auto-default; only btStart gets it back below, so
  // Enter starts the import instead of pressing whichever button has focus.
  for (QPushButton* b : {btSource, BtOmbrxDatabase, btStart, BtnClear, btExit, btHelp}) {
    b->setProperty("helpContext", 2300);
    b->setAutoDefault(false);
  }
  btStart->setAutoDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LblTitle);
  layout->addWidget(Panel7);
  layout->addLayout(ButtonRow({BtnClear, btExit, btHelp}));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btSource, &QPushButton::clicked, this, &TfrmImport::btSourceClick);
  connect(BtOmbrxDatabase, &QPushButton::clicked, this, &TfrmImport::btOmbrxDatabaseClick);
  connect(btStart, &QPushButton::clicked, this, &TfrmImport::btStartClick);
  connect(BtnClear, &QPushButton::clicked, this, &TfrmImport::BtnClearClick);
  connect(btExit, &QPushButton::clicked, this, &TfrmImport::btExitClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmImport::btHelpClick);
}

TfrmImport::~TfrmImport() = default;

// Must run after construction and before exec. The table checks show their own message; if either
// table fails to open, all cursors are dropped so no half-open state remains.
bool TfrmImport::FormCreate() {
  ui::HelpService::setHelpFile(utility::ProgramHelpFile());
  QApplication::setApplicationDisplayName(QLatin1String(kTitle));
  LblTitle->setText(QLatin1String(kTitle));
  SpecFilePath.clear();
  lblDatabase->setText(noneSelected());
  lblSource->setText(noneSelected());
  ResetMapping();
  if (!CheckTableOpen(tblDatabase, tables::kDatabase, QStringLiteral("tblDatabase"), false).isEmpty() ||
      !CheckTableOpen(tblsettings, tables::kSettings, QStringLiteral("tblsettings"), false).isEmpty()) {
    closeTables();
    return false;
  }
  SpecLoaded = false;
  SourceType = kOneFieldPerLine;
  return true;
}

void TfrmImport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimized window;
  // only the dialog's own show refreshes the title and the text of step two.
  if (!event->spontaneous()) FormShow();
}

void TfrmImport::FormShow() {
  setWindowTitle(QLatin1String(kTitle));
  LblTitle->setText(windowTitle());
  Label7->setText(QStringLiteral("Select a Ombrex Solo database to import into."));
}

void TfrmImport::btSourceClick() {
  // The label is reset first, so a cancelled or unreadable choice leaves the placeholder, which
  // StartRefusal then refuses.
  lblSource->setText(noneSelected());
  Tfrmfiletype fileType(this);
  if (fileType.exec() != QDialog::Accepted) return;
  SpecFilePath.clear();
  const SourceFileChoice choice = SourceFileChoiceOf(fileType.choice());
  SourceType = choice.sourceType;
  const QString path = ui::getOpenFileName(this, QStringLiteral("Open Source File"), QString(),
                                           QLatin1String(kSourceFileFilter), choice.filterIndex, true);
  if (path.isEmpty()) return;

  lblSource->setText(QStringLiteral("Checking source file, one moment..."));
  // Lets the "Checking" text paint before detection, which may take a while on a large file.
  ui::processMessages();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int type = kOneFieldPerLine;
  int count = 0;
  const bool readable = DetectSourceType(path, type, count);
  // Field counts are checked only for a readable comma-delimited source; every other case counts
  // as even, and the short-circuit keeps CheckFieldCounts from reading any other kind.
  const bool even = !readable || type != kCommaDelimited || CheckFieldCounts(path);
  QApplication::restoreOverrideCursor();
  if (!readable) {
    // The reader has said why.
    lblSource->setText(noneSelected());
    return;
  }
  if (!even) {
    utility::ShowInfoBox(QStringLiteral("Some of the data records contain differing number of fields. ") +
                             QStringLiteral("Import will use %1 fields and pad the shorter records with blanks.")
                                 .arg(SourceFieldCount),
                         this);
    utility::ShowInfoBox(QStringLiteral("Recommend importing into an new empty database first or checking the data."),
                         this);
  }
  lblSource->setText(path);
  BtOmbrxDatabase->setEnabled(true);
  BtOmbrxDatabase->setFocus();
}

void TfrmImport::btOmbrxDatabaseClick() {
  TfrmGetDatabase pick(this);
  const int result = pick.run();
  // TargetDB is read after the picker closes, whatever its result. An empty value disables Start.
  // A non-empty value enables Start only when the picker was accepted; a cancelled picker leaves
  // Start as it was.
  lblDatabase->setText(TargetDB);
  if (TargetDB.isEmpty()) {
    lblDatabase->setText(noneSelected());
    btStart->setEnabled(false);
  } else if (result == QDialog::Accepted) {
    btStart->setEnabled(true);
    btStart->setFocus();
  }
}

void TfrmImport::btStartClick() {
  const QString refusal = StartRefusal(lblSource->text(), lblDatabase->text());
  if (!refusal.isEmpty()) {
    SpecFilePath.clear();
    utility::ShowErrorBox(refusal, this);
    return;
  }
  startImport();
  // After every start, whether it imported, was cancelled or stopped on a failed check, the next
  // start asks for a specification again.
  SpecLoaded = false;
  SpecFilePath.clear();
}

void TfrmImport::startImport() {
  const QString source = lblSource->text();
  if (!CheckTableOpen(tblDatabase, tables::kDatabase, QStringLiteral("tblDatabase"), false).isEmpty()) return;
  // Positions the database table on the record keyed by TargetDB, and the settings table on its
  // first record, before both cursors are handed to the assignment dialog.
  tblDatabase->findKey({TargetDB.toStdString()});
  if (tblsettings && tblsettings->isOpen()) tblsettings->first();
  // The contact table is reopened on every start, so UseContactFields gets the table's current
  // schema and the field positions in the mapping match it.
  Tblcontact.reset();
  if (!CheckTableOpen(Tblcontact, tables::kContact, QStringLiteral("Tblcontact"), false).isEmpty()) return;
  UseContactFields(Tblcontact->schema().fields);

  // The advanced dialog may set SpecFilePath; when the path stays empty, the fields are assigned
  // by hand below.
  if (SpecFilePath.isEmpty()) {
    TfrmAdvanced advanced(this);
    advanced.exec();
    if (!SpecFilePath.isEmpty()) {
      // A loaded specification starts from an empty mapping, so no mark of
      // an earlier import stays behind.
      ResetMapping();
      if (!LoadImpSpec(SpecFilePath)) return;
    }
  }

  // Kept before the shared values are overwritten, so a loaded specification can be compared with
  // what DetectSourceType finds in the file now.
  const int specType = SourceType;
  const int specCount = SourceFieldCount;
  int kind = kOneFieldPerLine;
  int count = 0;
  if (!DetectSourceType(source, kind, count)) return;
  const bool fieldsCounted = kind != kOneFieldPerLine;
  if (SpecLoaded) {
    if (specType != kind) {
      utility::ShowErrorBox(QStringLiteral("This .IMP file was not designed for this type of data.") +
                                QStringLiteral(" Recommend not picking an .IMP file and redefining the fields."),
                            this);
      return;
    }
    if (fieldsCounted && specCount != count) {
      utility::ShowErrorBox(QStringLiteral("This .IMP file was not designed for this data.") +
                                QStringLiteral(" Recommend not picking an .IMP file and redefining the fields."),
                            this);
      return;
    }
  }
  SourceType = kind;
  // A one-field-per-line record has as many lines as the import specification (or
  // the assignment) says; other sources have at least the fields detected.
  SourceFieldCount = fieldsCounted ? std::max(specCount, count) : (SpecLoaded ? specCount : count);

  if (SpecLoaded) {
    finishedascii();
  } else {
    TFrmascii assign(tblDatabase.get(), tblsettings.get(), this);
    if (assign.exec() == QDialog::Accepted) {
      TFrmSaveImp save(this);
      save.exec();
      finishedascii();
    } else {
      // A cancelled assignment clears the partial mapping so it cannot carry over into the next
      // start.
      ResetMapping();
    }
  }
  // The import's end closes the contact table; the next start opens it again.
  Tblcontact.reset();
}

void TfrmImport::finishedascii() {
  if (!Tblcontact) return;
  TfrmDoimp accept(*Tblcontact, this);
  accept.run();
}

// Returns the wizard to step one; only the labels and buttons change, while TargetDB and the
// mapping stay until the next choices overwrite them.
void TfrmImport::BtnClearClick() {
  lblSource->setText(noneSelected());
  lblDatabase->setText(noneSelected());
  BtOmbrxDatabase->setEnabled(false);
  btStart->setEnabled(false);
}

void TfrmImport::closeTables() {
  Tblcontact.reset();
  tblsettings.reset();
  tblDatabase.reset();
}

void TfrmImport::btExitClick() {
  // Files are closed before the tables, and accept ends exec so ImportProgramStart can return.
  CloseImportFiles();
  closeTables();
  QDialog::accept();
}

// Escape and the window's close button go through the same cleanup as Exit, and the dialog still
// ends as accepted.
void TfrmImport::reject() { btExitClick(); }

void TfrmImport::btHelpClick() { ShowHelpContext(2300, this); }

}  // namespace obimport
