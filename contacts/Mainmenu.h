#pragma once
// The main window's menu commands and buttons that have logic of their own:
// help, the web pages of the Help menu, the recommendation mail, the import
// program, marking all contacts, the E-mail page's address buttons and the
// spell check of the Description memo. WireMenuCommands is the main window's
// one line; the routines are public so tests can run them.
#include <QString>
#include <QUrl>

class QWidget;
class TfrmMain;

namespace dbe {
class Cursor;
}

namespace mainmenu {

// Connects the items and buttons below (the main window calls it once).
void WireMenuCommands(TfrmMain& main);

// F1 of bank 1: the focused control's help topic, or topic 1000.
void SpeedButton1Click();

// The maker's web address: [Internet] WebAddress of the settings file.
QString MakerWebAddress();
// Writes the shortcut file `fileName` in the program folder ("[InternetShortcut]",
// "URL=" with the maker's address and `path`) and hands that address to the
// desktop; the error box "Couldn't open web browser for home page <file>"
// when it cannot. False on failure.
bool LaunchInternetBrowser(QWidget* parent, const QString& path, const QString& fileName);
// The recommendation mail to `address` (percent-encoded into the link).
QUrl RecommendationUrl(const QString& address);
void RecommendOmbrex(QWidget* parent);

// File > Import: starts obimport beside the executable without waiting.
void Import1Click(QWidget* parent);

// Sets Marked to `value` on every contact of the cursor's range that passes
// its filter and differs, each row posted; the cursor returns to its row.
// Gives the number of rows changed.
int markUnmarkAll(dbe::Cursor& contacts, bool value);
// Edit > Mark all contacts, Unmark all contacts: asks, then markUnmarkAll.
void MarkAll(TfrmMain& main, bool mark);

// The E-mail page's button `which` (1-3): opens Email<which> of the contact.
void sbWWWClick(TfrmMain& main, int which);

// "Spell Check" of the Description memo.
void SpellCheck1Click(TfrmMain& main);

}  // namespace mainmenu
