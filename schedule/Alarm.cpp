#include "schedule/Alarm.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/PictureDelegate.h"
#include "schedule/Snooze.h"

#include <cassert>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

const char* const kDueAlarmFilter = "(Alarm = \"T\") AND (Completed <> \"T\") AND (AlarmTime <> \"\")";

namespace {

namespace text {
const char* const kCaption = "Ombrex Alarms";
const char* const kGridHint = "List of alarms for today only";
const char* const kClearAll = "C&lear all";
const char* const kClearAllHint = "Clear all alarms";
const char* const kSnooze = "&Snooze";
const char* const kSnoozeHint = "Put off alarm until a later time";
const char* const kClear = "&Clear";
const char* const kClearHint = "Clear only selected alarm";
const char* const kSnoozeAll = "Snooze &All";
const char* const kSnoozeAllHint = "Put off ALL alarms for later";
const char* const kGotoContact = "Go&to contact";
const char* const kGotoContactHint = "Goto contact belonging to alarm";
const char* const kGotoEvent = "&Goto event";
const char* const kGotoEventHint = "Goto selected event";
const char* const kClose = "Close";
const char* const kDisable = "&Disable alarm";
const char* const kDisableHint = "Disable alarms for this session";
const char* const kHelp = "&Help";
const char* const kNoAlarms = "There are no alarms set for today.";
const char* const kBeepInstead = "The alarm beeps instead.";
const char* const kDisableQuestion =
    "Temporarily disable the alarms for this session?  Exit and restart Ombrex to re-enable.";
const char* const kPastMidnight =
    "An alarm can only be snoozed up to 23:59 of its day.  Choose \"1 day\" to put it off until tomorrow.";
const char* const kNoFreeTime = "The %1 event cannot be moved to %2: every second from %3 to 23:59:59 is taken.";
const char* const kAlarmGoes =
    "This alarm goes with the database %1, which another program is deleting: it was not changed.";
const char* const kContactGoes =
    "The contact of this alarm goes with the database %1, which another program is deleting: it is not shown.";
const char* const kAlarmsGo =
    "The alarms of the database %1 go with it (another program is deleting it): they were not changed.";
// Column titles.
const char* const kAlarmTitle = "Alarm";
const char* const kWhenTitle = "When";
const char* const kTypeTitle = "Type";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

constexpr int kHelpContext = 4100;
constexpr int kMsPerDay = 24 * 60 * 60 * 1000;
constexpr int kLastMinuteMs = kMsPerDay - 60 * 1000;   // 23:59:00
constexpr int kLastSecondMs = kMsPerDay - 1000;        // 23:59:59
constexpr int kDayEndMs = kMsPerDay - 1;               // 23:59:59.999

// The settings file's section of the alarm sound.
const char* const kSection = "Alarm";

// A snooze refused before the row was touched; the text is shown as an error.
struct SnoozeRefused {
  QString text;
};

QDate dateOf(const dbe::Field& f) { return f.isNull() ? QDate() : utility::dateOfDay(f.asDate().day); }
QTime timeOf(const dbe::Field& f) { return QTime::fromMSecsSinceStartOfDay(f.isNull() ? 0 : f.asTime().ms); }
dbe::Date dayValue(const QDate& d) { return dbe::Date{utility::dayOfDate(d)}; }
dbe::Time timeValue(const QTime& t) { return dbe::Time{t.isValid() ? t.msecsSinceStartOfDay() : 0}; }
QString textOf(const dbe::Field& f) { return QString::fromStdString(f.asString()); }

// The first time from `from` upward, in whole seconds, at which `date` holds
// no event of that contact and kind. A row moved onto another day is never
// on that day already, so every row found there is another event.
QTime freeTimeOnDay(const QString& recno, const QString& kind, const QDate& date, const QTime& from) {
  auto events = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
  events->open();
  const std::string key = recno.toStdString(), type = kind.toStdString();
  int ms = from.msecsSinceStartOfDay();
  while (events->findKey({dayValue(date), dbe::Time{ms}, key, type})) {
    if (ms >= kLastSecondMs) {
      throw dbe::KeyViolation(tr8(text::kNoFreeTime)
                                  .arg(kind, date.toString(utility::ShortDateFormat()),
                                       from.toString(QStringLiteral("HH:mm:ss")))
                                  .toStdString(),
                              tables::kEvent);
    }
    ms = (ms / 1000 + 1) * 1000;
  }
  return QTime::fromMSecsSinceStartOfDay(ms);
}

// The event kinds' pictures (from BITMAPS.DB) in the Type column.
using TypePictureDelegate = ui::data::PictureDelegate;

// A strip of four frames of a swinging bell.
QPixmap bellStrip() {
  constexpr int size = 32;
  const int angles[] = {-18, 0, 18, 0};
  QPixmap strip(size * 4, size);
  strip.fill(Qt::white);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 4; ++i) {
    p.save();
    p.translate(i * size + size / 2.0, 4);
    p.rotate(angles[i]);
    QPainterPath bell;
    bell.moveTo(-10, 20);
    bell.cubicTo(-10, 2, -6, 2, 0, 2);
    bell.cubicTo(6, 2, 10, 2, 10, 20);
    bell.lineTo(12, 22);
    bell.lineTo(-12, 22);
    bell.closeSubpath();
    p.setPen(QPen(QColor(120, 80, 0), 1.5));
    p.setBrush(QColor(240, 190, 40));
    p.drawPath(bell);
    p.setBrush(QColor(120, 80, 0));
    p.drawEllipse(QPointF(0, 24), 2.5, 2.5);
    p.restore();
  }
  return strip;
}

// Visits every row the alarm list shows. The rows are taken before the first
// visit, so a row that a change keeps in the list is not met again; a row
// gone meanwhile is passed over.
void forEachListed(dbe::Cursor& t, const std::function<void()>& visit) {
  std::vector<dbe::Bookmark> listed;
  for (t.first(); !t.eof() && !t.isEmpty(); t.next()) listed.push_back(t.bookmark());
  for (const dbe::Bookmark& b : listed) {
    try {
      t.gotoBookmark(b);
    } catch (const dbe::RecordNotFound&) {
      continue;   // no longer listed
    }
    visit();
  }
}

// The logical databases of the rows a walk changes, each held for writing
// while the object lives (a deletion waits for the walk); a row whose
// database another program is deleting goes with it and is passed over.
class DatabaseHolds {
 public:
  explicit DatabaseHolds(dbe::Database& db) : db_(db) {}
  // True when the row of database `name` may be changed.
  bool mayChange(const QString& name) {
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty() || held_.count(key)) return true;
    if (passedOver_.contains(name.trimmed(), Qt::CaseInsensitive)) return false;
    auto hold = common::HoldDatabaseForWriting(db_, name.trimmed(), nullptr);
    if (!hold) {
      passedOver_ << name.trimmed();
      return false;
    }
    held_[key] = std::move(hold);
    return true;
  }
  // The databases being deleted whose rows were passed over.
  const QStringList& passedOver() const { return passedOver_; }

