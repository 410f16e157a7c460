// The distance wizard over the delivered rows: the ZIP look-up, the run on
// the main window's contacts (filters, a user index on the target field,
// Abort, a row held by another program) and the pages' checks.
#include "comms/distance.h"

#include "../contacts/MainFixture.h"
#include "Tables.h"
#include "comms/MapGeo.h"
#include "core/Common.h"
#include "core/windows/Setuser.h"
#include "platform/dbe/Types.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <map>

namespace {

dbe::Database& database() { return dbe::Session::instance().database("OMBRX"); }

std::unique_ptr<dbe::Cursor> table(const char* name) {
  auto c = database().table(name);
  c->open();
  return c;
}

// Home is Sacramento (95814); the ZIPs the contacts get in turn, with the
// place each is found at (none: -1 expected).
const QString kHome = QStringLiteral("95814");
const char* const kZips[] = {"43215", "60601-1234", "", "K1A 0B1", "00501", "44000"};

double expected(const QString& zip, bool miles) {
  static const std::map<QString, QPointF> places = {{QStringLiteral("43215"), {83.005, 39.967}},
                                                    {QStringLiteral("60601-1234"), {87.618, 41.886}}};
  const auto it = places.find(zip);
  if (it == places.end()) return -1;
  return usmap::ApproxMapDistance(miles, false, it->second.x(), it->second.y(), 121.494, 38.58).toDouble();
}

struct Stored {
  QString zip;
  bool blank = true;
  double num2 = 0;
  int dayChanged = 0;
};

// Num2 and the change stamp of every FITNESS contact, by Recno.
std::map<QString, Stored> fitness() {
  std::map<QString, Stored> out;
  auto c = table("CONTACT.DB");
  for (c->first(); !c->eof(); c->next()) {
    if (text(*c, "DB") != QLatin1String("FITNESS")) continue;
    const dbe::Field& n = c->fieldByName("Num2");
    out[text(*c, "Recno")] = {text(*c, "Zip"), n.isNull(), n.isNull() ? 0 : n.asFloat(),
                              c->fieldByName("DateChanged").asDate().day};
  }
  return out;
}

QStringList shownRecnos(dbe::Cursor& c) {
  QStringList out;
  for (c.first(); !c.eof(); c.next()) out << text(c, "Recno");
  return out;
}

QString lastBox() {
  const auto& boxes = ui::testing::shownBoxes();
  return boxes.isEmpty() ? QString() : boxes.last().text;
}

struct DistanceTest : MainWindowTest {
  void SetUp() override {
    MainWindowTest::SetUp();
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeString(QStringLiteral("frmUSMap"), QStringLiteral("Mapzip"), kHome);
    // Every FITNESS contact gets a ZIP in turn and Num2 = 7.
    auto c = table("CONTACT.DB");
    int i = 0;
    for (c->first(); !c->eof(); c->next()) {
      if (text(*c, "DB") != QLatin1String("FITNESS")) continue;
      c->edit();
      c->fieldByName("Zip").setAsString(kZips[i++ % 6]);
      c->fieldByName("Num2").setAsFloat(7);
      c->post();
    }
    ASSERT_GE(i, 8);
  }
  void TearDown() override { common::SetClock(nullptr); }

  // Goes through the pages to page 5 with Num`num` and the unit, from page 1.
  static void toRunPage(TfrmDistance& d, int num = 2, bool km = false) {
    d.Button2->click();
    d.Button4->click();
    d.rbNum[num - 1]->setChecked(true);
    d.Button6->click();
    (km ? d.rbKilometre : d.rbMiles)->setChecked(true);
    d.Button8->click();
    ASSERT_TRUE(d.Panel[4]->isVisible());
  }
  // "OK" on page 5, answering the closing box.
  static QString run(TfrmDistance& d) {
    ui::testing::setNextAnswer(ui::IdOk);
    d.Button10->click();
    return lastBox();
  }
};

}  // namespace

