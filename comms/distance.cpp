// The distance wizard: five pages (introduction, starting ZIP, target field,
// unit, run) and the run that writes the distances.
#include "comms/distance.h"

#include "comms/MapGeo.h"
#include "comms/Reference.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Centre.h"
#include "setup/Logutil.h"
#include "setup/Settings.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/WalkFields.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/EditCase.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The help context that the page-1 Help button opens.
constexpr int kHelpContext = 5600;
// Every page gets this fixed size and all five are stacked at the dialog's origin. The dialog
// itself is two pixels larger in each direction.
constexpr int kPageWidth = 440;
constexpr int kPageHeight = 260;

QString tr8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// ---- rules -------------------------------------------------------------------------------------

namespace distance {

// Any text that utility::IsUsZipCode refuses is rejected before the cursor moves. Only the first
// five characters are looked up, so "12345-6789" and "12345" place the same row. RowPlace is given
// longitude before latitude, and both the match and the read must succeed.
bool getLatLong(dbe::Cursor& latLong, const QString& zip, double& latitude, double& longitude) {
  if (!utility::IsUsZipCode(zip)) return false;
  return usmap::GotoBestMatch(latLong, zip.left(5)) && usmap::RowPlace(latLong, longitude, latitude);
}

double DistanceTo(dbe::Cursor& latLong, const QString& zip, const RunOptions& options) {
  double latitude = 0, longitude = 0;
  if (!getLatLong(latLong, zip, latitude, longitude)) return -1;
  return usmap::ApproxMapDistance(options.inMiles, false, longitude, latitude, options.homeLongitude,
                                  options.homeLatitude)
      .toDouble();
}

namespace {

// One contact as listed before any write: the bookmark to find it again, its ZIP text, and the
// target value at listing time, which lets an unchanged row be skipped without moving the cursor.
struct Contact {
  dbe::Bookmark row;
  QString zip;
  std::optional<double> value;   // none while the field is blank
};

// Detaches the cursor's controls for the run and, at its end, cancels a
// pending edit, goes back to the starting row and attaches them again.
class RunScope {
 public:
  // An empty cursor has no row to come back to, so start_ stays an invalid bookmark and the
  // destructor skips the return. Controls stay detached for the whole life of the scope.
  explicit RunScope(dbe::Cursor& c) : c_(c), start_(c.isEmpty() ? dbe::Bookmark{} : c.bookmark()) {
    c_.disableControls();
  }
  // Runs both on a normal end and when ComputeDistances raises, so an edit left open by a failed
  // post is cancelled before the cursor moves back. enableControls sits outside the try, so
  // controls are attached again even when the return fails.
  ~RunScope() {
    try {
      if (c_.state() == dbe::State::Edit) c_.cancel();
      if (start_.valid()) c_.gotoBookmark(start_);
    } catch (const std::exception&) {
      // The starting row went away meanwhile: the cursor stays where it is.
    }
    c_.enableControls();
  }
  // Not copyable: a copy would run the destructor twice and attach the controls a second time.
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  dbe::Cursor& c_;
  // Invalid when the cursor was empty at the start.
  dbe::Bookmark start_;
};

// A blank field maps to no value, so it never equals a computed distance, not even 0 for the home
// ZIP itself, and it is always written.
std::optional<double> valueOf(const dbe::Field& f) {
  if (f.isNull()) return std::nullopt;
  return f.asFloat();
}

}  // namespace

// count is zeroed first and raised before step runs, so the contact on which step returns false is
// counted but not written: stopping at the third contact leaves count at 3. Contacts skipped for
// an equal value or a vanished row are counted too.
void ComputeDistances(dbe::Cursor& contacts, dbe::Cursor& latLong, const RunOptions& options,
                      const std::function<bool(int)>& step, int& count) {
  count = 0;
  RunScope scope(contacts);
  // options.numField selects the target field: 3 gives "Num3".
  const std::string fieldName = "Num" + std::to_string(options.numField);
  // target and zipField are taken once and read whatever row the cursor stands on. That is why
  // valueOf(target) is read again after each gotoBookmark.
  dbe::Field& target = contacts.fieldByName(fieldName);
  dbe::Field& zipField = contacts.fieldByName("Zip");

  // The contacts shown now, in the cursor's order: many rows per statement,
  // only the ZIP and the target field read.
  std::vector<Contact> list;
  {
    // Both scopes end with this block, so they are over before the first edit.
    const dbe::WalkFieldsScope fields(contacts, {"Zip", fieldName});
    // Rows are read ahead 256 at a time while the list is built.
    const dbe::ReadAheadScope ahead(contacts, 256);
    // The cursor is left at eof; each row is reached again later through its bookmark.
    for (contacts.first(); !contacts.eof(); contacts.next())
      list.push_back({contacts.bookmark(), QString::fromStdString(zipField.asString()), valueOf(target)});
  }

  // The writes go in groups of rows, each group one commit.
  dbe::BulkScope bulk = contacts.database().bulk(contacts.tableName());
  // Coordinates never change during a run: one look-up per ZIP text.
  QHash<QString, double> known;
  for (const Contact& c : list) {
    ++count;
    // step sees the 1-based count. A false result leaves the remaining contacts unwritten and goes
    // straight to bulk.end().
    if (!step(count)) break;
    auto it = known.constFind(c.zip);
    // A ZIP that can't be placed is cached as -1 too, so a repeated bad ZIP is looked up only
    // once. Keys are the raw text, so "12345" and "12345-6789" are looked up separately even
    // though both place the same row.
    if (it == known.constEnd()) it = known.insert(c.zip, DistanceTo(latLong, c.zip, options));
    const double d = *it;
    // A row whose listed value already equals d exactly is skipped without moving the cursor or
    // opening an edit.
    if (c.value && *c.value == d) continue;
    try {
      contacts.gotoBookmark(c.row);
      contacts.edit();
    } catch (const dbe::RecordNotFound&) {
      continue;   // deleted or changed out of view by another program meanwhile
    } catch (const dbe::RecordDeleted&) {
      continue;
    }
    // Checked again under the edit because the row may have changed since it was listed. An equal
    // value cancels the edit instead of posting.
    if (valueOf(target) == std::optional<double>(d)) {
      contacts.cancel();
      continue;
    }
    target.setAsFloat(d);
    // A post that raises leaves the row in edit; RunScope's destructor cancels it.
    contacts.post();
  }
  // Reached on a normal finish, including a stop by step. An exception skips this call and leaves
  // the BulkScope to its destructor.
  bulk.end();
}

}  // namespace distance