 private:
  dbe::Database& db_;
  std::map<QString, std::unique_ptr<dbe::NameHold>> held_;
  QStringList passedOver_;
};

// Switches off the alarm of the current row; an edit that fails is cancelled
// and the error passed on.
void clearCurrentAlarm(dbe::Cursor& t) {
  try {
    t.edit();
    t.fieldByName("Alarm").setAsBoolean(false);
    t.post();
  } catch (const std::exception&) {
    if (t.state() != dbe::State::Browse) t.cancel();
    throw;
  }
}

}  // namespace

void SetAlarmRange(dbe::Cursor& events, const QDateTime& now, bool allOfToday, const QDateTime& carriedFrom) {
  const QDate today = now.date();
  std::vector<dbe::Value> low{dayValue(today), dbe::Time{0}};
  if (carriedFrom.isValid() && carriedFrom.date().addDays(1) == today) {
    low = {dayValue(carriedFrom.date()), dbe::Time{qMin(carriedFrom.time().msecsSinceStartOfDay(), kLastMinuteMs)}};
  }
  const std::vector<dbe::Value> high{dayValue(today),
                                     dbe::Time{allOfToday ? kDayEndMs : now.time().msecsSinceStartOfDay()}};
  events.setIndexName("iAlarmDateTime");   // drops any range
  events.setFilter(kDueAlarmFilter);
  events.setFiltered(true);
  events.setRange(low, high);
}

// ---- the window ------------------------------------------------------------------