TEST_F(DistanceTest, ZipLookUpTakesTheMapsRule) {
  auto lat = table("LATLONG.DB");
  for (auto [zip, x, y] : {std::tuple{"12345", "-74.0", "42.8"}, std::tuple{"50020", "-93.6", "41.6"},
                           std::tuple{"60021", "-88.2", "42.2"}, std::tuple{"70000", "-90.1", "north"}}) {
    lat->append();
    lat->fieldByName("Zip").setAsString(zip);
    lat->fieldByName("XLong").setAsString(x);
    lat->fieldByName("YLat").setAsString(y);
    lat->post();
  }
  const struct {
    const char* zip;
    bool found;
    double latitude, longitude;
  } cases[] = {{"12345-6789", true, 42.8, -74.0},   // ZIP+4 at its five digits
               {"12345", true, 42.8, -74.0},
               {"K1A 0B1", false, 0, 0},           // no US ZIP
               {"00501", false, 0, 0},             // "-1" coordinates
               {"70000", false, 0, 0},             // a latitude that is no number
               {"50000", true, 41.6, -93.6},        // absent; 50020 follows within 20
               {"60000", false, 0, 0},             // absent; 60021 is 21 higher
               {"99990", false, 0, 0},             // past the last ZIP
               {"1234", false, 0, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.zip);
    double latitude = 0, longitude = 0;
    EXPECT_EQ(distance::getLatLong(*lat, QString::fromLatin1(t.zip), latitude, longitude), t.found);
    if (!t.found) continue;
    EXPECT_DOUBLE_EQ(latitude, t.latitude);
    EXPECT_DOUBLE_EQ(longitude, t.longitude);
  }
}