// ---- the wizard ------------------------------------------------------------------------------

namespace {

QLabel* pageText(QWidget* page, const char* text) {
  auto* l = new QLabel(tr8(text), page);
  l->setWordWrap(true);
  return l;
}

// The object name matches the member the button is stored in, such as "Button3".
QPushButton* button(QWidget* parent, const QString& name, const char* text) {
  auto* b = new QPushButton(tr8(text), parent);
  b->setObjectName(name);
  return b;
}

// A row of buttons at the page's right.
void buttonRow(QVBoxLayout* page, std::initializer_list<QPushButton*> buttons) {
  // The stretch added before the row pushes the buttons to the bottom of the page, and the stretch
  // inside the row pushes them to the right.
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  page->addStretch();
  page->addLayout(row);
}

// The page's "<< Prev" and "Next >>" (or `nextText`) buttons, named
// Button<first> and Button<first + 1>.
void prevNext(QWidget* page, QVBoxLayout* layout, int first, QPushButton*& prev, QPushButton*& next,
              const char* nextText = "Next >>") {
  // With first = 3 the pair is named Button3 and Button4, matching the members the caller passes.
  prev = button(page, QStringLiteral("Button%1").arg(first), "<< Prev");
  next = button(page, QStringLiteral("Button%1").arg(first + 1), nextText);
  buttonRow(layout, {prev, next});
}

}  // namespace