TfrmAlarm::TfrmAlarm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));
  resize(720, 300);

  tblEventAlarm = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
  dbe::Cursor& t = *tblEventAlarm;
  t.addCalculatedField("timediff", dbe::FieldType::Alpha, 18);
  t.addCalculatedField("bmp", dbe::FieldType::Alpha, 10);
  t.addLookupField("First", tables::kContact, "Recno", "Recno", "FirstName", 10);
  t.addLookupField("Last", tables::kContact, "Recno", "Recno", "LastName", 15);
  t.addLookupField("Company", tables::kContact, "Recno", "Recno", "Company", 15);
  t.addLookupField("DB", tables::kContact, "Recno", "Recno", "DB", 8);
  t.onCalcFields = [](dbe::Cursor& c) {
    const QTime now = common::Now().time();
    c.fieldByName("timediff").setAsString(
        utility::TimeDifferenceText(true, timeOf(c.fieldByName("AlarmTime")), now).toStdString());
    c.fieldByName("bmp").setAsString(c.fieldByName("Type").asString());
  };

  dsEventAlarm = new ui::data::DataSource(this);
  dsEventAlarm->setCursor(tblEventAlarm.get());

  anAlarm = new TAnimated(this);
  anAlarm->setBitMap(bellStrip());
  anAlarm->setFrameCount(4);
  anAlarm->setFixedSize(32, 32);
  anAlarm->setTransparentColor(Qt::white);
  anAlarm->setInterval(150);
  anAlarm->setLoop(true);
  anAlarm->installEventFilter(this);

  wwDBGrid1 = new ui::data::DbGrid(this);
  wwDBGrid1->setToolTip(tr8(text::kGridHint));
  wwDBGrid1->setReadOnly(true);
  wwDBGrid1->setDataSource(dsEventAlarm);
  wwDBGrid1->setColumns({
      {QStringLiteral("AlarmTime"), tr8(text::kAlarmTitle), 10},
      {QStringLiteral("timediff"), tr8(text::kWhenTitle), 15},
      {QStringLiteral("EventTime"), QString(), 12},
      {QStringLiteral("bmp"), tr8(text::kTypeTitle), 5},
      {QStringLiteral("First"), QString(), 9},
      {QStringLiteral("Last"), QString(), 15},
      {QStringLiteral("Company"), QString(), 15},
      {QStringLiteral("DB"), QString(), 8},
      {QStringLiteral("DateAdded"), QString(), 10},
      {QStringLiteral("TimeAdded"), QString(), 10},
  });
  wwDBGrid1->setItemDelegateForColumn(wwDBGrid1->columnPosition(QStringLiteral("bmp")),
                                      new TypePictureDelegate(wwDBGrid1));
  wwDBGrid1->viewport()->installEventFilter(this);

  const auto button = [this](const char* caption, const char* hint) {
    auto* b = new QPushButton(tr8(caption), this);
    b->setAutoDefault(false);
    if (hint) b->setToolTip(tr8(hint));
    return b;
  };
  btSnooze = button(text::kSnooze, text::kSnoozeHint);
  btSnoozeAll = button(text::kSnoozeAll, text::kSnoozeAllHint);
  btClear = button(text::kClear, text::kClearHint);
  btClearAll = button(text::kClearAll, text::kClearAllHint);
  btGotoContact = button(text::kGotoContact, text::kGotoContactHint);
  btGotoEvent = button(text::kGotoEvent, text::kGotoEventHint);
  btDisable = button(text::kDisable, text::kDisableHint);
  btClose = button(text::kClose, nullptr);
  btHelp = button(text::kHelp, nullptr);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btSnooze, btSnoozeAll, btClear, btClearAll, btGotoContact, btGotoEvent, btDisable, btClose,
                         btHelp})
    buttons->addWidget(b);
  auto* top = new QHBoxLayout;
  top->addWidget(anAlarm, 0, Qt::AlignTop);
  top->addWidget(wwDBGrid1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);

  connect(btSnooze, &QPushButton::clicked, this, &TfrmAlarm::btSnoozeClick);
  connect(btSnoozeAll, &QPushButton::clicked, this, &TfrmAlarm::btSnoozeAllClick);
  connect(btClear, &QPushButton::clicked, this, &TfrmAlarm::btClearClick);
  connect(btClearAll, &QPushButton::clicked, this, &TfrmAlarm::btClearAllClick);
  connect(btGotoContact, &QPushButton::clicked, this, &TfrmAlarm::btGotoContactClick);
  connect(btGotoEvent, &QPushButton::clicked, this, &TfrmAlarm::btGotoEventClick);
  connect(btDisable, &QPushButton::clicked, this, &TfrmAlarm::btDisableClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmAlarm::btHelpClick);
}

