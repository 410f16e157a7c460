// The dialer beside a running main window, on a pinned clock: what reaches a
// modem on a pseudo-terminal and the desktop's telephone program, the choice
// of phone, the outcomes and follow-ups, "Dial now" and its cancels, and the
// call actions' refusal while a call is timed.
#include "comms/Dial.h"
#include "comms/Elapse.h"
#include "comms/Phone.h"
#include "../contacts/MainFixture.h"
#include "core/MainUtil.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/sys/Launch.h"
#include "platform/sys/WinIniFile.h"
#include "platform/tel/Modem.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "schedule/Complete.h"
#include "schedule/Remind.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The pinned day; rows() reads only this day's events, and SetUp pins the clock to 10:00:07 on it.
const QDate kDay(2031, 5, 6);
using Fields = std::vector<std::pair<const char*, QVariant>>;

// A modem on the master side of a pseudo-terminal: every command line (ended
// by a carriage return) is recorded and answered "OK".
class FakeModem {
 public:
  // If opening, granting or unlocking fails, the constructor returns with device_ empty and no
  // thread; the tests assert on device() and the destructor closes only descriptors that are not
  // -1.
  FakeModem() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    // The slave side's path, which the dialer opens as its port.
    device_ = QString::fromLatin1(ptsname(master_));
    // Held open so the master side never sees the line hang up between calls.
    keep_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    // A raw line, as the port leaves it when it closes: no echo of answers.
    termios raw{};
    tcgetattr(keep_, &raw);
    cfmakeraw(&raw);
    tcsetattr(keep_, TCSANOW, &raw);
    // serve() runs on its own thread until the destructor sets stop_.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeModem() {
    // serve() polls with a 20 ms timeout, so it sees stop_ within about that long; the join comes
    // before the descriptors close so the thread never reads a closed one.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (keep_ >= 0) ::close(keep_);
    if (master_ >= 0) ::close(master_);
  }
  QString device() const { return device_; }
  // Returns a copy under the lock, since serve() appends from another thread.
  QStringList lines() {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }
  // The lines once `count` have come (the last command is not waited for by
  // the dialer), or after two seconds those that came.
  QStringList lines(int count) {
    // 200 rounds of 10 ms make the two seconds.
    for (int i = 0; i < 200 && lines().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return lines();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_);
    lines_.clear();
  }

 private:
  // Bytes collect in partial because a command may arrive split across reads; each
  // carriage-return-ended piece is recorded without the return and answered.
  void serve() {
    QByteArray partial;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      // A timeout or an event without input just loops, so stop_ is checked again.
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      partial.append(buf, static_cast<int>(n));
      int end;
      // Several commands in one read each get their own record and OK.
      while ((end = partial.indexOf('\r')) >= 0) {
        {
          std::lock_guard<std::mutex> lock(m_);
          lines_ << QString::fromLatin1(partial.left(end));
        }
        partial.remove(0, end + 1);
        // sizeof ok - 1 leaves out the terminating NUL.
        const char ok[] = "\r\nOK\r\n";
        (void)!::write(master_, ok, sizeof ok - 1);
      }
    }
  }
  int master_ = -1, keep_ = -1;
  QString device_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  QStringList lines_;
};

class Dialer : public MainWindowTest {
 protected:
  // The clock is pinned before start(), so the main window comes up on kDay; a zero pause and a
  // one-second reply timeout keep modem exchanges short.
  void SetUp() override {
    MainWindowTest::SetUp();
    now = QDateTime(kDay, QTime(10, 0, 7));
    // The lambda reads now through this, so a test moves the time by assigning now.
    common::SetClock([this] { return now; });
    tel::testing::setPauseMs(0);
    tel::testing::setReplyTimeoutMs(1000);
    w = start();
    w->alarmsDisabled = true;
    // Without a modem the number goes to the desktop's telephone program.
    tel::testing::setSystemDialerPresent(true);
    sys::testing::recordDesktopUrls(true);
    // The fixture's own call timer; tests read its visibility and callSummary to see whether a
    // call is being timed.
    timer = std::make_unique<TfrmElapse>();
    w->tblContact->first();
    recno = text(*w->tblContact, "Recno");
    ASSERT_FALSE(recno.isEmpty());
    // A global that would otherwise carry a summary from one test into the next.
    dial::PendingCallSummary.clear();
  }
  // Undoes SetUp's hooks, resets the timer before quit(w), and unpins the clock last.
  void TearDown() override {
    sys::testing::setDesktopHook(nullptr);
    tel::testing::setPauseMs(-1);
    tel::testing::setReplyTimeoutMs(-1);
    tel::testing::setSystemDialerPresent(std::nullopt);
    timer.reset();
    quit(w);
    common::SetClock(nullptr);
  }