// All five pages are sibling widgets of one fixed size, and showpanel makes exactly one visible.
// Each forward button shows the next page. Page 3 opens only for a valid ZIP, and the caption is
// reset before page 5.
TfrmDistance::TfrmDistance(ContactScreen& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName(QStringLiteral("frmDistance"));
  setWindowTitle(QStringLiteral("Compute distance from you to your contacts"));
  ui::HelpService::setHelpFile(utility::ProgramHelpFile());
  // pages[i] is the layout owned by Panel[i]; the array itself lives only during construction.
  QVBoxLayout* pages[5];
  for (int i = 0; i < 5; ++i) {
    Panel[i] = new QWidget(this);
    Panel[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
    Panel[i]->setFixedSize(kPageWidth, kPageHeight);
    pages[i] = new QVBoxLayout(Panel[i]);
  }

  // Page 1: what the wizard does.
  pages[0]->addWidget(pageText(Panel[0],
                               "This procedure will automatically update the distance from your zipcode to each "
                               "contact zip code.  You need to determine your starting zipcode and which numeric "
                               "field will be updated with the distance."));
  pages[0]->addWidget(pageText(Panel[0],
                               "This works for US based zipcodes within the continental United States.  Postal codes "
                               "outside of the continental US are ignored.  You must have defined one of the user "
                               "defined numeric fields."));
  pages[0]->addWidget(pageText(Panel[0],
                               "Use this procedure if you are traveling and wish to get a sorted list of contacts "
                               "closest to your destination."));
  btHelp = button(Panel[0], QStringLiteral("btHelp"), "Help");
  Button1 = button(Panel[0], QStringLiteral("Button1"), "Close");
  Button2 = button(Panel[0], QStringLiteral("Button2"), "Next >>");
  buttonRow(pages[0], {btHelp, Button1, Button2});

  // Page 2: the starting ZIP.
  pages[1]->addWidget(pageText(Panel[1],
                               "Type in your local US zipcode.  If you are traveling you can type in the zipcode of "
                               "the destination city"));
  edZip = new QLineEdit(Panel[1]);
  edZip->setObjectName(QStringLiteral("edZip"));
  // Five characters only, so a ZIP+4 can't be typed here even though getLatLong accepts one.
  edZip->setMaxLength(5);
  edZip->setFixedWidth(80);
  ui::keepUpperCase(edZip);
  pages[1]->addWidget(edZip);
  prevNext(Panel[1], pages[1], 3, Button3, Button4);

  // Page 3: the target field.
  pages[2]->addWidget(pageText(Panel[2],
                               "Which numeric field will be designated as the distance field?  Note that the numeric "
                               "field selected should be named 'distance' or some other name that can be easily "
                               "remembered."));
  auto* choice = new QHBoxLayout;
  auto* radios = new QVBoxLayout;
  for (int i = 0; i < 5; ++i) {
    rbNum[i] = new QRadioButton(Panel[2]);
    rbNum[i]->setObjectName(QStringLiteral("rbNum%1").arg(i + 1));
    radios->addWidget(rbNum[i]);
  }
  // Num1 is the default. The radios share one parent, so they exclude each other, and run() reads
  // which one is checked.
  rbNum[0]->setChecked(true);
  auto* setup = new QVBoxLayout;
  btNumeric = button(Panel[2], QStringLiteral("btNumeric"), "&Numeric fields");
  btNumeric->setToolTip(QStringLiteral("Define numeric fields"));
  btArrange = button(Panel[2], QStringLiteral("btArrange"), "&Arrange user tabs");
  btArrange->setToolTip(QStringLiteral("Arrange position of fields on the 3 user defined tabs"));
  setup->addWidget(btNumeric);
  setup->addWidget(btArrange);
  setup->addStretch();
  choice->addLayout(radios, 1);
  choice->addLayout(setup);
  pages[2]->addLayout(choice);
  prevNext(Panel[2], pages[2], 5, Button5, Button6);

  // Page 4: the unit.
  pages[3]->addWidget(pageText(Panel[3],
                               "How should the distance be calculated?  You can use miles or kilometers.  Note that "
                               "the distances are approximate as the distance from one zip code to another depends "
                               "upon the size and shape of both starting and ending zipcode areas."));
  rbMiles = new QRadioButton(QStringLiteral("Miles"), Panel[3]);
  rbMiles->setObjectName(QStringLiteral("rbMiles"));
  // Miles is the default unit, so options.inMiles starts true.
  rbMiles->setChecked(true);
  rbKilometre = new QRadioButton(QStringLiteral("Kilometers"), Panel[3]);
  rbKilometre->setObjectName(QStringLiteral("rbKilometre"));
  pages[3]->addWidget(rbMiles);
  pages[3]->addWidget(rbKilometre);
  prevNext(Panel[3], pages[3], 7, Button7, Button8);

  // Page 5: the run.
  pages[4]->addWidget(pageText(Panel[4],
                               "The distance will be applied to all contacts in this database matching the current "
                               "filter (if one is set).  If an invalid zipcode is found then the value -1 will be "
                               "applied."));
  pages[4]->addWidget(pageText(Panel[4],
                               "After computing the distance, you may use the filters and sort indexes to select only "
                               "those contacts that are within a range of miles from your location."));
  lblCount = new QLabel(Panel[4]);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  lblCount->setAlignment(Qt::AlignCenter);
  pages[4]->addWidget(lblCount);
  // Button10's caption drives Button10Click: it starts as "OK", becomes "Abort" during a run and
  // "Close" after a successful run.
  prevNext(Panel[4], pages[4], 9, Button9, Button10, "OK");

  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  connect(Button2, &QPushButton::clicked, this, [this] { showpanel(2); });
  connect(Button3, &QPushButton::clicked, this, [this] { showpanel(1); });
  // Page 3 opens only for text that IsUsZipCode accepts; otherwise an error box appears and the
  // focus returns to the field.
  connect(Button4, &QPushButton::clicked, this, [this] {
    if (utility::IsUsZipCode(edZip->text())) {
      showpanel(3);
      return;
    }
    utility::ShowErrorBox(QStringLiteral("You didn't enter a valid US zipcode"), this);
    edZip->setFocus();
  });
  connect(btNumeric, &QPushButton::clicked, this, &TfrmDistance::btNumericClick);
  connect(btArrange, &QPushButton::clicked, this, &TfrmDistance::btArrangeClick);
  connect(Button5, &QPushButton::clicked, this, [this] { showpanel(2); });
  connect(Button6, &QPushButton::clicked, this, [this] { showpanel(4); });
  connect(Button7, &QPushButton::clicked, this, [this] { showpanel(3); });
  // Arriving at page 5 always resets the caption to "OK", so after a finished run, going back and
  // forward again allows another run instead of closing.
  connect(Button8, &QPushButton::clicked, this, [this] {
    Button10->setText(QStringLiteral("OK"));
    showpanel(5);
  });
  connect(Button9, &QPushButton::clicked, this, [this] { showpanel(4); });
  connect(Button10, &QPushButton::clicked, this, &TfrmDistance::Button10Click);

  // All pages share the origin; only their visibility tells them apart.
  for (QWidget* p : Panel) p->move(0, 0);
  setFixedSize(kPageWidth + 2, kPageHeight + 2);
}

TfrmDistance::~TfrmDistance() = default;

void TfrmDistance::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // FormShow runs on the first show only, so a later show keeps the current page and inputs.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TfrmDistance::FormShow() {
  lblCount->clear();
  showpanel(1);
  InitializeNumericLabels();
  const sys::WinIniFile ini(utility::SettingsFilePath());
  // The starting ZIP is filled from the value stored under frmUSMap/Mapzip in the settings file.
  edZip->setText(ini.readString(QStringLiteral("frmUSMap"), QStringLiteral("Mapzip")));
  centreOnScreen(this);
}