TfrmAlarm::~TfrmAlarm() {
  // The grid lets go of the cursor before the cursor goes.
  dsEventAlarm->setCursor(nullptr);
}

bool TfrmAlarm::addDaysMinutes(int days, int minutes, QTime& time, QDate& date) {
  const int seconds = (time.isValid() ? time.msecsSinceStartOfDay() : 0) / 1000;
  QTime moved = QTime::fromMSecsSinceStartOfDay(seconds * 1000);
  if (minutes > 0) {
    const qint64 ms = qint64(seconds) * 1000 + qint64(minutes) * 60 * 1000;
    if (ms >= kMsPerDay) return false;
    moved = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
  }
  time = moved;
  if (days > 0) date = date.addDays(days);
  return true;
}

void TfrmAlarm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TfrmAlarm::hideEvent(QHideEvent* event) {
  stopSound();
  anAlarm->setPlay(false);
  QDialog::hideEvent(event);
}

void TfrmAlarm::mousePressEvent(QMouseEvent* event) {
  stopSound();
  QDialog::mousePressEvent(event);
}

bool TfrmAlarm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    stopSound();
    if (watched == anAlarm) anAlarm->setPlay(!anAlarm->Play());
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmAlarm::FormShow() {
  readAlarmSetting();
  try {
    if (!tblEventAlarm->isOpen()) tblEventAlarm->open();
    SetAlarmRange(*tblEventAlarm, common::Now(), allOfToday, carriedFrom);
    loadTypePictures();
  } catch (const std::exception& e) {
    ui::showException(e);
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  wwDBGrid1->refresh();
  wwDBGrid1->fitColumns();
  if (tblEventAlarm->isEmpty()) {
    setListEnabled(false);
    utility::ShowErrorBox(tr8(text::kNoAlarms), this);
    // Closing from inside the showing would leave the modal loop waiting.
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  anAlarm->setPlay(true);
  playAlarmSound();
}

void TfrmAlarm::readAlarmSetting() {
  const sys::WinIniFile ini(utility::SettingsFilePath());
  continuousSound = ini.readBool(tr8(kSection), QStringLiteral("QCont"), true);
  soundFile = ini.readString(tr8(kSection), QStringLiteral("File"));
}

QString TfrmAlarm::soundProblemSaid;

void TfrmAlarm::playAlarmSound() {
  ui::SoundService* sound = ui::soundService();
  if (utility::IsBlankText(soundFile)) {
    sound->beep(ui::Sound::Exclamation);
    return;
  }
  // "~/..." is in the home folder, as every file or folder typed. The file
  // is read once through the gate and played from that reading (a FIFO or
  // another user's link in its place is not read): one that fails gets the
  // beep, and why is said once a run (the alarms come back every minute).
  QString why;
  const QString file = sys::typedFile(soundFile, &why);
  if (!file.isEmpty() && sound->playWav(file, continuousSound, &why)) return;
  sound->beep(ui::Sound::Exclamation);
  if (why == soundProblemSaid) return;
  soundProblemSaid = why;
  utility::ShowInfoBox(why + QLatin1Char(' ') + tr8(text::kBeepInstead), this);
}

void TfrmAlarm::stopSound() { ui::soundService()->stop(); }

void TfrmAlarm::setListEnabled(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(wwDBGrid1), static_cast<QWidget*>(btClearAll),
                     static_cast<QWidget*>(btSnooze), static_cast<QWidget*>(btClear),
                     static_cast<QWidget*>(btSnoozeAll), static_cast<QWidget*>(btGotoContact),
                     static_cast<QWidget*>(btGotoEvent), static_cast<QWidget*>(btDisable)})
    w->setEnabled(on);
}