  // One edit and one post for all fields; each value is set by its variant type, bool, int or
  // otherwise as a string, so QString() writes an empty string.
  void setRow(dbe::Cursor& c, const Fields& fields) {
    c.edit();
    for (const auto& [name, value] : fields) {
      dbe::Field& f = c.fieldByName(name);
      if (value.typeId() == QMetaType::Bool)
        f.setAsBoolean(value.toBool());
      else if (value.typeId() == QMetaType::Int)
        f.setAsInteger(value.toInt());
      else
        f.setAsString(value.toString().toStdString());
    }
    c.post();
  }
  void settings(const Fields& fields) { setRow(*w->tblSettings, fields); }
  // Blanks all 24 Phone, PhDesc and PhExt fields of phones 1 to 8 first, then the given fields,
  // set later, win; each call starts from a contact with no numbers.
  void phones(const Fields& fields) {
    Fields all;
    for (int n = 1; n <= 8; ++n)
      for (const char* f : {"Phone", "PhDesc", "PhExt"}) {
        // Fields holds raw name pointers, so the strings must outlive the call; a deque keeps its
        // elements in place as it grows. It gains 24 names per call.
        static std::deque<std::string> names;
        names.push_back(f + std::to_string(n));
        all.push_back({names.back().c_str(), QString()});
      }
    for (const auto& f : fields) all.push_back(f);
    setRow(*w->tblContact, all);
  }
  void useModem(const QString& device, bool tone) {
    // DialSpeed 1 sends ATS11=120, as the speed table in DialStrings shows; the ini line then maps
    // port 3 to the given device.
    settings({{"ComPort", 3}, {"int2", 3}, {"DialSpeed", 1}, {"Tone", tone}, {"OutsideLine", QString()}});
    sys::WinIniFile(utility::SettingsFilePath()).writeString("ComPorts", "Com3", device);
  }
  // Runs `action`; `act` gets the dialer once it is up.
  void withDialer(const std::function<void()>& action, const std::function<void(TfrmDial&)>& act) {
    bool shown = false;
    whenModal<TfrmDial>([&](TfrmDial& d) {
      shown = true;
      act(d);
      if (d.isVisible()) static_cast<QDialog&>(d).reject();
    });
    action();
    EXPECT_TRUE(shown);
  }
  // The texts of every message box shown so far, in order.
  QStringList boxes() {
    QStringList out;
    for (const auto& b : ui::testing::shownBoxes()) out << b.text;
    return out;
  }

  // ---- events ----
  void addScheduledCall(const QTime& t, const QString& summary) {
    auto c = w->tblEvent->database().table("EVENT.DB");
    c->open();
    c->insert();
    c->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(kDay)});
    c->fieldByName("EventTime").setAsTime(dbe::Time{t.msecsSinceStartOfDay()});
    c->fieldByName("Recno").setAsString(recno.toStdString());
    c->fieldByName("Type").setAsString("CALL");
    c->fieldByName("Summary").setAsString(summary.toStdString());
    c->fieldByName("Status").setAsString("H");
    c->fieldByName("Completed").setAsBoolean(false);
    c->post();
    c->flush();
  }
  struct Row {
    QTime time;
    QString type, status, summary, where;
    bool completed = false, alarm = false;
    qint64 elapsed = 0;
  };
  // The contact's rows on the test's day, in key order.
  std::vector<Row> rows() {
    std::vector<Row> out;
    auto c = w->tblEvent->database().table("EVENT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next()) {
      if (text(*c, "Recno") != recno || utility::dateOfDay(c->fieldByName("EventDate").asDate().day) != kDay)
        continue;
      Row r;
      r.time = QTime::fromMSecsSinceStartOfDay(c->fieldByName("EventTime").asTime().ms);
      r.type = text(*c, "Type");
      r.status = text(*c, "Status");
      r.summary = text(*c, "Summary");
      r.where = text(*c, "Where");
      r.completed = c->fieldByName("Completed").asBoolean();
      r.alarm = c->fieldByName("Alarm").asBoolean();
      r.elapsed = c->fieldByName("ElapsedTime").asInteger();
      out.push_back(r);
    }
    return out;
  }
  // The event editor's "Mark as done" on the scheduled call at `t`, then
  // "Dial now"; `act` gets the dialer.
  void dialNow(const QTime& t, const std::function<void(TfrmDial&)>& act) {
    // Answers the editor's "Mark as done" question; the handlers nest because the editor opens the
    // completion dialog, whose Dial button opens the dialer.
    ui::testing::setNextAnswer(ui::IdYes);   // Mark this CALL as done?
    whenModal<TfrmRemind>([&](TfrmRemind& f) {
      whenModal<TfrmCompleteAction>([](TfrmCompleteAction& d) { d.btDial->click(); });
      withDialer([&f] { f.btCompleteClick(); }, act);
    });
    w->openEventEditor(w.get(), kDay, t, recno, QStringLiteral("CALL"));
  }

  QDateTime now;
  std::unique_ptr<TfrmMain> w;
  std::unique_ptr<TfrmElapse> timer;
  QString recno;
};

