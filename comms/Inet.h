#pragma once
// Favourite web sites: web commands kept in INET.DB, each a web address that
// may be written over several lines and may hold merge-field markers, opened
// in the desktop's browser for the current contact.
//
// Launching an entry joins its lines into one, merges the markers for the
// current contact (each value cut to 80 characters, its blanks replaced by the
// entry's substitute, then percent-encoded with the substitute left as it is,
// so a value can never add a parameter, cut the address or change its host),
// optionally lets the user edit the result, writes it into the Internet
// shortcut file and hands it to the desktop opener, which opens only http:,
// https: and mailto: addresses.
//
// Three modal windows: the list (TfrmInet), the entry editor (TfrmInetEdit)
// and the preview of the merged command (TfrmInetTest).
#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QWidget;
class ContactScreen;
class TWinPlace;

namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbCheckBox;
class DbEdit;
class DbGrid;
class DbMemo;
}  // namespace ui::data

namespace inet {

inline constexpr int kValueRoom = 80;   // a merged value, before and after its blanks are replaced

// Every blank of `text` replaced by `substitute`.
QString ReplaceBlanks(const QString& text, const QString& substitute);
// The lines of `memo` (CR, LF or CR LF ends) joined in order without separators.
QString JoinLines(const QString& memo);
// The web command's markers merged for the contact `contact` stands on (see
// the header comment); the marker scan is the letters' one.
QString MergeWebCommandFields(const dbe::Cursor* contact, const QString& text, const QString& substitute);
// JoinLines, then MergeWebCommandFields.
QString FoldWebCommand(const dbe::Cursor* contact, const QString& memo, const QString& substitute);
// The substitute an INET.DB row asks for: Space when Opt1 is on, else empty.
QString WebSubstitute(const dbe::Cursor& row);

// The Internet shortcut file of the last launch: BOOBOO.URL in the program
// folder, two lines ended by CR LF, "[InternetShortcut]" and "URL=" with the
// command. Written anew (replaced whole, readable by the user alone) for
// every launch and left in place. False, with the reason in `error`, when it
// cannot be written.
QString ShortcutFilePath();
bool WriteShortcutFile(const QString& url, QString* error);

enum class Launch { Opened, Nothing, Refused };
// Hands a merged command to the desktop opener: an empty command opens
// nothing; one that is not an http:, https: or mailto: address, or that the
// desktop refuses, gives Refused (`why`: what the desktop opener said,
// sys::openDesktopUrl).
Launch OpenWebCommand(const QString& url, QString* why = nullptr);

}  // namespace inet

// The preview of a merged command: read-only under its note (the editor's
// Test), or editable with the caption "Edit web command before launching
// browser" (a launch with preview on). OK sets commandText.
class TfrmInetTest : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInetTest(QWidget* parent = nullptr);

  void setCommand(const QString& text);
  void setEditable(bool on);

  QString commandText;   // the memo's lines joined, after OK

  QLabel* Label1;
  QPlainTextEdit* Memo1;
  QWidget* Panel1;
  QPushButton *btOK, *btCancel;

  void btOKClick();
};

// The entry editor on the row of the data source `dsInet` (in insert or edit
// mode, or neither).
class TfrmInetEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInetEdit(ui::data::DataSource* dsInet, QWidget* parent = nullptr);

  ui::data::DataSource* dsInet;
  const dbe::Cursor* contact = nullptr;            // whose values Test merges
  std::function<void(QWidget*)> applyFonts;        // the screen fonts for the preview

  ui::data::DbEdit* edDescription;
  ui::data::DbMemo* memCommand;
  QWidget* pnlOptions;
  QGroupBox* gbOptions;
  ui::data::DbCheckBox *cbOpt1, *cbOpt2;
  ui::data::DbEdit* edSpace;
  QWidget* pnlButtons;
  QPushButton *btTest, *btDetails, *btOK, *btCancel;

  void btTestClick();
  void btDetailsClick();
  void btOKClick();
  void btCancelClick();

  // Program-wide: the options panel is open (false at start-up).
  static bool InetDetailsShown;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void armQuickPick();
  void openQuickPick(bool clickFirst, QPoint at);
  void layoutDetails();
  bool editing() const;
};

// The list of favourite web sites on INET.DB of alias OMBRX.
class TfrmInet : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInet(QWidget* parent = nullptr);
  ~TfrmInet() override;

  const dbe::Cursor* contact = nullptr;            // the current contact; none: the main window's
  std::function<void(QWidget*)> applyFonts;        // the screen fonts for the windows it opens

  std::unique_ptr<dbe::Cursor> tblInet;
  ui::data::DataSource* dsInet;
  ui::data::DbGrid* wwDBGrid1;
  QLabel* StatusBar1;
  QWidget* Panel1;
  QPushButton *btGo, *btAdd, *btDel, *btEdit, *btClose, *btHelp;
  TWinPlace* WinPlace1;

  void launchit();
  void btAddClick();
  void btEditClick();
  void btDelClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  void runEditor();
  const dbe::Cursor* currentContact() const;
  bool shown_ = false;
};

// Activities > "Access &favorite web site": the list, modal, with the screen fonts.
void AccessInternetSites1Click(ContactScreen& main);