void TfrmAlarm::loadTypePictures() {
  auto* delegate = static_cast<TypePictureDelegate*>(
      wwDBGrid1->itemDelegateForColumn(wwDBGrid1->columnPosition(QStringLiteral("bmp"))));
  if (!delegate || !delegate->pictures.isEmpty()) return;
  // The pictures only dress the list: a table without them leaves the kinds as words.
  delegate->pictures = common::EventKindPictures(dbe::Session::instance().database(globals::kAlias));
}

void TfrmAlarm::refreshList() {
  tblEventAlarm->refresh();
  if (tblEventAlarm->isEmpty()) tblEventAlarm->first();
  wwDBGrid1->refresh();
}

void TfrmAlarm::closeWhenEmpty() {
  if (tblEventAlarm->isEmpty()) accept();
}

bool TfrmAlarm::rowGone() {
  dbe::Cursor& t = *tblEventAlarm;
  if (!t.isEmpty()) {
    try {
      t.gotoBookmark(t.bookmark());   // read again from the table
      return false;
    } catch (const dbe::RecordNotFound&) {
    }
  }
  refreshList();
  closeWhenEmpty();
  return true;
}

bool TfrmAlarm::goesWithItsDatabase(const char* what, std::unique_ptr<dbe::NameHold>& hold) {
  const QString name = textOf(tblEventAlarm->fieldByName("DB")).trimmed();
  if (name.isEmpty()) return false;   // the contact is gone: the row says so itself
  hold = common::HoldDatabaseForWriting(tblEventAlarm->database(), name, nullptr);
  if (hold) return false;
  utility::ShowErrorBox(tr8(what).arg(name), this);
  return true;
}

// Snoozes the alarm under the cursor and posts it. Throws SnoozeRefused when
// a minute snooze would pass midnight, the engine's error when the row cannot
// be written (the row then keeps its values).
void TfrmAlarm::snoozeCurrent(int days, int minutes) {
  dbe::Cursor& t = *tblEventAlarm;
  const QDate eventDate = dateOf(t.fieldByName("EventDate"));
  const QTime eventTime = timeOf(t.fieldByName("EventTime"));
  const QString recno = textOf(t.fieldByName("Recno"));
  const QString type = textOf(t.fieldByName("Type"));
  const QTime timeAdded = timeOf(t.fieldByName("TimeAdded"));
  const QDateTime now = common::Now();

  QDate date = eventDate;
  QTime time = now.time();
  if (!addDaysMinutes(days, minutes, time, date)) throw SnoozeRefused{tr8(text::kPastMidnight)};
  // An alarm of the day before (listed by the first scan after midnight) is
  // put off from today, not onto the day that is over.
  if (date < now.date()) date = now.date();
  // On another day the event takes the first free second from its own time,
  // so a repeat already there keeps its key.
  const QTime newEventTime = date == eventDate ? eventTime : freeTimeOnDay(recno, type, date, eventTime);
  const QTime alarmTime = common::FreeEventTime(recno, type, date, time, timeAdded);
  try {
    t.edit();
    t.fieldByName("AlarmTime").setAsTime(timeValue(alarmTime));
    t.fieldByName("EventDate").setAsDate(dayValue(date));
    t.fieldByName("EventTime").setAsTime(timeValue(newEventTime));
    t.post();
  } catch (...) {
    if (t.state() != dbe::State::Browse) t.cancel();
    throw;
  }
}