// Only dialling characters survive: ";ATH" and the line break go. DialString 1 takes the number
// alone; 3 puts the second prefix first and turns letters into keypad digits, FLOWERS into
// 3569377, dropping CR, LF and ";". Speeds 3 and 4 share ATS11=60.
TEST(DialStrings, WhatIsDialledAndSentToTheModem) {
  EXPECT_EQ(dial::DialCharacters(QStringLiteral("555-0123;ATH\n9 (1) *#,")), QStringLiteral("555-01239 (1) *#,"));
  EXPECT_EQ(dial::DialString(1, "9,", "9,", "1-800-FLOWERS", "#"), QStringLiteral("1-800-FLOWERS"));
  EXPECT_EQ(dial::DialString(3, "9,", "9,1", "800-FLOWERS\r\n;", ""), QStringLiteral("9,1 800-3569377"));
  const std::pair<int, const char*> speeds[] = {
      {-1, "ATE1Q0X1V1^M"}, {0, "ATS11=160^M"}, {1, "ATS11=120^M"}, {2, "ATS11=90^M"}, {3, "ATS11=60^M"}, {4, "ATS11=60^M"}};
  for (const auto& [speed, command] : speeds) EXPECT_EQ(dial::ModemConfigCommand(speed), QLatin1String(command));
  // Port 1 without a configured path falls back to the first serial device, a configured path is
  // trimmed, and port 5 without one gives no device.
  EXPECT_EQ(tel::ComPortDevice(1, QString()), QStringLiteral("/dev/ttyS0"));
  EXPECT_EQ(tel::ComPortDevice(4, QStringLiteral(" /dev/ttyUSB0 ")), QStringLiteral("/dev/ttyUSB0"));
  EXPECT_TRUE(tel::ComPortDevice(5, QString()).isEmpty());
  // The tel: address: an international "+" and the separators as typed,
  // what an address cannot hold encoded.
  const std::pair<const char*, const char*> addresses[] = {
      {" +1 (555) 010-0199 ", "tel:+1%20(555)%20010-0199"},
      {"+44.20.7946.0958", "tel:+44.20.7946.0958"},
      {"*67#555,1/2?x", "tel:*67%23555,1%2F2%3Fx"},   // a bare "#" would cut the number short
  };
  for (const auto& [typed, address] : addresses)
    EXPECT_EQ(tel::TelAddress(QString::fromLatin1(typed)).toEncoded().toStdString(), address) << typed;
}

