#pragma once
// ContactScreen: what the windows of the main program use of the contact
// screen, the main window that shows one contact of the current logical
// database with its events. The main window (TfrmMain) is the one real
// contact screen; a window or action outside the contact screen's own folder
// takes a ContactScreen& and reaches nothing else of it, and a test may give
// it a small implementation of its own.
//
// It holds the cursors the main window owns and the other windows read and
// write through it, the screen fonts, the active contact filter, the merge
// log's texts, and the few actions the other windows ask of the contact
// screen (refreshing totals and event kinds, going to a contact, switching
// the logical database, turning the filter on and off, opening an event).
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "core/ScreenFonts.h"

class QAction;
class QDate;
class QRect;
class QTime;
class QToolButton;
class QWidget;
struct AddEventHandovers;
struct RemindHandovers;
struct filterstruct;

namespace dbe {
class Cursor;
class Field;
class RowView;
}  // namespace dbe

namespace ui::data {
class DataSource;
}

namespace logutil {
struct DatabaseCursors;
}

class ContactScreen {
 public:
  // The newest contact screen made becomes `contactScreen` while it lives.
  ContactScreen();
  virtual ~ContactScreen();
  ContactScreen(const ContactScreen&) = delete;
  ContactScreen& operator=(const ContactScreen&) = delete;

  // ---- cursors -------------------------------------------------------------------------
  std::unique_ptr<dbe::Cursor> tblContact;      // CONTACT.DB, the current contact
  std::unique_ptr<dbe::Cursor> tblEvent;        // EVENT.DB "Recno;Type", the current contact's events
  std::unique_ptr<dbe::Cursor> tblEvent2;       // EVENT.DB iRecno, behind the event grid
  std::unique_ptr<dbe::Cursor> tblDatabase;     // DATABASE.DB, the current logical database's row
  std::unique_ptr<dbe::Cursor> tblSettings;     // SETTINGS.DB, the one settings row
  std::unique_ptr<dbe::Cursor> tblExchange;     // EXCHANGE.DB
  std::unique_ptr<dbe::Cursor> tblCities;       // CITIES.DB

  ui::data::DataSource* dsContact = nullptr;    // on tblContact
  ui::data::DataSource* dsEvent = nullptr;      // on tblEvent

  // Recno of tblContact while the table is open.
  dbe::Field* tblContactRecno = nullptr;

  // While false, moving the contact cursor leaves the contact screen as it
  // is (a walk over many contacts sets it).
  bool trackContactChanges = true;

  // ---- the contact filter ----------------------------------------------------------------
  filterstruct* currentFilter = nullptr;
  // The active filter's test of one contact row (the filter windows set it);
  // the contact cursor shows a row while no filter is active or when it says so.
  std::function<bool(const dbe::RowView&)> filterRowTest;
  QString savedFilterName;    // 60 characters

  // ---- the merge log ---------------------------------------------------------------------
  QString mergeLogSummary;    // 80 characters
  QString mergeLogTemplate;   // 20 characters

  // The label, data and grid fonts of the current logical database.
  ScreenFonts screenFonts;

  // ---- the window --------------------------------------------------------------------------
  // The contact screen's window: the owner of the windows opened from it.
  virtual QWidget* screenWindow() = 0;
  // The long-lived windows whose fonts follow the logical database.
  virtual QList<QWidget*> longLivedWindows() = 0;
  // Button n (1-24) of the function-key banks.
  virtual QToolButton* speedButton(int n) const = 0;
  // The text of the filter panel.
  virtual QString filterCaption() const = 0;
  // True while the shown contact is being edited (Save is enabled).
  virtual bool contactBeingEdited() const = 0;
  // Where the contact's pages are on the screen.
  virtual QRect contactPagesRect() const = 0;

  // ---- the contact -------------------------------------------------------------------------
  virtual bool isNullContact() = 0;
  virtual bool gotoRecno(const QString& recno, bool showError) = 0;
  // Recounts the contact's events on the Summary page.
  virtual void summaryTotals() = 0;
  // Re-reads the event grid and the status images of the event kinds.
  virtual void getEventTypes() = 0;
  // Renders the address blocks (1 the main one) from the contact's fields.
  virtual void MakeAddresses(int which) = 0;
  virtual int callUpCountryFormat(const QString& city, const QString& state, const QString& zip,
                                  const QString& country) = 0;
  virtual void openEventEditor(QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                               const QString& type) = 0;
  virtual AddEventHandovers addEventHandovers() = 0;
  virtual RemindHandovers remindHandovers() = 0;

  // ---- the logical database, the order and the filter ---------------------------------------
  virtual void switchDatabase(const QString& name) = 0;
  virtual void enterOtherDatabase(const QString& db) = 0;
  virtual logutil::DatabaseCursors databaseCursors() = 0;
  virtual void ChangeContactIndexAndBookmarks() = 0;
  virtual void turnOffFilter() = 0;
  virtual void turnOnFilter(const QString& name) = 0;
  // The filter button: the filter picker, or the filter off.
  virtual void SpeedButton11Click() = 0;
  // Query > Sort by: chooses the contacts' order.
  virtual void S1Click() = 0;

  // ---- the layout of the logical database --------------------------------------------------
  // The category boxes of the Category page.
  virtual void showCategoryBoxes() = 0;
  // The user fields on the user pages, and the pages' captions.
  virtual void layOutUserPages() = 0;
  // The captions of the city, state, zip and country labels.
  virtual void setAddressLabelCaptions() = 0;

  // ---- the Setup menu ------------------------------------------------------------------------
  // The item of the Setup menu captioned `text` (its accelerator included);
  // nullptr when there is none.
  virtual QAction* setupMenuItem(const QString& text) const = 0;
  virtual void Indexes1Click() = 0;
  virtual void Alarmsettings1Click() = 0;
};

// The contact screen while one exists.
extern ContactScreen* contactScreen;

// "FirstName LastName" of the current contact.
QString CurrentContactName();
// SETTINGS.DB QAnimation.
bool AnimationsEnabled();