// Miles, then a second run that writes nothing, then kilometres; the count
// is every contact shown each time.
TEST_F(DistanceTest, DistancesInMilesAndKilometresAndNoWriteWhenUnchanged) {
  auto w = start();
  const int shown = static_cast<int>(shownRecnos(*w->tblContact).size());
  const auto before = fitness();
  ASSERT_EQ(static_cast<int>(before.size()), shown);
  {
    TfrmDistance d(*w, w.get());
    d.show();
    EXPECT_EQ(d.edZip->text(), kHome);
    toRunPage(d);
    EXPECT_EQ(run(d), QStringLiteral("%1 contacts updated.").arg(shown));
    EXPECT_EQ(d.Button10->text(), QStringLiteral("Close"));
    EXPECT_TRUE(d.lblCount->text().isEmpty());
    for (const auto& [recno, s] : fitness()) {
      SCOPED_TRACE(recno.toStdString());
      EXPECT_FALSE(s.blank);
      EXPECT_EQ(s.num2, expected(s.zip, true)) << s.zip.toStdString();
    }
    EXPECT_NEAR(expected(QStringLiteral("43215"), true), 2000, 100);   // Sacramento to Columbus

    // Again: nothing is written (no change stamp of the new day), all counted.
    common::SetClock([] { return QDateTime(QDate(2031, 5, 6), QTime(10, 0)); });
    const int day2031 = utility::dayOfDate(QDate(2031, 5, 6));
    d.Button9->click();
    d.Button8->click();
    EXPECT_EQ(run(d), QStringLiteral("%1 contacts updated.").arg(shown));
    for (const auto& [recno, s] : fitness()) EXPECT_NE(s.dayChanged, day2031) << recno.toStdString();

    d.Button9->click();
    d.rbKilometre->setChecked(true);
    d.Button8->click();
    EXPECT_EQ(run(d), QStringLiteral("%1 contacts updated.").arg(shown));
    for (const auto& [recno, s] : fitness()) EXPECT_EQ(s.num2, expected(s.zip, false)) << s.zip.toStdString();
    EXPECT_NEAR(expected(QStringLiteral("43215"), false) / expected(QStringLiteral("43215"), true), 1.613, 0.002);
    d.Button10->click();   // "Close"
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  quit(w);
}

// With a filter only the contacts it lets through are written; sorted on the
// target field, each shown contact is written once though its new value
// moves it.
TEST_F(DistanceTest, FilterAndAUserIndexOnTheTargetField) {
  dbe::IndexDef byNum2;
  byNum2.name = "ByNum2";
  byNum2.fields = {"DB", "Num2"};
  database().addIndex("CONTACT.DB", byNum2);
  auto w = start();
  w->turnOnFilter(QStringLiteral("Personal training clients"));
  const QStringList passing = shownRecnos(*w->tblContact);
  ASSERT_GE(passing.size(), 2);
  w->tblContact->first();
  {
    TfrmDistance d(*w, w.get());
    d.show();
    toRunPage(d);
    EXPECT_EQ(run(d), QStringLiteral("%1 contacts updated.").arg(passing.size()));
  }
  for (const auto& [recno, s] : fitness())
    EXPECT_EQ(s.num2, passing.contains(recno) ? expected(s.zip, true) : 7) << recno.toStdString();

  w->turnOffFilter();
  w->tblContact->setIndexName("ByNum2");
  w->ChangeContactIndexAndBookmarks();
  const int shown = static_cast<int>(shownRecnos(*w->tblContact).size());
  ASSERT_EQ(shown, static_cast<int>(fitness().size()));
  w->tblContact->first();
  int posts = 0;
  auto previous = w->tblContact->afterPost;
  w->tblContact->afterPost = [&](dbe::Cursor& c) {
    ++posts;
    if (previous) previous(c);
  };
  {
    TfrmDistance d(*w, w.get());
    d.show();
    toRunPage(d, 2, true);   // kilometres: every value changes
    EXPECT_EQ(run(d), QStringLiteral("%1 contacts updated.").arg(shown));
  }
  w->tblContact->afterPost = previous;
  int changing = 0;
  for (const auto& [recno, s] : fitness()) {
    EXPECT_EQ(s.num2, expected(s.zip, false)) << recno.toStdString();
    changing += expected(s.zip, false) != -1 || !passing.contains(recno);
  }
  EXPECT_EQ(posts, changing);   // the -1 values the filtered run wrote stay
  quit(w);
}

// Abort stops before the next contact, the count including it; back and
// forward allows a fresh run. Through the menu, the main window comes back
// to its contact, and the starting ZIP typed is not kept.
TEST_F(DistanceTest, AbortThenAFreshRunFromTheMenu) {
  auto w = start();
  const QStringList order = shownRecnos(*w->tblContact);
  w->tblContact->first();
  w->tblContact->next();
  w->tblContact->next();
  const QString here = text(*w->tblContact, "Recno");
  bool ran = false;
  whenModal<TfrmDistance>([&](TfrmDistance& d) {
    ran = true;
    d.edZip->setText(QStringLiteral("43215"));
    toRunPage(d);
    // The click on Abort arrives while the first contact is worked on.
    QMetaObject::invokeMethod(
        &d, [&d] { d.Button10->click(); }, Qt::QueuedConnection);
    EXPECT_EQ(run(d), QStringLiteral("2 contacts updated."));
    const auto after = fitness();
    // Only the first contact was worked on.
    EXPECT_NE(after.at(order[0]).num2, 7);
    for (int i = 1; i < order.size(); ++i) EXPECT_EQ(after.at(order[i]).num2, 7) << i;
    EXPECT_EQ(d.Button10->text(), QStringLiteral("Close"));
    d.Button9->click();
    d.Button8->click();
    EXPECT_EQ(d.Button10->text(), QStringLiteral("OK"));
    EXPECT_EQ(run(d), QStringLiteral("%1 contacts updated.").arg(order.size()));
    EXPECT_FALSE(d.distanceAbort);
    // Closing during a run stops it as Abort does, then closes.
    d.Button9->click();
    d.Button8->click();
    QMetaObject::invokeMethod(
        &d, [&d] { d.close(); }, Qt::QueuedConnection);
    EXPECT_EQ(run(d), QStringLiteral("2 contacts updated."));
    EXPECT_FALSE(d.isVisible());
  });
  for (QAction* a : w->Activities1->actions())
    if (a->text() == QLatin1String("Compute &distances")) a->trigger();
  ASSERT_TRUE(ran);
  EXPECT_EQ(text(*w->tblContact, "Recno"), here);
  EXPECT_EQ(w->edLast->text(), text(*w->tblContact, "LastName"));
  EXPECT_FALSE(w->tblContact->controlsDisabled());
  const sys::WinIniFile ini(utility::SettingsFilePath());
  EXPECT_EQ(ini.readString(QStringLiteral("frmUSMap"), QStringLiteral("Mapzip")), kHome);
  quit(w);
}

// A contact another program holds ends the run with its error; everything
// is back and a new run works once the row is free.
TEST_F(DistanceTest, ARowHeldElsewhereEndsTheRun) {
  auto w = start();
  const QStringList order = shownRecnos(*w->tblContact);
  // The third contact shown (every value changes from 7).
  const QString held = order[2];
  const auto stored = fitness();
  w->tblContact->first();
  const QString here = text(*w->tblContact, "Recno");
  const std::string folder = (testenv::programDir() + QStringLiteral("/data")).toStdString();
  const std::string key = held.toStdString();
  testenv::RowHolder holder(folder, "CONTACT.DB", "Recno", key);
  ASSERT_TRUE(holder.ready());

  TfrmDistance d(*w, w.get());
  d.show();
  toRunPage(d);
  const auto boxes = ui::testing::shownBoxes().size();
  ui::testing::setNextAnswer(ui::IdOk);
  d.Button10->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), boxes + 1);
  EXPECT_FALSE(lastBox().contains(QStringLiteral("contacts updated"))) << lastBox().toStdString();
  EXPECT_EQ(d.Button10->text(), QStringLiteral("OK"));
  EXPECT_FALSE(d.distanceRunning);
  EXPECT_TRUE(d.lblCount->text().isEmpty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(w->tblContact->controlsDisabled());
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);
  EXPECT_EQ(text(*w->tblContact, "Recno"), here);
  EXPECT_EQ(fitness().at(held).num2, 7);

  holder.stop();
  EXPECT_EQ(run(d), QStringLiteral("%1 contacts updated.").arg(order.size()));
  EXPECT_EQ(fitness().at(held).num2, expected(stored.at(held).zip, true));
  d.close();
  d.setParent(nullptr);   // the stack owns it
  quit(w);
}

