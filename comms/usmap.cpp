// The US map window.
#include "comms/usmap.h"

#include "comms/CClock.h"
#include "comms/MapGeo.h"
#include "comms/Reference.h"
#include "comms/Stname.h"
#include "core/ContactScreen.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Help.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNavigator.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Section and window-placement identifier in the settings file. FormShow reads the keys TimeZone,
// Clear, AutoTrack, Kilo and Mapzip from it, and FormClose writes them back.
constexpr const char* kSection = "frmUSMap";
constexpr int kHelpContext = 5186;
// Indexed by the zone that usmap::UsZoneOfZip returns; dsContactDataChange uses an entry only when
// that zone is 0 or more.
constexpr const char* kZoneNames[] = {"Eastern", "Central", "Mountain", "Pacific"};
// The order runs west to east, then London and Sydney. It must match the places array in
// ClockTimes and the Clock array, because index i of each describes the same clock.
constexpr const char* kClockNames[] = {"Pacific", "Mountain", "Central", "Eastern", "London", "Sydney"};
// Tall enough for the whole column: the names sit at y 2 (16 high), the clocks at y 18 (44 high,
// ending at 62) and the time labels at y 63 (16 high, ending at 79).
constexpr int kPanel1Height = 81;

QString tr8(const char* text) { return QString::fromUtf8(text); }

// Creates a label at an absolute position inside parent; the height defaults to 16 pixels, one
// text line.
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h = 16) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

}  // namespace

namespace usmap {

// Converts the one instant into each zone's local time and keeps only the time of day, so daylight
// saving comes from the system's zone data and not from any offset stored here.
std::array<QTime, 6> ClockTimes(const QDateTime& now) {
  static const char* const places[] = {"America/Los_Angeles", "America/Denver", "America/Chicago",
                                       "America/New_York",    "Europe/London",  "Australia/Sydney"};
  std::array<QTime, 6> out;
  for (int i = 0; i < 6; ++i) out[i] = now.toTimeZone(QTimeZone(places[i])).time();
  return out;
}

}  // namespace usmap

