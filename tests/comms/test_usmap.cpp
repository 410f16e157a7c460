// The US map window over a small data folder: the clocks of their places,
// the marks and distances of the contacts, the state under the pointer and
// the settings it keeps.
#include "Tables.h"
#include "TestEnv.h"
#include "comms/CClock.h"
#include "comms/MapGeo.h"
#include "comms/usmap.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/data/DataSource.h"

#include <QAction>
#include <QDir>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QString hhmm(const QTime& t) { return t.toString(QStringLiteral("hh:mm")); }
QString hhmm(const TClock::Shown& t) { return hhmm(QTime(t.hour, t.minute)); }

QStringList times(const std::array<QTime, 6>& t) {
  QStringList out;
  for (const QTime& x : t) out << hhmm(x);
  return out;
}

void setZip(dbe::Cursor& c, const char* zip) {
  c.edit();
  c.fieldByName("Zip").setAsString(zip);
  c.post();
}

class UsMap : public ::testing::Test {
 protected:
  void SetUp() override {
    db = &testenv::installDataFolder();
    common::SetClock([] { return QDateTime(QDate(2025, 1, 15), QTime(22, 10)); });
    // The run's time format under en_US, as start-up normalises it.
    utility::SetLongTimeFormat(QStringLiteral("h:mm AP"));
    contacts = testenv::openTable(*db, tables::kContact);
    // Three contacts: Columbus OH, Chicago, Denver.
    contacts->first();
    for (const char* zip : {"43215", "60601", "80202"}) {
      setZip(*contacts, zip);
      contacts->next();
    }
    contacts->first();
    ds.setCursor(contacts.get());
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeString(QStringLiteral("frmUSMap"), QStringLiteral("Mapzip"), QStringLiteral("95814"));
  }
  void TearDown() override { common::SetClock(nullptr); }

  // The colour at the place of `zip`; red when any pixel of its dot is red
  // (the blue line from home starts on the red dot).
  static QRgb at(const TfrmUSAMap& w, const char* zip) {
    static const std::map<std::string, QPointF> places = {
        {"95814", {121.494, 38.58}}, {"43215", {83.005, 39.967}}, {"60601", {87.618, 41.886}}, {"80202", {104.999, 39.752}}};
    const QPointF p = places.at(zip);
    const QPoint c = usmap::MapPixel(p.x(), p.y());
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (w.map().pixel(c + QPoint(dx, dy)) == qRgb(255, 0, 0)) return qRgb(255, 0, 0);
    return w.map().pixel(c);
  }

  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> contacts;
  ui::data::DataSource ds;
};

}  // namespace

TEST(UsMapClocks, EachClockIsItsPlacesOwnTimeAtThePcsInstant) {
  // A PC whose clock runs in UTC: 22:10 UTC in January and July.
  EXPECT_EQ(times(usmap::ClockTimes(QDateTime(QDate(2025, 1, 15), QTime(22, 10), Qt::UTC))),
            QStringList({"14:10", "15:10", "16:10", "17:10", "22:10", "09:10"}));
  EXPECT_EQ(times(usmap::ClockTimes(QDateTime(QDate(2025, 7, 15), QTime(22, 10), Qt::UTC))),
            QStringList({"15:10", "16:10", "17:10", "18:10", "23:10", "08:10"}));
  // The same instant given in another zone shows the same.
  EXPECT_EQ(times(usmap::ClockTimes(QDateTime(QDate(2025, 1, 15), QTime(22, 10), Qt::UTC)
                                        .toTimeZone(QTimeZone("Asia/Tokyo")))),
            QStringList({"14:10", "15:10", "16:10", "17:10", "22:10", "09:10"}));
  // Eastern has sprung forward, Central not yet.
  EXPECT_EQ(times(usmap::ClockTimes(QDateTime(QDate(2026, 3, 8), QTime(7, 30), Qt::UTC))),
            QStringList({"23:30", "00:30", "01:30", "03:30", "07:30", "18:30"}));
  // Inside the skipped hours and at both readings of the repeated hours of
  // the UK, the US and Sydney: every clock is the zone database's time.
  const QDateTime instants[] = {
      QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC),  QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC),
      QDateTime(QDate(2026, 10, 4), QTime(2, 30), Qt::UTC),  QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC),
      QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC), QDateTime(QDate(2026, 11, 1), QTime(5, 30), Qt::UTC),
      QDateTime(QDate(2026, 11, 1), QTime(6, 30), Qt::UTC),  QDateTime(QDate(2026, 4, 4), QTime(15, 30), Qt::UTC),
      QDateTime(QDate(2026, 4, 4), QTime(16, 30), Qt::UTC),
  };
  const char* const places[] = {"America/Los_Angeles", "America/Denver", "America/Chicago",
                                "America/New_York",    "Europe/London",  "Australia/Sydney"};
  for (const QDateTime& at : instants) {
    const std::array<QTime, 6> shown = usmap::ClockTimes(at);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(shown[size_t(i)], at.toTimeZone(QTimeZone(places[i])).time())
          << places[i] << " " << at.toString(Qt::ISODate).toStdString();
  }
}