void TfrmDistance::showpanel(int n) {
  // An n outside 1..5 hides every page and returns before any focus change.
  for (int i = 0; i < 5; ++i) Panel[i]->setVisible(i + 1 == n);
  // Enter goes forward; the focus goes to the ZIP, else to the way forward.
  QPushButton* forward[] = {Button2, Button4, Button6, Button8, Button10};
  if (n < 1 || n > 5) return;
  forward[n - 1]->setDefault(true);
  if (n == 2)
    edZip->setFocus();
  else
    forward[n - 1]->setFocus();
}

void TfrmDistance::InitializeNumericLabels() {
  // onRow holds when the database cursor is open and is either not plainly browsing or placed on
  // globals::CurrentDB's row. Otherwise every caption falls back to the "not defined" text.
  dbe::Cursor* row = main_.tblDatabase.get();
  const bool onRow = row && row->isOpen() &&
                     (row->state() != dbe::State::Browse || logutil::FindDatabaseRow(*row, globals::CurrentDB));
  for (int n = 1; n <= 5; ++n) {
    QString label;
    if (onRow) {
      const dbe::Field* f = row->findField("Num" + std::to_string(n));
      if (f) label = QString::fromStdString(f->asString());
    }
    // An empty or missing label for Num2 shows "Numeric 2 (not defined)".
    rbNum[n - 1]->setText(label.isEmpty() ? QStringLiteral("Numeric %1 (not defined)").arg(n) : label);
  }
}