// Only builds and wires the widgets here. Settings, tables and the first drawing wait for the
// first show (FormShow), so nothing reads the database before the window appears.
TfrmUSAMap::TfrmUSAMap(dbe::Cursor* contacts, ui::data::DataSource* dsContact, QWidget* parent)
    : QDialog(parent), contacts_(contacts), dsContact_(dsContact) {
  setObjectName(QStringLiteral("frmUSAMap"));
  setWindowTitle(QStringLiteral("US map"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_AlwaysShowToolTips);

  // ---- menu ----
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  connect(file->addAction(QStringLiteral("Close")), &QAction::triggered, this, [this] { close(); });
  QMenu* nav = bar->addMenu(QStringLiteral("&Navigate"));
  // The loop near the end casts each index to Nav::Button, so this order has to agree with that
  // enum's First, Prior, Next, Last.
  const std::pair<const char*, QKeySequence> navItems[] = {
      {"First contact", QKeySequence(Qt::CTRL | Qt::Key_Home)},
      {"Prior contact", QKeySequence(Qt::Key_PageUp)},
      {"Next contact", QKeySequence(Qt::Key_PageDown)},
      {"Last contact", QKeySequence(Qt::CTRL | Qt::Key_End)}};
  QMenu* options = bar->addMenu(QStringLiteral("&Options"));
  // Each option is a checkable action. Its initial state comes from the settings in FormShow, not
  // from here.
  auto check = [&](const char* text) {
    QAction* a = options->addAction(tr8(text));
    a->setCheckable(true);
    return a;
  };
  Timezones1 = check("Time zones");
  Clearmap1 = check("Clear map when scrolling between contacts");
  Stateareacodes1 = check("State area codes");
  Kilometers1 = check("Distance in kilometers?");
  connect(bar->addAction(QStringLiteral("Help")), &QAction::triggered, this, [] {
    ui::HelpService::setHelpFile(utility::ProgramHelpFile());
    ui::HelpService::showContext(kHelpContext);
  });

  // ---- clocks ----
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(kPanel1Height);
  // Clocks sit 72 pixels apart starting at x 8; the sixth starts at 8 + 5 * 72 = 368 and ends at
  // 421. Each time label starts 4 pixels left and is 61 wide, so it overhangs its 53-pixel clock
  // by 4 on both sides.
  for (int i = 0; i < 6; ++i) {
    const int x = 8 + i * 72;
    auto* name = label(Panel1, tr8(kClockNames[i]), x, 2, 53);
    name->setAlignment(Qt::AlignHCenter);
    Clock[i] = new TClock(Panel1);
    Clock[i]->setObjectName(QStringLiteral("Clock%1").arg(i + 1));
    Clock[i]->setGeometry(x, 18, 53, 44);
    Clock[i]->setHourArrowColor(Qt::blue);
    Clock[i]->setMinArrowColor(QColor(0, 0, 128));
    Clock[i]->setThickHour(3);
    Clock[i]->setTimerInterval(60000);
    Clock[i]->setShadow3d(true);
    Clock[i]->setSecArrow(false);
    lbl[i] = label(Panel1, QStringLiteral("00:00"), x - 4, 63, 61);
    lbl[i]->setObjectName(QStringLiteral("lbl%1").arg(i + 1));
    lbl[i]->setAlignment(Qt::AlignHCenter);
  }
  // Only the first clock's minute event is hooked. Clock1Minute resets all six together, so one
  // signal a minute is enough.
  Clock[0]->OnMinute = [this](TClock*) { Clock1Minute(); };

  // ---- map and the rest ----
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(318);
  // map_ starts as the clean picture, and PlotCurrentPoint paints points and lines straight onto
  // it.
  map_ = stname::MapPicture();
  Image1 = new QLabel(Panel2);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The picture's empty left and top margins lie outside the panel.
  Image1->setGeometry(-32, -7, usmap::kMapWidth, usmap::kMapHeight);
  // Tracking makes the label report moves with no button held; the event filter installed next
  // hands those moves to Image1MouseMove.
  Image1->setMouseTracking(true);
  Image1->installEventFilter(this);
  showMap();
  // The distance line (Label2), the contact's city, state and ZIP, and its time zone stack 20
  // pixels apart below the map.
  Label2 = label(Panel2, QString(), 6, 228, 220);
  Label2->setObjectName(QStringLiteral("Label2"));
  lblCityStZip = label(Panel2, QString(), 6, 248, 220);
  lblCityStZip->setObjectName(QStringLiteral("lblCityStZip"));
  lblTZ = label(Panel2, QString(), 6, 268, 220);
  lblTZ->setObjectName(QStringLiteral("lblTZ"));
  auto* yourZip = label(Panel2, QStringLiteral("Your zip:"), 236, 230, 60);
  Edit1 = new QLineEdit(Panel2);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setToolTip(QStringLiteral("Your zipcode within the U.S."));
  Edit1->setGeometry(300, 226, 90, 22);
  yourZip->setBuddy(Edit1);
  DBNavigator1 = new ui::data::DbNavigator(Panel2);
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  // The navigator moves the main window's contact cursor through the shared data source, and the
  // dataChanged hookup further down redraws for each new contact.
  DBNavigator1->setDataSource(dsContact_);
  using Nav = ui::data::DbNavigator;
  DBNavigator1->setVisibleButtons({Nav::First, Nav::Prior, Nav::Next, Nav::Last});
  DBNavigator1->setHints({QStringLiteral("First contact (Ctrl-PgUp key)"), QStringLiteral("Prior contact (PgUp key)"),
                          QStringLiteral("Next contact (PgDn key)"), QStringLiteral("Last contact (Ctrl-PgDn key)")});
  DBNavigator1->setGeometry(236, 256, 112, 25);
  btClose = new QPushButton(QStringLiteral("Close"), Panel2);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setGeometry(356, 286, 75, 25);
  connect(btClose, &QPushButton::clicked, this, [this] { close(); });
  // The state picture, name and distance stay hidden until the pointer moves over the map while
  // State area codes is checked.
  imState = new QLabel(Panel2);
  imState->setObjectName(QStringLiteral("imState"));
  imState->setGeometry(445, 6, 170, 170);
  imState->setAlignment(Qt::AlignCenter);
  lblStateName = label(Panel2, QString(), 445, 182, 170);
  lblStateName->setObjectName(QStringLiteral("lblStateName"));
  lblDistance = label(Panel2, QString(), 445, 202, 170);
  lblDistance->setObjectName(QStringLiteral("lblDistance"));
  for (QWidget* w : std::initializer_list<QWidget*>{imState, lblStateName, lblDistance}) w->setVisible(false);

  // Each Navigate menu item does the same thing as the navigator button with the same index.
  for (int i = 0; i < 4; ++i) {
    QAction* a = nav->addAction(tr8(navItems[i].first));
    a->setShortcut(navItems[i].second);
    connect(a, &QAction::triggered, this, [this, i] { DBNavigator1->doAction(static_cast<Nav::Button>(i)); });
  }

  // The menu bar, the clocks panel and the map panel stack with no outer margin; the trailing
  // stretch absorbs spare height when Panel1 is hidden.
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->setSpacing(3);
  all->setMenuBar(bar);
  all->addWidget(Panel1);
  all->addWidget(Panel2);
  all->addStretch();

  // Hiding or showing the clocks changes the needed height, so the fixed height is computed again.
  connect(Timezones1, &QAction::triggered, this, [this](bool on) {
    Panel1->setVisible(on);
    fitHeight(2);
  });
  // The side widgets widen the window out to imState's right edge; without them the width ends at
  // the Close button.
  connect(Stateareacodes1, &QAction::triggered, this, [this](bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{imState, lblStateName, lblDistance}) w->setVisible(on);
    fitWidth();
  });
  // A redraw recomputes the distance text in the newly chosen unit.
  connect(Kilometers1, &QAction::triggered, this, [this] { dsContactDataChange(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  if (dsContact_)
    connect(dsContact_, &ui::data::DataSource::dataChanged, this, [this](dbe::Field* f) {
      // Only a notification without a field causes a redraw; an edit of a single field of the same
      // contact is ignored.
      if (!f) dsContactDataChange();
    });

  // FormCreate
  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QString::fromUtf8(kSection);
  WinPlace1->Identifier = QString::fromUtf8(kSection);
  WinPlace1->centreWhenNotInSettingsFile();
}

TfrmUSAMap::~TfrmUSAMap() = default;

void TfrmUSAMap::showMap() { Image1->setPixmap(QPixmap::fromImage(map_)); }

// The height is the panels plus the margin plus the menu bar. Example: 318 + 3 + 81 = 402 plus the
// menu bar's height with the clocks shown, and 321 plus the menu bar with them hidden.
void TfrmUSAMap::fitHeight(int margin) {
  const int h = Panel2->height() + margin + (Panel1->isVisible() ? Panel1->height() : 0);
  setFixedHeight(h + layout()->menuBar()->sizeHint().height());
}

// The width is the right edge of the rightmost widget plus 10. Example: imState ends at 445 + 170
// - 1 = 614, giving 625; btClose ends at 430, giving 441.
void TfrmUSAMap::fitWidth() {
  const QWidget* edge = Stateareacodes1->isChecked() ? static_cast<QWidget*>(imState) : btClose;
  setFixedWidth(edge->geometry().right() + 1 + 10);
}

// Example: on a screen 1080 high, a frame 500 high whose bottom is at 1200 moves its top to 1080 -
// 500 - 25 = 555. The window moves only when one of the checks changed the frame.
void TfrmUSAMap::keepOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect area = screen->geometry();
  QRect frame = frameGeometry();
  if (frame.bottom() > area.bottom()) frame.moveTop(area.height() - frame.height() - 25);
  if (frame.right() > area.right()) frame.moveLeft(area.width() - frame.width() - 25);
  if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

// Before the first show the placement has not been restored yet, so keeping the window on screen
// would act on a position that is about to change.
void TfrmUSAMap::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (shown_) keepOnScreen();
}

// FormShow runs only on the first show; later show events, such as after a restore, neither reload
// settings nor reopen tables.
void TfrmUSAMap::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmUSAMap::FormShow() {
  const sys::WinIniFile ini(utility::SettingsFilePath());
  const QString section = QString::fromUtf8(kSection);
  Timezones1->setChecked(ini.readBool(section, QStringLiteral("TimeZone"), true));
  Clearmap1->setChecked(ini.readBool(section, QStringLiteral("Clear"), true));
  Stateareacodes1->setChecked(ini.readBool(section, QStringLiteral("AutoTrack"), true));
  Kilometers1->setChecked(ini.readBool(section, QStringLiteral("Kilo"), false));
  {
    // Blocks textChanged so that restoring the saved ZIP does not run Edit1Change before the
    // tables are open.
    const QSignalBlocker quiet(Edit1);
    Edit1->setText(ini.readString(section, QStringLiteral("Mapzip")));
  }
  Label2->clear();
  lblCityStZip->clear();
  lblTZ->clear();
  dbe::Database& db = dbe::Session::instance().database(globals::kAlias);
  // Opens both lookup tables read-only and shared. A failure leaves the pointer empty: without
  // tblLat, dsContactDataChange does nothing, and without tblBitmap the state picture is never
  // loaded.
  for (auto [cursor, name] : {std::pair{&tblLat, tables::kLatLong}, std::pair{&tblBitmap, tables::kBitmaps}}) {
    try {
      auto c = db.table(name);
      c->setReadOnly(true);
      c->open(dbe::OpenMode::Shared);
      *cursor = std::move(c);
    } catch (const std::exception&) {
      // Without the table there is nothing to plot or show.
    }
  }
  // The placement is restored first, so the fixed size set next takes precedence over any size it
  // applied, and keepOnScreen checks the final frame.
  WinPlace1->RestorePlacement();
  Panel1->setVisible(Timezones1->isChecked());
  fitHeight(3);
  fitWidth();
  keepOnScreen();
  lblStateName->clear();
  lblDistance->clear();
  // The drawing comes last because these calls return early until tblLat is open.
  dsContactDataChange();
  Edit1Change();
  Clock1Minute();
}

// Returns an empty string when there is no cursor, it is closed or empty, or the field is absent,
// so a missing contact reads as a non-US ZIP.
QString TfrmUSAMap::contactText(const char* field) const {
  if (!contacts_ || !contacts_->isOpen() || contacts_->isEmpty()) return {};
  const dbe::Field* f = contacts_->findField(field);
  return f ? QString::fromStdString(f->asString()) : QString();
}

// Without Clear map checked the old points and lines stay on map_, and each contact adds its own
// on top. A contact whose ZIP is not a US ZIP leaves the texts cleared and draws nothing.
void TfrmUSAMap::dsContactDataChange() {
  if (!isVisible() || !tblLat) return;
  Label2->clear();
  lblCityStZip->clear();
  lblTZ->clear();
  if (Clearmap1->isChecked()) {
    map_ = stname::MapPicture();
    showMap();
  }
  const QString zip = contactText("Zip");
  if (!utility::IsUsZipCode(zip)) return;
  PlotCurrentPoint(Edit1->text(), zip);
  lblCityStZip->setText(contactText("City") + QLatin1Char(' ') + contactText("State") + QLatin1Char(' ') + zip);
  const int zone = usmap::UsZoneOfZip(zip);
  // A negative zone leaves the time-zone line empty.
  if (zone >= 0) lblTZ->setText(QStringLiteral("Timezone: ") + tr8(kZoneNames[zone]));
}

// Moves tblLat to the row matching zip and reads its place; any database error counts as no match.
bool TfrmUSAMap::GotoBestMatch(const QString& zip, double& longitude, double& latitude) {
  try {
    return usmap::GotoBestMatch(*tblLat, zip) && usmap::RowPlace(*tblLat, longitude, latitude);
  } catch (const std::exception&) {
    return false;
  }
}

// Both ZIPs must be US ZIPs and only their first five characters are looked up. Home is plotted in
// red; when the contact is found with a latitude above 0, a blue line and point are added with the
// distance. The first distance argument is true when Kilometers is unchecked.
void TfrmUSAMap::PlotCurrentPoint(const QString& home, const QString& contact) {
  Label2->clear();
  if (!utility::IsUsZipCode(home) || !utility::IsUsZipCode(contact)) return;
  double homeLong = 0, homeLat = 0, long2 = 0, lat2 = 0;
  if (!GotoBestMatch(home.left(5), homeLong, homeLat)) return;
  QPainter p(&map_);
  usmap::PlotMapPoint(p, pen_, QColor(255, 0, 0), homeLong, homeLat);
  if (GotoBestMatch(contact.left(5), long2, lat2) && lat2 > 0) {
    usmap::DrawMapLineTo(p, pen_, QColor(0, 0, 255), long2, lat2);
    usmap::PlotMapPoint(p, pen_, QColor(0, 0, 255), long2, lat2);
    Label2->setText(QStringLiteral("Approx Distance: %1")
                        .arg(usmap::ApproxMapDistance(!Kilometers1->isChecked(), true, long2, lat2, homeLong, homeLat)));
  }
  // Painting must finish before map_ is converted to the pixmap shown.
  p.end();
  showMap();
}

// Acts only once the text holds exactly five digits: typing 1234 does nothing and 12345 redraws.
// UsZoneOfZip is called only for its ok flag, and the error shows just the first three characters.
void TfrmUSAMap::Edit1Change() {
  const QString text = Edit1->text();
  if (!isVisible() || utility::CountDigits(text) != 5) return;
  bool ok = false;
  usmap::UsZoneOfZip(text, &ok);
  if (!ok) {
    utility::ShowErrorBox(QStringLiteral("'%1' is not a valid integer value").arg(text.left(3)), this);
    return;
  }
  dsContactDataChange();
  Clock1Minute();
}

void TfrmUSAMap::setClocks() {
  const std::array<QTime, 6> times = usmap::ClockTimes(common::Now());
  for (int i = 0; i < 6; ++i) Clock[i]->SetTimeOffset(times[i]);
}

void TfrmUSAMap::Clock1Minute() {
  if (!isVisible()) return;
  // Set again each minute, so a daylight-saving change anywhere shows at once.
  setClocks();
  // The run's time format, as every time the program shows.
  for (int i = 0; i < 6; ++i) {
    // Each label shows what its clock actually displays, read back after setClocks, in the run's
    // long time format.
    const TClock::Shown t = Clock[i]->GetDisplayedNow();
    lbl[i]->setText(QTime(t.hour, t.minute, t.second).toString(utility::LongTimeFormat()));
  }
}

// The side widgets are shown on every move while the option is checked. stateTrackBusy_ prevents a
// new lookup while one is still running.
void TfrmUSAMap::Image1MouseMove(int x, int y) {
  if (!isVisible() || !Stateareacodes1->isChecked()) return;
  for (QWidget* w : std::initializer_list<QWidget*>{imState, lblStateName, lblDistance}) w->setVisible(true);
  if (stateTrackBusy_) return;
  stateTrackBusy_ = true;
  QString name, code;
  stname::StateAtMapPoint(x, y, name, code);
  // Off any state the distance is cleared, but the last state's picture and name stay.
  if (code.isEmpty()) {
    lblDistance->clear();
  } else {
    try {
      if (tblBitmap && tblBitmap->findKey({dbe::Value(code.toStdString())})) {
        const dbe::Blob bytes = tblBitmap->fieldByName("EventBitMap").asBlob();
        QPixmap pm;
        if (pm.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) imState->setPixmap(pm);
      }
    } catch (const std::exception&) {
      // The picture stays as it was.
    }
    lblStateName->setText(name);
    const QString home = Edit1->text();
    if (utility::IsUsZipCode(home)) {
      double homeLong = 0, homeLat = 0;
      bool known = false;
      try {
        if (tblLat) {
          // The home ZIP is found with findNearest here, not the best-match lookup used for
          // plotting. at.x() and at.y() fill the longitude and latitude positions of
          // ApproxMapDistance.
          tblLat->findNearest({dbe::Value(home.left(5).toStdString())});
          known = usmap::RowPlace(*tblLat, homeLong, homeLat);
        }
      } catch (const std::exception&) {
      }
      const QPointF at = usmap::MapPlace(x, y);
      lblDistance->setText(known ? usmap::ApproxMapDistance(!Kilometers1->isChecked(), true, homeLong, homeLat, at.x(), at.y())
                                 : QString());
    }
  }
  stateTrackBusy_ = false;
}

bool TfrmUSAMap::eventFilter(QObject* o, QEvent* e) {
  if (o == Image1 && e->type() == QEvent::MouseMove) {
    // Image1 starts at the picture's origin, so positions in its coordinates are picture pixels,
    // as Image1MouseMove expects. The event is never consumed.
    const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
    Image1MouseMove(at.x(), at.y());
  }
  return QDialog::eventFilter(o, e);
}

// Saves only once per window and only after FormShow ran; otherwise the defaults of a window never
// shown would overwrite the saved settings.
void TfrmUSAMap::FormClose() {
  if (saved_ || !shown_) return;
  saved_ = true;
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    const QString section = QString::fromUtf8(kSection);
    ini.writeString(section, QStringLiteral("Mapzip"), Edit1->text());
    ini.writeBool(section, QStringLiteral("TimeZone"), Timezones1->isChecked());
    ini.writeBool(section, QStringLiteral("Clear"), Clearmap1->isChecked());
    ini.writeBool(section, QStringLiteral("AutoTrack"), Stateareacodes1->isChecked());
    ini.writeBool(section, QStringLiteral("Kilo"), Kilometers1->isChecked());
    WinPlace1->SavePlacement();
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()), this);
  }
}