// The expected order is ATZ, the speed, then ATDP, pulse because Tone is off; lines(3) waits
// because the dialer does not wait for the last command.
TEST_F(Dialer, AModemOnAPseudoTerminalGetsTheCommandsAndHangsUpOnOK) {
  FakeModem modem;
  ASSERT_FALSE(modem.device().isEmpty());
  useModem(modem.device(), false);
  // Phone 3 with "!" goes out as stored; phone 2 holds a line break and ";".
  phones({{"Phone2", QStringLiteral("555-0123;ATH\n9")},
          {"Phone3", QStringLiteral("(555) 010-0199")},
          {"PhExt3", QStringLiteral("!")}});
  withDialer([&] { QuickDialAction(*w, 3); },
             [&](TfrmDial& d) {
               EXPECT_TRUE(d.pnlDialing->isVisible());
               EXPECT_TRUE(d.edPrefix->text().isEmpty());
               EXPECT_TRUE(d.edSuffix->text().isEmpty());
               EXPECT_EQ(modem.lines(3), (QStringList{"ATZ", "ATS11=120", "ATDP(555) 010-0199"}));
               modem.clear();
               d.btDialedOK->click();   // the phone rings: the modem lets go of the line
               EXPECT_EQ(modem.lines(1), QStringList{"+++ATH0"});
               EXPECT_TRUE(d.pnlOutcome->isVisible());
               d.btOutcomeCancel->click();
             });

  modem.clear();
  settings({{"Tone", true}});
  // Tone on gives ATDT; the ";" and line break of phone 2 do not reach the modem.
  withDialer([&] { QuickDialAction(*w, 2); },
             [&](TfrmDial& d) {
               const QStringList lines = modem.lines(3);
               ASSERT_EQ(lines.size(), 3);
               EXPECT_TRUE(lines[2].startsWith("ATDT")) << lines[2].toStdString();
               EXPECT_TRUE(lines[2].contains("555-0123")) << lines[2].toStdString();
               EXPECT_FALSE(lines[2].contains(';') || lines[2].contains('\n'));
               d.btDialedCancel->click();
             });
  // Neither call showed a message box.
  EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Dialer, APortThatCannotBeOpenedLeavesTheDiallingPanel) {
  // The message names the configured port number, 3, not the device path.
  useModem(QStringLiteral("/nonexistent/ttyQ9"), true);
  phones({{"Phone1", QStringLiteral("555-0123")}});
  ui::testing::setNextAnswer(ui::IdOk);
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               d.btDialOK->click();
               EXPECT_EQ(boxes(), QStringList{"Could not open ComPort = 3"});
               EXPECT_TRUE(d.pnlDialing->isVisible());
               // Passes if either the modem was not used or the choice panel is hidden.
               EXPECT_FALSE(d.usedModem && d.pnlDial->isVisible());
             });
}

// Port 1 hands the number to the desktop as a tel: link with its letters as typed, unlike the
// modem path; with recording off, the desktop refusal is reported and the dialling panel stays.
TEST_F(Dialer, TheSystemDialerGetsTheNumberAsTypedAndARefusalIsSaid) {
  settings({{"ComPort", 1}});
  phones({{"Phone1", QStringLiteral("1-800-ABCDEFG")}, {"PhDesc1", QStringLiteral("Sales")}});
  sys::testing::recordDesktopUrls(true);
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               EXPECT_TRUE(d.Panel1->isHidden());
               EXPECT_TRUE(d.rbDial[0]->isChecked());
               d.btDialOK->click();
               ASSERT_EQ(sys::testing::openedDesktopUrls().size(), 1);
               EXPECT_EQ(sys::testing::openedDesktopUrls()[0].toString(), QStringLiteral("tel:1-800-ABCDEFG"));
             });
  EXPECT_TRUE(boxes().isEmpty());

  sys::testing::recordDesktopUrls(false);
  ui::testing::setNextAnswer(ui::IdOk);
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               d.btDialOK->click();
               EXPECT_TRUE(d.pnlDialing->isVisible());
             });
  EXPECT_EQ(boxes(), QStringList{"Could not dial: the desktop's telephone program did not take the number."});
}