TEST_F(DistanceTest, PagesCheckTheZipAndNameTheFields) {
  {
    auto db = table("DATABASE.DB");
    ASSERT_TRUE(db->findKey({std::string("FITNESS")}));
    db->edit();
    db->fieldByName("Num3").setAsString("");
    db->post();
  }
  auto w = start();
  ASSERT_TRUE(w->lblSlot[22]->isHidden());   // Num3 has no label
  TfrmDistance d(*w, w.get());
  d.show();
  EXPECT_TRUE(d.Panel[0]->isVisible());
  EXPECT_EQ(d.rbNum[0]->text(), QStringLiteral("Visits per month"));
  EXPECT_EQ(d.rbNum[2]->text(), QStringLiteral("Numeric 3 (not defined)"));
  EXPECT_TRUE(d.rbNum[0]->isChecked());
  EXPECT_TRUE(d.rbMiles->isChecked());
  ui::testing::clearHelpRequests();
  d.btHelp->click();
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{5600});
  EXPECT_TRUE(QFile::exists(testenv::sourceDir() + QStringLiteral("/data/help/5600.html")));

  // Page 2 refuses what is no US ZIP; the field takes five upper-case characters.
  d.Button2->click();
  d.edZip->clear();
  QTest::keyClicks(d.edZip, QStringLiteral("k1a0b1"));
  EXPECT_EQ(d.edZip->text(), QStringLiteral("K1A0B"));
  d.edZip->setText(QStringLiteral("1234"));
  ui::testing::setNextAnswer(ui::IdOk);
  d.Button4->click();
  EXPECT_EQ(lastBox(), QStringLiteral("You didn't enter a valid US zipcode"));
  EXPECT_TRUE(d.Panel[1]->isVisible());

  // A starting ZIP without coordinates is refused at the run; nothing is written.
  d.edZip->setText(QStringLiteral("00501"));
  d.Button4->click();
  ASSERT_TRUE(d.Panel[2]->isVisible());
  // Naming Num3 shows it on the radio button and on the main window.
  whenModal<TfrmNumeric>([](TfrmNumeric& n) {
    n.DBEdit[2]->setFocus();
    QTest::keyClicks(n.DBEdit[2], QStringLiteral("Distance"));
    n.btOK->click();
  });
  d.btNumeric->click();
  EXPECT_EQ(d.rbNum[2]->text(), QStringLiteral("Distance"));
  EXPECT_FALSE(w->lblSlot[22]->isHidden());
  d.rbNum[2]->setChecked(true);
  d.Button6->click();
  d.Button8->click();
  const auto before = fitness();
  ui::testing::setNextAnswer(ui::IdOk);
  d.Button10->click();
  EXPECT_EQ(lastBox(), QStringLiteral("Zipcode 00501 is invalid or cannot be located"));
  EXPECT_EQ(d.Button10->text(), QStringLiteral("OK"));
  EXPECT_FALSE(d.distanceRunning);
  for (const auto& [recno, s] : fitness()) EXPECT_EQ(s.dayChanged, before.at(recno).dayChanged);
  d.close();
  d.setParent(nullptr);   // the stack owns it
  quit(w);
}