TEST_F(UsMap, HomeAndContactOnTheMapWithClocksAndDistances) {
  TfrmUSAMap w(contacts.get(), &ds);
  w.show();
  // The clocks at 22:10 UTC in January, whatever the home zone (Pacific).
  const char* expected[] = {"14:10", "15:10", "16:10", "17:10", "22:10", "09:10"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hhmm(w.Clock[i]->GetDisplayedNow()), QLatin1String(expected[i])) << i;
  EXPECT_TRUE(w.lbl[3]->text().contains(QStringLiteral("5:10"))) << w.lbl[3]->text().toStdString();
  EXPECT_FALSE(w.lbl[3]->text().contains(QStringLiteral("5:10:")));   // no seconds

  // Home red, the contact in Columbus blue, with its distance and zone.
  EXPECT_EQ(w.Edit1->text(), QStringLiteral("95814"));
  EXPECT_EQ(at(w, "95814"), qRgb(255, 0, 0));
  EXPECT_EQ(at(w, "43215"), qRgb(0, 0, 255));
  EXPECT_TRUE(w.Label2->text().startsWith(QStringLiteral("Approx Distance: ")));
  EXPECT_TRUE(w.Label2->text().endsWith(QStringLiteral(" mi")));
  EXPECT_EQ(w.lblTZ->text(), QStringLiteral("Timezone: Eastern"));
  w.Kilometers1->trigger();
  EXPECT_TRUE(w.Label2->text().endsWith(QStringLiteral(" km")));
  w.Kilometers1->trigger();

  // Clearing off: paging leaves a trail.
  w.Clearmap1->setChecked(false);
  contacts->next();
  contacts->next();
  EXPECT_EQ(at(w, "43215"), qRgb(0, 0, 255));
  EXPECT_EQ(at(w, "60601"), qRgb(0, 0, 255));
  EXPECT_EQ(at(w, "80202"), qRgb(0, 0, 255));
  EXPECT_EQ(w.lblTZ->text(), QStringLiteral("Timezone: Mountain"));
  // Clearing on: only the contact shown.
  w.Clearmap1->setChecked(true);
  contacts->prior();
  EXPECT_EQ(at(w, "60601"), qRgb(0, 0, 255));
  EXPECT_NE(at(w, "80202"), qRgb(0, 0, 255));

  // A contact at home: one place, no distance.
  setZip(*contacts, "95814");
  EXPECT_EQ(w.Label2->text(), QStringLiteral("Approx Distance: 0 mi"));

  // Another home ZIP, one without a zone, leaves the clocks at their places'
  // times; such a contact gets no zone line.
  w.Edit1->setText(QStringLiteral("49503"));
  EXPECT_EQ(hhmm(w.Clock[3]->GetDisplayedNow()), QStringLiteral("17:10"));
  EXPECT_EQ(hhmm(w.Clock[0]->GetDisplayedNow()), QStringLiteral("14:10"));
  setZip(*contacts, "49503");
  EXPECT_TRUE(w.lblTZ->text().isEmpty());
  EXPECT_EQ(w.Label2->text(), QStringLiteral("Approx Distance: 0 mi"));
}

TEST_F(UsMap, PointerNamesTheStateAndClosingKeepsTheSettings) {
  TfrmUSAMap w(contacts.get(), &ds);
  w.show();
  ASSERT_TRUE(w.Stateareacodes1->isChecked());
  w.Image1MouseMove(60, 100);
  EXPECT_EQ(w.lblStateName->text(), QStringLiteral("N. California"));
  // The delivered picture of the northern half, as stored.
  QPixmap ca1;
  ASSERT_TRUE(ca1.load(QDir(testenv::sourceDir()).filePath(QStringLiteral("data/bitmaps/CA1.png"))));
  EXPECT_EQ(w.imState->pixmap().toImage(), ca1.toImage());
  w.Image1MouseMove(90, 150);
  EXPECT_EQ(w.lblStateName->text(), QStringLiteral("S. California"));
  EXPECT_NE(w.imState->pixmap().toImage(), ca1.toImage());
  EXPECT_TRUE(w.lblDistance->text().endsWith(QStringLiteral(" mi")));
  w.Image1MouseMove(5, 5);   // no state: name and picture stay
  EXPECT_EQ(w.lblStateName->text(), QStringLiteral("S. California"));
  EXPECT_TRUE(w.lblDistance->text().isEmpty());

  w.Clearmap1->trigger();
  w.Kilometers1->trigger();
  w.Edit1->setText(QStringLiteral("43215"));
  w.close();
  const sys::WinIniFile ini(utility::SettingsFilePath());
  const QString s = QStringLiteral("frmUSMap");
  EXPECT_EQ(ini.readString(s, QStringLiteral("Mapzip")), QStringLiteral("43215"));
  EXPECT_EQ(ini.readString(s, QStringLiteral("TimeZone")), QStringLiteral("1"));
  EXPECT_EQ(ini.readString(s, QStringLiteral("Clear")), QStringLiteral("0"));
  EXPECT_EQ(ini.readString(s, QStringLiteral("AutoTrack")), QStringLiteral("1"));
  EXPECT_EQ(ini.readString(s, QStringLiteral("Kilo")), QStringLiteral("1"));
}
