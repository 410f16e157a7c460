/*
 * A settings dialog for the word processor choice, its program file, the macro language and how
 * letters are named. Most choices go straight into the settings row through dsSettings, and the
 * combo and search handlers put that row into edit mode before writing WordProc, WPPath or Int1.
 * ForceShortName lives in the settings file instead: it is read when the dialog is shown and
 * written on OK. Each non-spontaneous show resets the dialog's state, and the OK handler compares
 * WPPath with the value noted at show time to decide whether to record the program as the user's
 * own.
 */
#include "letters/Wpsetup.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "letters/Mmfuncs.h"
#include "letters/Mmglobal.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kCaption = "Word Processor Setup";
const char* const kWordProcessorPage = "&WordProcessor";
const char* const kNamingPage = "&Letter naming";
const char* const kWPType = "Word &Processor:";
const char* const kWPDir = "Word Processor &Directory:";
const char* const kSearchHint = "Search for Word Processor";
const char* const kLanguage = "Word macro &language:";
// A language's position here is the combo index stored in Int1. Position 1 is the one
// kLanguageFrench tests for at OK.
const char* const kLanguages[] = {"American English", "French", "Italian", "Dutch",
                                  "Spanish",          "German", "Swedish", "Other"};
const char* const kAbout =
    "Ombrex supports it's own built-in word processor, Microsoft Word and WordPerfect. Select your word processor "
    "here to utilize the custom letter generation capabilities. ";
const char* const kNaming = "Letter naming preference ";
// Each item's position, 0 to 3, is the value written to LetterNameStyle by the loop that fills
// RadioGroup1.
const char* const kNamingItems[] = {"Last&first.###", "&CompanyLast.###", "L&astfirst###.doc",
                                    "C&ompanyLast###.doc"};
const char* const kForce = "Force file names to be short (8 characters or less)";
const char* const kNamingNote =
    "Merged letters are named after the contact with a number that counts the letters written to that contact.";
const char* const kShortNote = "If using Word 6.0 or WordPerfect 6.1, then only 8 characters are allowed in the filename.";
const char* const kUserScope = "This is a setting that affects only you.";
const char* const kGlobalScope = "This is a global database setting affecting ALL users in this database.";
const char* const kSearchDialog = "Search for Word Processing program";
const char* const kSearchFilter = "LibreOffice|libreoffice*;soffice*|Word for Windows|winword.*|WordPerfect|wpwin.*|All files|*.*";
const char* const kNotLocated =
    "The Word Processor could not be located in the directory specified.  You will not be able to mail/merge "
    "letters.";
const char* const kUnknownProgram =
    "The program name %1 is not recognized as a valid word processor filename.  Expecting libreoffice, "
    "soffice, winword.exe or wpwin.exe.  The word processor may not work as expected.";
const char* const kFrenchTemplate =
    "Make sure that the %1 file in %2 is copied to your Microsoft Word Template (MODELES) sub-directory!!  "
    "Otherwise the interface will not work.";
}  // namespace text

// One help context per tab. The tab-change lambda and btHelpClick both pick between them by tab
// index.
constexpr int kHelpWordProcessor = 2257;
constexpr int kHelpNaming = 2256;
constexpr int kLanguageFrench = 1;
// The "All files" entry of the program filter: programs here have no
// extension.
constexpr int kAllFilesFilter = 4;
// ForceShortName is kept in this settings-file section rather than in the settings row, so cbForce
// has no data binding.
const char* const kSection = "WPOpts";
const char* const kForceKey = "ForceShortName";
// The template file named by the warning shown when the language is changed to index 1.
const char* const kWordTemplate = "obwin97.dot";

QString tr8(const char* t) { return QString::fromUtf8(t); }

// Choices 1 and 2 show the language controls, and 1 to 6 show the program controls. With choice 0
// both are hidden, and with choice 3 only the program controls show.
bool isWord(int choice) { return choice == 1 || choice == 2; }
bool isExternal(int choice) { return choice >= 1 && choice <= 6; }