TEST_F(Dialer, NothingIsDialledWithTheAutodialerOffAndAMissingTelephoneProgramIsSaid) {
  // The autodialer switched off: the panel shows the number and nothing is
  // handed on.
  settings({{"ComPort", 0}});
  phones({{"Phone1", QStringLiteral("1-800-FLOWERS")}});
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               d.btDialOK->click();
               EXPECT_TRUE(sys::testing::openedDesktopUrls().isEmpty());
               EXPECT_TRUE(d.pnlDialing->isVisible());
             });
  EXPECT_TRUE(boxes().isEmpty());

  settings({{"ComPort", 1}});
  // No telephone program: nothing is handed on and the user hears why; the
  // panel that asks to pick up the receiver goes, the number stays.
  sys::testing::recordDesktopUrls(true);
  // No system dialer: the click shows one explanatory box instead of opening a link.
  tel::testing::setSystemDialerPresent(false);
  ui::testing::setNextAnswer(ui::IdOk);
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               d.btDialOK->click();
               EXPECT_FALSE(d.pnlDialing->isVisible());
               EXPECT_TRUE(d.pnlDial->isVisible());
               EXPECT_EQ(d.edNumber->text(), QStringLiteral("1-800-FLOWERS"));
             });
  EXPECT_TRUE(sys::testing::openedDesktopUrls().isEmpty());
  // The message says what this machine lacks and how to set it up.
  ASSERT_EQ(boxes().size(), 1);
  EXPECT_TRUE(boxes()[0].startsWith(
      QStringLiteral("Could not dial: no telephone program is set up on this computer to take tel: links.")))
      << qPrintable(boxes()[0]);
  EXPECT_TRUE(boxes()[0].contains(QStringLiteral("xdg-mime default <program>.desktop x-scheme-handler/tel")));
  EXPECT_TRUE(boxes()[0].contains(QStringLiteral("the dialer settings")));
}

// With an outside line "9," and area code 212, the 312 number is long distance and gets the
// prefix; phone 2's extension "x!" drops it. Going back to phone 1 shows the prefix returns.
TEST_F(Dialer, OnlyAnExtensionHoldingAnExclamationMarkDialsTheNumberAsStored) {
  settings({{"ComPort", 3}, {"OutsideLine", QStringLiteral("9,")}, {"AreaCode", QStringLiteral("212")}});
  phones({{"Phone1", QStringLiteral("312-555-0123")},
          {"PhExt1", QStringLiteral("45")},
          {"Phone2", QStringLiteral("312-555-0123")},
          {"PhExt2", QStringLiteral("x!")}});
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               const struct {
                 int phone;
                 const char* prefix;
               } cases[] = {{1, "9,"}, {2, ""}, {1, "9,"}};
               for (const auto& c : cases) {
                 SCOPED_TRACE(c.phone);
                 d.rbDial[c.phone - 1]->click();
                 EXPECT_EQ(d.edPrefix->text(), QLatin1String(c.prefix));
                 EXPECT_EQ(d.edNumber->text(), QStringLiteral("312-555-0123"));
                 EXPECT_TRUE(d.rbLong->isChecked());
               }
             });
}

// With no phones the manual choice is checked and all eight radios hide; quick dial to phone 2
// skips the choice panel and records its description.
TEST_F(Dialer, PhoneChoiceManualAndQuickDial) {
  settings({{"ComPort", 0}});
  phones({});
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               EXPECT_TRUE(d.rbDialManual->isChecked());
               EXPECT_TRUE(d.Edit1->text().isEmpty());
               EXPECT_TRUE(d.edNumber->text().isEmpty());
               for (QRadioButton* b : d.rbDial) EXPECT_TRUE(b->isHidden());
             });
  phones({{"Phone1", QStringLiteral("555-0100")},
          {"Phone2", QStringLiteral("555-0177")},
          {"PhDesc2", QStringLiteral("Cell")}});
  withDialer([&] { QuickDialAction(*w, 2); },
             [&](TfrmDial& d) {
               EXPECT_TRUE(d.pnlDial->isHidden());
               EXPECT_TRUE(d.pnlDialing->isVisible());
               EXPECT_EQ(d.Edit1->text(), QStringLiteral("555-0177"));
               EXPECT_EQ(dial::DialedPhoneDesc, QStringLiteral("Cell"));
               EXPECT_EQ(d.windowTitle().left(14), QStringLiteral("Quick call to "));
               // The elapsed clock counts on over midnight.
               now = QDateTime(kDay, QTime(23, 59, 30));
               d.btDialedOK->click();
               now = QDateTime(kDay.addDays(1), QTime(0, 0, 40));
               d.Timer1Timer();
               EXPECT_EQ(d.pnlTimer->text(), QStringLiteral("Elapsed Time: 00:01:10"));
             });
  ui::testing::clearHelpRequests();
  withDialer([&] { PlaceCallAction(*w); }, [](TfrmDial& d) { d.btHelp->click(); });
  // The help button asks for topic 5120.
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{5120});
}