void TfrmDistance::btNumericClick() {
  settings::EditNumericLabels(main_, this);   // lays out the user pages after OK
  // The captions are read again so that renamed fields show at once.
  InitializeNumericLabels();
}

void TfrmDistance::btArrangeClick() { settings::EditUserTabs(main_, this); }

// Opens the lat/long table (tables::kLatLong) read-only and shared on first use, and keeps it for
// the dialog's life so later runs reuse it. A failed open returns false, the same as an unplaced
// ZIP.
bool TfrmDistance::getLatLong(const QString& zip, double& latitude, double& longitude) {
  if (!tblLat || !tblLat->isOpen()) {
    try {
      auto c = dbe::Session::instance().database(globals::kAlias).table(tables::kLatLong);
      c->setReadOnly(true);
      c->open(dbe::OpenMode::Shared);
      // Stored only after a successful open, so a failed attempt is tried again on the next call.
      tblLat = std::move(c);
    } catch (const std::exception&) {
      return false;
    }
  }
  return distance::getLatLong(*tblLat, zip, latitude, longitude);
}

// Acts on the current caption; a start while a run is already active is ignored.
void TfrmDistance::Button10Click() {
  const QString caption = Button10->text();
  if (caption == QLatin1String("Close")) {
    accept();
    return;
  }
  if (caption == QLatin1String("Abort")) {
    distanceAbort = true;
    return;
  }
  if (distanceRunning) return;
  run();
  // reject() set closeAfterRun_ during the run; the window closes only now that run() has
  // returned.
  if (closeAfterRun_) QDialog::reject();
}