// Properties of the window: WPPath when it was shown, and whether the user
// chose a program since (a word processor, or a file through the search).
const char* const kProgramAtShow = "programAtShow";
// Stored as dynamic properties on the window. FormShow resets both on each show.
const char* const kProgramChosen = "programChosen";

// WPPath of the settings row.
QString settingsProgram(const ui::data::DataSource* settings) {
  // Returns an empty string when there is no open row or no WPPath field, or when a read throws.
  // The value is trimmed, so the comparison at OK ignores surrounding blanks.
  const dbe::Cursor* row = settings->cursor();
  if (!row || !row->isOpen()) return QString();
  try {
    const dbe::Field* f = row->findField("WPPath");
    return f ? QString::fromStdString(f->asString()).trimmed() : QString();
  } catch (const std::exception&) {
    return QString();
  }
}

}  // namespace

namespace wpsetup {

bool IsKnownWordProcessorProgram(const QString& programPath) {
  // Only the file name, lower-cased, is compared, and it must match exactly: "/usr/bin/SOffice"
  // matches, while "soffice.bin" does not.
  const QString name = QFileInfo(programPath).fileName().toLower();
  for (const char* known : {"wpwin.exe", "winword.exe", "wpwin8.exe", "wpwin9.exe", "libreoffice", "soffice"})
    if (name == QLatin1String(known)) return true;
  return false;
}

}  // namespace wpsetup

TfrmWPSetup::TfrmWPSetup(QWidget* parent) : TSettingsDialog(parent, kHelpWordProcessor) {
  setWindowTitle(tr8(text::kCaption));
  dsDatabase = newSource();
  dsSettings = newSource();
  dsUserPref = newSource();

  Notebook1 = new QTabWidget(this);
  // ---- the word processor ----
  auto* wp = new QWidget(Notebook1);
  cbWPType = new QComboBox(wp);
  auto* typeLabel = new QLabel(tr8(text::kWPType), wp);
  typeLabel->setBuddy(cbWPType);
  edWPDir = new ui::data::DbEdit(wp);
  edWPDir->setDataSource(dsSettings);
  edWPDir->setDataField(QStringLiteral("WPPath"));
  lblWPDir = new QLabel(tr8(text::kWPDir), wp);
  lblWPDir->setBuddy(edWPDir);
  sbWP = new QToolButton(wp);
  sbWP->setText(QStringLiteral("..."));
  sbWP->setToolTip(tr8(text::kSearchHint));
  cbLanguage = new QComboBox(wp);
  for (const char* language : text::kLanguages) cbLanguage->addItem(tr8(language));
  lblLanguage = new QLabel(tr8(text::kLanguage), wp);
  lblLanguage->setBuddy(cbLanguage);
  for (QComboBox* box : {cbWPType, cbLanguage}) ui::data::applyFocusColours(box);
  auto* about = new QLabel(tr8(text::kAbout), wp);
  about->setWordWrap(true);
  lblUserScope = new QLabel(tr8(text::kUserScope), wp);
  lblGlobalScope = new QLabel(tr8(text::kGlobalScope), wp);
  auto* wpGrid = new QGridLayout(wp);
  wpGrid->addWidget(typeLabel, 0, 0, 1, 2);
  wpGrid->addWidget(cbWPType, 1, 0, 1, 2);
  wpGrid->addWidget(lblWPDir, 2, 0, 1, 2);
  wpGrid->addWidget(edWPDir, 3, 0);
  wpGrid->addWidget(sbWP, 3, 1);
  wpGrid->addWidget(lblLanguage, 4, 0, 1, 2);
  wpGrid->addWidget(cbLanguage, 5, 0, 1, 2);
  wpGrid->addWidget(about, 6, 0, 1, 2);
  wpGrid->addWidget(lblUserScope, 7, 0, 1, 2);
  wpGrid->addWidget(lblGlobalScope, 8, 0, 1, 2);
  wpGrid->setColumnMinimumWidth(0, 360);
  wpGrid->setRowStretch(9, 1);
  Notebook1->addTab(wp, tr8(text::kWordProcessorPage));

  // ---- letter naming ----
  auto* naming = new QWidget(Notebook1);
  RadioGroup1 = new ui::data::DbRadioGroup(naming);
  RadioGroup1->setTitle(tr8(text::kNaming));
  QStringList items, values;
  for (const char* item : text::kNamingItems) {
    // The value is appended before its item, so each value is the item's own index: "0", "1", "2"
    // and "3".
    values << QString::number(items.size());
    items << tr8(item);
  }
  RadioGroup1->setItems(items);
  RadioGroup1->setValues(values);
  RadioGroup1->setDataSource(dsSettings);
  RadioGroup1->setDataField(QStringLiteral("LetterNameStyle"));
  cbForce = new QCheckBox(tr8(text::kForce), naming);
  auto* namingLayout = new QVBoxLayout(naming);
  namingLayout->addWidget(RadioGroup1);
  namingLayout->addWidget(cbForce);
  for (const char* note : {text::kNamingNote, text::kShortNote}) {
    auto* label = new QLabel(tr8(note), naming);
    label->setWordWrap(true);
    namingLayout->addWidget(label);
  }
  namingLayout->addStretch();
  Notebook1->addTab(naming, tr8(text::kNamingPage));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Notebook1);
  layout->addLayout(buttonRow());

  connect(cbWPType, &QComboBox::activated, this, &TfrmWPSetup::cbWPTypeChange);
  connect(cbLanguage, &QComboBox::activated, this, &TfrmWPSetup::cbLanguageChange);
  connect(sbWP, &QToolButton::clicked, this, &TfrmWPSetup::sbWPClick);
  // Removes the base dialog's help connection first, so a click runs only btHelpClick and not two
  // help handlers.
  disconnect(btHelp, &QPushButton::clicked, this, nullptr);
  connect(btHelp, &QPushButton::clicked, this, &TfrmWPSetup::btHelpClick);
  // Keeps the helpContext property in step with the visible tab.
  connect(Notebook1, &QTabWidget::currentChanged, this, [this](int page) {
    setProperty("helpContext", page == 0 ? kHelpWordProcessor : kHelpNaming);
  });
}