void TfrmAlarm::btSnoozeClick() {
  stopSound();
  if (rowGone()) return;
  std::unique_ptr<dbe::NameHold> hold;
  if (goesWithItsDatabase(text::kAlarmGoes, hold)) return;
  hold.reset();   // not held while the question is open
  TfrmSnooze snooze(this);
  if (snooze.exec() != QDialog::Accepted) return;
  if (snooze.snoozeDays == 0 && snooze.snoozeMinutes == 0) return;
  if (rowGone() || goesWithItsDatabase(text::kAlarmGoes, hold)) return;
  try {
    snoozeCurrent(snooze.snoozeDays, snooze.snoozeMinutes);
  } catch (const SnoozeRefused& r) {
    utility::ShowErrorBox(r.text, this);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  refreshList();
  closeWhenEmpty();
}

void TfrmAlarm::btSnoozeAllClick() {
  stopSound();
  TfrmSnooze snooze(this);
  if (snooze.exec() != QDialog::Accepted || (snooze.snoozeDays == 0 && snooze.snoozeMinutes == 0)) {
    accept();
    return;
  }
  // The listed alarms are taken first, so an alarm a snooze keeps in the
  // list (a minute snooze in the whole-day view) is not met again.
  dbe::Cursor& t = *tblEventAlarm;
  std::optional<SnoozeRefused> refused;
  std::exception_ptr failed;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  t.disableControls();
  DatabaseHolds holds(t.database());
  try {
    forEachListed(t, [&] {
      if (!holds.mayChange(textOf(t.fieldByName("DB")))) return;
      snoozeCurrent(snooze.snoozeDays, snooze.snoozeMinutes);
      QApplication::processEvents();
    });
  } catch (const SnoozeRefused& r) {
    refused = r;
  } catch (...) {
    failed = std::current_exception();
  }
  t.enableControls();
  QApplication::restoreOverrideCursor();
  if (!holds.passedOver().isEmpty())
    utility::ShowErrorBox(tr8(text::kAlarmsGo).arg(holds.passedOver().join(QStringLiteral(", "))), this);
  if (!refused && !failed && holds.passedOver().isEmpty()) {
    accept();
    return;
  }
  // Stopped at an alarm: those before it stay snoozed, the list shows the rest.
  if (refused) utility::ShowErrorBox(refused->text, this);
  if (failed) {
    try {
      std::rethrow_exception(failed);
    } catch (const std::exception& e) {
      ui::showException(e);
    } catch (...) {
      ui::showUnknownException();
    }
  }
  refreshList();
  closeWhenEmpty();
}

void TfrmAlarm::btClearClick() {
  stopSound();
  dbe::Cursor& t = *tblEventAlarm;
  if (rowGone()) return;
  std::unique_ptr<dbe::NameHold> hold;
  if (goesWithItsDatabase(text::kAlarmGoes, hold)) return;
  try {
    clearCurrentAlarm(t);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  refreshList();
  closeWhenEmpty();
}

void TfrmAlarm::btClearAllClick() {
  stopSound();
  dbe::Cursor& t = *tblEventAlarm;
  DatabaseHolds holds(t.database());
  try {
    forEachListed(t, [&] {
      if (holds.mayChange(textOf(t.fieldByName("DB")))) clearCurrentAlarm(t);
    });
  } catch (const std::exception& e) {
    if (t.state() != dbe::State::Browse) t.cancel();
    ui::showException(e);
    refreshList();
    closeWhenEmpty();
    return;
  }
  if (holds.passedOver().isEmpty()) {
    accept();
    return;
  }
  utility::ShowErrorBox(tr8(text::kAlarmsGo).arg(holds.passedOver().join(QStringLiteral(", "))), this);
  refreshList();
  closeWhenEmpty();
}

void TfrmAlarm::btDisableClick() {
  stopSound();
  const int answer = ui::messageBox(tr8(text::kDisableQuestion), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                                    ui::Sound::None, this);
  if (answer == ui::IdYes && disableAlarms) disableAlarms();
  accept();
}

void TfrmAlarm::btGotoContactClick() {
  stopSound();
  if (rowGone()) return;
  const QString recno = textOf(tblEventAlarm->fieldByName("Recno")).left(50);
  const QString db = textOf(tblEventAlarm->fieldByName("DB")).left(10);
  if (recno.isEmpty() || db.isEmpty()) return;   // the contact no longer exists
  {
    // A contact being deleted with its database is not handed over.
    std::unique_ptr<dbe::NameHold> hold;
    if (goesWithItsDatabase(text::kContactGoes, hold)) return;
  }
  if (gotoContact) gotoContact(db, recno);
  accept();
}

void TfrmAlarm::btGotoEventClick() {
  stopSound();
  if (rowGone()) return;
  assert(openEvent);   // given by the window's maker
  const dbe::Cursor& t = *tblEventAlarm;
  openEvent(this, dateOf(t.fieldByName("EventDate")), timeOf(t.fieldByName("EventTime")),
            textOf(t.fieldByName("Recno")), textOf(t.fieldByName("Type")));
  refreshList();
  closeWhenEmpty();
}

void TfrmAlarm::btHelpClick() {
  stopSound();
  if (showHelp) showHelp(kHelpContext);
}