void TfrmDistance::run() {
  distanceRunning = true;
  distanceAbort = false;
  closeAfterRun_ = false;
  // The caption becomes "Abort" before any work starts, so a click during message pumping stops
  // the run instead of starting another.
  Button10->setText(QStringLiteral("Abort"));
  const QString zip = edZip->text();
  // The home coordinates are kept in the dialog's fields. On failure the caption goes back to
  // "OK", so the ZIP can be corrected on page 2 and the run tried again.
  if (!getLatLong(zip, homeLatitude, homeLongitude)) {
    utility::ShowErrorBox(QStringLiteral("Zipcode %1 is invalid or cannot be located").arg(zip), this);
    distanceRunning = false;
    Button10->setText(QStringLiteral("OK"));
    return;
  }
  dbe::Cursor* contacts = main_.tblContact.get();
  // The main window's pending edit must be posted first; if the contacts can't be used the run
  // ends quietly with "OK" restored.
  if (!contacts || !contacts->isOpen() || !mainutil::PostPendingEdit(*contacts)) {
    distanceRunning = false;
    Button10->setText(QStringLiteral("OK"));
    return;
  }
  distance::RunOptions options;
  // Each checked radio overwrites numField, so the checked one decides the target field.
  for (int n = 1; n <= 5; ++n)
    if (rbNum[n - 1]->isChecked()) options.numField = n;
  options.inMiles = rbMiles->isChecked();
  options.homeLatitude = homeLatitude;
  options.homeLongitude = homeLongitude;
  int count = 0;
  // Only the message is kept, so the hourglass is gone before the error is shown.
  std::optional<std::runtime_error> failure;
  {
    ui::HourGlass wait;
    try {
      // Each contact written stamps the database row too: group those writes.
      dbe::BulkScope databaseRows = contacts->database().bulk(tables::kDatabase);
      // The pump decides when the callback refreshes the count and lets events through, so Abort
      // clicks and close requests reach the dialog during the run.
      ui::PumpTimer pump;
      distance::ComputeDistances(*contacts, *tblLat, options,
                                 [this, &pump](int n) {
                                   if (distanceAbort) return false;
                                   if (pump.due()) {
                                     lblCount->setText(QStringLiteral("Working %1").arg(n));
                                     ui::processMessages();
                                   }
                                   // The run also stops when the application is closing down.
                                   return !QCoreApplication::closingDown();
                                 },
                                 count);
      // Reached only when ComputeDistances returned without raising.
      databaseRows.end();
    } catch (const std::exception& e) {
      failure.emplace(e.what());
    }
  }
  lblCount->clear();
  distanceRunning = false;
  if (failure) {
    // The run ends here, ready to start again.
    Button10->setText(QStringLiteral("OK"));
    ui::showException(*failure);
    return;
  }
  distanceRunning = false;
  // Success leaves "Close" on the button, so the next click closes the dialog unless the user
  // first goes back a page.
  Button10->setText(QStringLiteral("Close"));
  ui::messageBox(QStringLiteral("%1 contacts updated.").arg(count), QString(), ui::Icon::None, ui::Buttons::Ok,
                 ui::Sound::None, this);
}

void TfrmDistance::reject() {
  if (distanceRunning) {
    // Closing during a run stops it first; the window closes when it ends.
    distanceAbort = true;
    closeAfterRun_ = true;
    return;
  }
  QDialog::reject();
}

// While a run is active the close is refused and turned into a stop request through reject().
void TfrmDistance::closeEvent(QCloseEvent* e) {
  if (distanceRunning) {
    e->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(e);
}

// ---- entry -------------------------------------------------------------------------------------

void Computedistances1Click(ContactScreen& main) {
  dbe::Cursor* contacts = main.tblContact.get();
  if (!contacts || !contacts->isOpen() || !mainutil::PostPendingEdit(*contacts)) return;
  // The contact shown before the wizard opens is remembered by bookmark and returned to
  // afterwards; an empty table has no such row.
  const dbe::Bookmark here = contacts->isEmpty() ? dbe::Bookmark{} : contacts->bookmark();
  {
    // Scoped so the dialog and its lat/long cursor are gone before the cursor moves back.
    TfrmDistance w(main, main.screenWindow());
    w.exec();
  }
  try {
    if (here.valid()) contacts->gotoBookmark(here);
  } catch (const std::exception&) {
    // The contact is no longer shown (for instance filtered out by its new value).
  }
}