void TfrmWPSetup::showEvent(QShowEvent* event) {
  TSettingsDialog::showEvent(event);
  // Spontaneous shows, such as a restored window, are skipped so that they do not reset the user's
  // pending edits.
  if (!event->spontaneous()) FormShow();
}

void TfrmWPSetup::FormShow() {
  dsUserPref->setCursor(dsSettings->cursor());
  try {
    const sys::WinIniFile ini(utility::SettingsFilePath());
    // A missing key reads as false. A failure is shown and the dialog still opens.
    cbForce->setChecked(ini.readBool(QLatin1String(kSection), QLatin1String(kForceKey), false));
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  languageChanged_ = false;
  setProperty(kProgramAtShow, settingsProgram(dsSettings));
  setProperty(kProgramChosen, false);
  lblUserScope->hide();
  lblGlobalScope->hide();

  cbWPType->clear();
  // Refilled on every show, so each combo index 0–6 matches the choice number passed to
  // WordProcessorName.
  for (int choice = 0; choice <= 6; ++choice) cbWPType->addItem(mmglobal::WordProcessorName(choice));
  const int choice = mmglobal::WordProcessorChoice(dsSettings->cursor());
  // A stored choice outside 1–6 is shown as entry 0.
  cbWPType->setCurrentIndex(isExternal(choice) ? choice : 0);
  cbLanguage->setCurrentIndex(mmglobal::WordMacroLanguage(dsSettings->cursor()));
  Notebook1->setCurrentIndex(0);
  showChoice(cbWPType->currentIndex());
}

void TfrmWPSetup::showChoice(int choice) {
  lblLanguage->setVisible(isWord(choice));
  cbLanguage->setVisible(isWord(choice));
  // The label, edit and search button are hidden and disabled together according to the choice.
  for (QWidget* w : std::initializer_list<QWidget*>{lblWPDir, edWPDir, sbWP}) {
    w->setVisible(isExternal(choice));
    w->setEnabled(isExternal(choice));
  }
}

dbe::Cursor* TfrmWPSetup::editSettings() {
  dbe::Cursor* row = dsSettings->cursor();
  // Returns null when the row is missing, closed or cannot enter edit mode. Callers then skip
  // their writes.
  if (!row || !row->isOpen() || !dsSettings->edit()) return nullptr;
  return row;
}

void TfrmWPSetup::cbWPTypeChange(int index) {
  if (dbe::Cursor* row = editSettings()) {
    QString path;
    int status = 0;
    // For choice 0 the lookup is skipped, so path stays empty and WPPath is cleared. For 1–6 the
    // lookup fills path, and its status is not consulted.
    if (isExternal(index)) mmglobal::FindWordProcessorExe(index, status, path);
    try {
      row->fieldByName("WordProc").setAsInteger(index);
      row->fieldByName("WPPath").setAsString(path.toStdString());
      // Set even when the looked-up path equals the one at show, so OK records the program either
      // way.
      setProperty(kProgramChosen, true);
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // Runs even when the row could not be edited, so the visible controls always follow the combo.
  showChoice(index);
}

void TfrmWPSetup::cbLanguageChange(int index) {
  dbe::Cursor* row = editSettings();
  if (!row) return;
  try {
    row->fieldByName("Int1").setAsInteger(index);
    // The French template warning at OK depends on this flag, so picking the language once during
    // this show is enough.
    languageChanged_ = true;
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmWPSetup::sbWPClick() {
  const QString chosen =
      ui::getOpenFileName(this, tr8(text::kSearchDialog), edWPDir->text(), tr8(text::kSearchFilter), kAllFilesFilter,
                          false);
  // A cancelled search leaves the row untouched.
  if (chosen.isEmpty()) return;
  dbe::Cursor* row = editSettings();
  if (!row) return;
  try {
    row->fieldByName("WPPath").setAsString(chosen.toStdString());
    setProperty(kProgramChosen, true);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmWPSetup::btOKClick() {
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    // The checkbox is saved before any check and even if later steps warn. A failed write is shown
    // and OK goes on.
    ini.writeBool(QLatin1String(kSection), QLatin1String(kForceKey), cbForce->isChecked());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  const int choice = cbWPType->currentIndex();
  if (isExternal(choice)) {
    const QString program = edWPDir->text();
    if (!program.isEmpty()) {
      // The two checks are independent: a missing file with an unknown name gives two boxes.
      // Neither stops OK, and an empty path skips both.
      if (!QFileInfo(program).isFile()) utility::ShowErrorBox(tr8(text::kNotLocated), this);
      if (!wpsetup::IsKnownWordProcessorProgram(program))
        utility::ShowWarningBox(tr8(text::kUnknownProgram).arg(QFileInfo(program).fileName()), this);
    }
    // Shown only when the language was changed during this show, is now index 1, and the choice is
    // 1 or 2.
    if (languageChanged_ && cbLanguage->currentIndex() == kLanguageFrench && isWord(choice))
      utility::ShowWarningBox(
          tr8(text::kFrenchTemplate).arg(QLatin1String(kWordTemplate), common::AliasPath(globals::kAlias)), this);
  }
  // The base handler stores the rows and sets the result, so the result is read only after it
  // returns.
  TSettingsDialog::btOKClick();
  // A program the user chose or typed here is theirs: it starts without the
  // question a program set by another user of the shared settings asks.
  if (result() == QDialog::Accepted && isExternal(choice)) {
    const QString program = settingsProgram(dsSettings);
    // A program is recorded if the user chose one here, or if WPPath now differs from the value at
    // show. For example, typing "/opt/b/soffice" over "/opt/a/soffice" differs, so it is recorded.
    if (property(kProgramChosen).toBool() || program != property(kProgramAtShow).toString())
      mmfuncs::RecordOwnWordProcessor(program);
  }
}

void TfrmWPSetup::btHelpClick() {
  // Uses the same tab-to-context mapping as the tab-change lambda.
  ui::HelpService::showContext(Notebook1->currentIndex() == 0 ? kHelpWordProcessor : kHelpNaming);
}
