#pragma once
// The search window: finds every contact, or every event or note, whose
// chosen text fields contain a search string, in all logical databases or in
// one, and lists each match with the field and the text that matched. From
// the list it goes to a contact, opens an event or note, marks the contacts
// found or prints the list. Its boxes, mode, database, search text and column
// widths are kept in the settings file's [Search] section.
#include "contacts/Foundlist.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class TAnimated;
class TfrmMain;

namespace dbe {
class Cursor;
class Field;
}  // namespace dbe

// ---- rules ---------------------------------------------------------------------------

// The contact field boxes and the event kind boxes, as bits.
enum SearchContactFields : unsigned {
  sfCompany = 1, sfFirstName = 2, sfLastName = 4, sfPhone = 8, sfAddress = 16, sfEmail = 32, sfUser = 64, sfMemo = 128,
  sfAllContactFields = 255
};
enum SearchEventKinds : unsigned { skCalls = 1, skLetters = 2, skMeetings = 4, skTodos = 8, skNotes = 16, skAllKinds = 31 };

struct TextSearch {
  QString text;
  bool caseSensitive = false;
  unsigned boxes = sfAllContactFields;   // contact fields, or event kinds in event mode
  QString database;                      // empty: every logical database
};

// One match: the contact's key and logical database, its name, the field and
// the text that matched; eventKey names the event (event searches only).
struct TextMatch {
  QString recno;
  QString database;
  QString who;
  QString field;
  QString matched;
  QString eventKey;
};

// Where a memo holds the search string: true when it does, anywhere and
// however long the string; `window` is then the 80-character piece of the
// memo (pieces start every 40 characters) that holds the match, or, for a
// match too long for any piece, the piece where the match begins.
bool MemoMatch(const QString& memo, const QString& search, bool caseSensitive, QString& window);

// A quick test of a stored text (UTF-8) before it is made a QString: false
// only when the text cannot contain the search string as QString::contains
// judges it (texts and strings of ASCII letters alone are searched in place,
// with or without regard to case); true when it may.
class TextProbe {
 public:
  TextProbe(const QString& search, bool caseSensitive);
  bool mayHold(std::string_view utf8) const;

 private:
  std::string find_;   // lower case when case does not count
  bool cs_;
  bool ascii_;
};

// Tests the row a cursor on CONTACT.DB stands on against the boxes, in the
// order company, first name, last name, phones and extensions, addresses
// line by line, e-mails, user fields, description; the first field that
// matches gives the field and matched texts.
class ContactTextTest {
 public:
  ContactTextTest(const dbe::Cursor& contacts, const TextSearch& search);
  bool match(TextMatch& m) const;
  std::vector<std::string> fieldNames() const;   // the fields tested

 private:
  struct Item {
    const dbe::Field* field;
    QString caption;   // empty: the field's own name
    int kind;          // 0 text, 1 address lines, 2 memo
  };
  QString text_;
  bool cs_;
  TextProbe probe_;
  std::vector<Item> items_;
};

// Tests the row a cursor on EVENT.DB stands on: kinds whose box is not
// ticked fail (other kinds pass), then Summary, Where and the memo.
class EventTextTest {
 public:
  EventTextTest(const dbe::Cursor& events, const TextSearch& search);
  bool kindPasses() const;
  bool match(TextMatch& m) const;
  std::vector<std::string> fieldNames() const;   // the fields tested

 private:
  QString text_;
  bool cs_;
  TextProbe probe_;
  unsigned kinds_;
  const dbe::Field *type_, *summary_, *where_, *memo_;
};

// The event key of the row a cursor on EVENT.DB stands on:
// date (yyyy-MM-dd), time (hh:mm:ss.zzz), Recno and Type, comma-separated.
QString EventKeyText(const dbe::Cursor& events);

// Walks `contacts` (a cursor on CONTACT.DB, index LastFirst) over the chosen
// logical database or all, calling `found` for each match and
// `step(visited, total)` after each row; step giving false stops the walk.
// Gives the number of matches.
using FoundFn = std::function<void(const TextMatch&)>;
using StepFn = std::function<bool(int visited, int total)>;
int SearchContacts(dbe::Cursor& contacts, const TextSearch& search, const FoundFn& found, const StepFn& step);
// Walks `events` (EVENT.DB) in Recno order; the contact of each event (its
// logical database and name) is read from `contacts` once per contact. An
// event whose contact no longer exists lists with no name and no database.
int SearchEvents(dbe::Cursor& events, dbe::Cursor& contacts, const TextSearch& search, const FoundFn& found,
                 const StepFn& step);

// The printout's title: `Contacts  matching a search string of "acme" for all databases`.
QString SearchPrintTitle(bool contacts, const QString& text, const QString& database);

// ---- window --------------------------------------------------------------------------

class TfrmSearch : public TfrmFoundList {
  Q_OBJECT

 public:
  explicit TfrmSearch(QWidget* parent = nullptr);
  ~TfrmSearch() override;

  QLineEdit* edSearch;
  QCheckBox* cbCaseSensitive;
  QRadioButton *rbContact, *rbEvents;
  QWidget *pnlContact, *pnlEvents;
  QCheckBox *cbEverything, *cbCompany, *cbFirstName, *cbLastname, *cbPhone, *cbAddress, *cbEmail, *cbUser, *cbMemo;
  QCheckBox *cbEverythingEvents, *cbCalls, *cbLetters, *cbMeetings, *cbTodos, *cbNotes;
  TAnimated* anGlass;
  QPushButton *btSearch, *btGotoContact, *btGotoEvent, *btMarkAll, *btPrint, *btHelp, *btExit;
  QMenu* gridMenu;
  QAction *GotoContact, *GotoEventnote, *Print1;
  // For event matches: the event key of each grid row.
  QStringList lbEventKey;

  void btSearchClick();
  void btGotoEventClick();
  void btPrintClick();

 protected:
  void done(int result) override;
  void busyChanged(bool busy) override;

 private:
  void FormShow() override;
  void readSettings();
  void writeSettings();
  void setMode(bool contacts);
  void boxClicked(QCheckBox* box);
  void enableStart();
  bool anyBoxTicked() const;
  bool contactMode() const;
  QList<QCheckBox*> contactBoxes() const;
  QList<QCheckBox*> eventBoxes() const;
  bool settingsWritten_ = false;
  bool searching_ = false;
  std::unique_ptr<dbe::Cursor> tblEvent;   // EVENT.DB, index iRecno
};

// Query > Search, F8 of the first bank: the search window for the main
// window, unless its contact is empty; the contact cursor is refreshed after.
void ShowSearch(TfrmMain& main);