TEST_F(Dialer, OutcomesWithoutDialNow) {
  settings({{"ComPort", 0}});
  phones({{"Phone1", QStringLiteral("555-0100")}, {"PhDesc1", QStringLiteral("Home")}});
  // Busy, then no follow-up: one completed call at once.
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               d.btDialOK->click();
               d.btDialedOK->click();
               d.rbBusy->setChecked(true);
               d.btOutcomeOK->click();
               EXPECT_EQ(d.lblSchedule->text(), QStringLiteral("Schedule another phone call?"));
               EXPECT_EQ(d.lblAction->text(), QStringLiteral("There was a busy signal."));
               d.btScheduleCancel->click();
             });
  // A busy call writes one completed row: status B, summary BUSY, the number and description in
  // Where, no elapsed time; the contact's DateAttempt becomes kDay.
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].type, "CALL");
  EXPECT_EQ(r[0].status, "B");
  EXPECT_EQ(r[0].summary, "BUSY");
  EXPECT_EQ(r[0].where, "555-0100 Home");
  EXPECT_EQ(r[0].elapsed, 0);
  EXPECT_TRUE(r[0].completed);
  EXPECT_EQ(mainutil::fieldDate(*w->tblContact, "DateAttempt"), kDay);
  EXPECT_FALSE(timer->isVisible());

  // No answer, two hours at 23:00: the follow-up at 23:59 in the editor
  // without "Mark as done", then the NO ANSWER row.
  now = QDateTime(kDay, QTime(23, 0, 0));
  bool editorShown = false;
  withDialer([&] { PlaceCallAction(*w); },
             [&](TfrmDial& d) {
               d.btDialOK->click();
               d.btDialedOK->click();
               d.rbNoAnswer->setChecked(true);
               d.btOutcomeOK->click();
               d.rb2Hr->setChecked(true);
               whenModal<TfrmRemind>([&](TfrmRemind& f) {
                 editorShown = true;
                 EXPECT_TRUE(f.btComplete->isHidden());
                 static_cast<QDialog&>(f).reject();
               });
               d.btScheduleOK->click();
             });
  EXPECT_TRUE(editorShown);
  r = rows();
  // Rows come in key order, so the busy row from 10:00:07 is first, then the 23:00 NO ANSWER and
  // the 23:59 follow-up.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].time, QTime(23, 0, 0));
  EXPECT_EQ(r[1].summary, "NO ANSWER");
  EXPECT_EQ(r[1].status, "N");
  EXPECT_EQ(r[2].time, QTime(23, 59, 0));
  EXPECT_EQ(r[2].summary, "Scheduled phone call");
  EXPECT_EQ(r[2].status, "H");
  EXPECT_TRUE(r[2].alarm);
  EXPECT_FALSE(r[2].completed);
  EXPECT_FALSE(timer->isVisible());
}