void TfrmUSAMap::closeEvent(QCloseEvent* e) {
  FormClose();
  QDialog::closeEvent(e);
}

// Closing through done (accept or reject) is a path that does not go through closeEvent, so both
// call FormClose and saved_ keeps the write to one time.
void TfrmUSAMap::done(int r) {
  FormClose();
  QDialog::done(r);
}

// The window is modal and lives on the stack, so it is destroyed when exec returns.
void ShowUsMap(ContactScreen& main) {
  TfrmUSAMap w(main.tblContact.get(), main.dsContact, main.screenWindow());
  w.exec();
}

void WireUsMap(ContactScreen& main, QAction* menuItem) {
  // Drops every connection from the menu item and speed button 23 to the screen window before
  // connecting, so wiring twice does not open two maps. Any other handlers these senders had
  // toward that window go as well.
  for (QObject* sender : {static_cast<QObject*>(menuItem), static_cast<QObject*>(main.speedButton(23))}) {
    if (!sender) continue;
    QObject::disconnect(sender, nullptr, main.screenWindow(), nullptr);
  }
  if (menuItem) QObject::connect(menuItem, &QAction::triggered, main.screenWindow(), [&main] { ShowUsMap(main); });
  QObject::connect(main.speedButton(23), &QToolButton::clicked, main.screenWindow(), [&main] { ShowUsMap(main); });
}
