#pragma once
// TfrmWPSetup ("Word Processor Setup"): the word processor (SETTINGS.DB
// WordProc 0-6) and its program file (WPPath), the language of Word's macros
// (Int1), how merged letters are named (LetterNameStyle) and whether their
// names are forced short ([WPOpts] ForceShortName of the settings file).
//
// Choosing a word processor looks its program up at once (an empty WPPath
// when none is found). OK stores the choice, then says what looks wrong with
// the program file (missing, or not one of the names expected); it closes
// with OK whatever was reported. Cancel drops the edits of all its rows.
#include "core/windows/SetRows.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DbEdit;
class DbRadioGroup;
}  // namespace ui::data

namespace wpsetup {

// The program file's name is one the word-processor link expects: "wpwin.exe",
// "winword.exe", "wpwin8.exe", "wpwin9.exe", or the office suite that stands
// in for them here, "libreoffice" or "soffice" (compared lower-cased).
bool IsKnownWordProcessorProgram(const QString& programPath);

}  // namespace wpsetup

class TfrmWPSetup : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmWPSetup(QWidget* parent = nullptr);

  // Bound by the caller to the main window's tblDatabase and tblSettings;
  // dsUserPref follows the settings row when shown.
  ui::data::DataSource* dsDatabase;
  ui::data::DataSource* dsSettings;
  ui::data::DataSource* dsUserPref;

  QTabWidget* Notebook1;
  QComboBox* cbWPType;
  QLabel* lblWPDir;
  ui::data::DbEdit* edWPDir;
  QToolButton* sbWP;
  QLabel* lblLanguage;
  QComboBox* cbLanguage;
  ui::data::DbRadioGroup* RadioGroup1;
  QCheckBox* cbForce;
  QLabel* lblUserScope;
  QLabel* lblGlobalScope;

  void FormShow();
  void cbWPTypeChange(int index);
  void cbLanguageChange(int index);
  void sbWPClick();
  void btOKClick() override;
  void btHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The settings row, put in edit mode; null when it cannot be.
  dbe::Cursor* editSettings();
  void showChoice(int choice);
  bool languageChanged_ = false;
};