TEST_F(Dialer, DialNowOutcomesAndCancels) {
  settings({{"ComPort", 0}});
  phones({{"Phone1", QStringLiteral("555-0100")}});
  const QTime at(15, 0, 0);
  struct Case {
    const char* name;
    std::function<void(TfrmDial&)> act;
  };
  auto connected = [](TfrmDial& d) {
    d.btDialOK->click();
    d.btDialedOK->click();
  };
  // Cancels before an outcome give back the scheduled call as it was.
  const Case cancels[] = {
      {"choice panel", [](TfrmDial& d) { d.btDialCancel->click(); }},
      {"dialling panel", [](TfrmDial& d) {
         d.btDialOK->click();
         d.btDialedCancel->click();
       }}};
  // Each case adds the scheduled call and deletes it by its key (date, time, Recno, type) at the
  // end, so the next case starts without it.
  for (const Case& c : cancels) {
    SCOPED_TRACE(c.name);
    addScheduledCall(at, "Quarterly review");
    dialNow(at, c.act);
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, "CALL");
    EXPECT_EQ(r[0].status, "H");
    EXPECT_FALSE(r[0].completed);
    EXPECT_EQ(r[0].time, at);
    EXPECT_TRUE(dial::PendingCallSummary.isEmpty());
    EXPECT_FALSE(timer->isVisible());
    auto c2 = w->tblEvent->database().table("EVENT.DB");
    c2->open();
    ASSERT_TRUE(c2->findKey({dbe::Date{utility::dayOfDate(kDay)}, dbe::Time{at.msecsSinceStartOfDay()},
                             recno.toStdString(), std::string("CALL")}));
    c2->deleteRecord();
  }

  // Left message: the scheduled call moves, keeping its Summary; the timer
  // then times the message.
  addScheduledCall(at, "Quarterly review");
  dialNow(at, [&](TfrmDial& d) {
    connected(d);
    d.rbLeftMessage->setChecked(true);
    d.btOutcomeOK->click();
    EXPECT_EQ(d.lblSchedule->text(), QStringLiteral("Re-schedule the phone call?"));
    d.rb5min->setChecked(true);
    whenModal<TfrmRemind>([](TfrmRemind& f) { static_cast<QDialog&>(f).reject(); });
    d.btScheduleOK->click();
  });
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  // Five minutes from the pinned 10:00:07, not from the call's 15:00.
  EXPECT_EQ(r[0].time, QTime(10, 5, 7));
  EXPECT_EQ(r[0].summary, "Quarterly review");
  EXPECT_EQ(r[0].status, "H");
  EXPECT_EQ(r[0].type, "CALL");
  EXPECT_TRUE(timer->isVisible());
  EXPECT_EQ(timer->callSummary, QStringLiteral("Quarterly review"));
  // Closes the timer so the next case starts without a timed call.
  timer->closedown(false, true);

  // Successful: the ATTEMPT row goes; Finish writes a new call with the
  // event's Summary.
  dialNow(QTime(10, 5, 7), [&](TfrmDial& d) {
    connected(d);
    d.btOutcomeOK->click();
  });
  ASSERT_TRUE(timer->isVisible());
  // Thirty seconds pass and the timer ticks once before Finish.
  now = now.addSecs(30);
  timer->tiClockTimer();
  timer->btFinish->click();
  r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].type, "CALL");
  EXPECT_TRUE(r[0].completed);
  EXPECT_EQ(r[0].status, "S");
  EXPECT_EQ(r[0].summary, "Quarterly review");

  // Busy after "Dial now", then an incoming call: its Summary is its own.
  addScheduledCall(at, "Renewal");
  dialNow(at, [&](TfrmDial& d) {
    connected(d);
    d.rbBusy->setChecked(true);
    d.btOutcomeOK->click();
    d.btScheduleCancel->click();
  });
  // A busy outcome starts no timer, and the following incoming call does not inherit the scheduled
  // call's summary.
  EXPECT_FALSE(timer->isVisible());
  ReceiveCallAction(*w);
  ASSERT_TRUE(timer->isVisible());
  EXPECT_TRUE(timer->callSummary.isEmpty());
  timer->closedown(false, true);
}

// While the timer shows, speed button 3 refuses with a box and LastCalled is untouched; once it
// hides, the dialer opens for the last contact and LastCalled takes its Recno.
TEST_F(Dialer, F3RefusesWhileACallIsTimedAndOtherwiseRecordsLastCalled) {
  settings({{"ComPort", 0}});
  const QString before = text(*w->tblDatabase, "LastCalled");
  w->tblContact->last();
  const QString other = text(*w->tblContact, "Recno");
  // Guards that the last contact's Recno differs from the stored LastCalled, so the final check
  // shows a change.
  ASSERT_NE(other, before);
  timer->show();
  ui::testing::setNextAnswer(ui::IdOk);
  w->speedButton(3)->click();
  EXPECT_EQ(boxes(), QStringList{"Phone call already in progress."});
  EXPECT_EQ(text(*w->tblDatabase, "LastCalled"), before);
  timer->hide();

  withDialer([&] { w->speedButton(3)->click(); },
             [&](TfrmDial& d) {
               const dbe::Cursor& c = *w->tblContact;
               EXPECT_EQ(d.windowTitle(),
                         QStringLiteral("Placing a call to %1 in database %2")
                             .arg(common::JoinNameParts(text(c, "FirstName"), text(c, "LastName"), text(c, "Company")),
                                  text(c, "DB")));
             });
  EXPECT_EQ(text(*w->tblDatabase, "LastCalled"), other);
}

}  // namespace
