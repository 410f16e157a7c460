// The e-mail window: one contact and group sends, against recording
// stand-ins of the mail commands; the LETTER rows it logs.
#include "comms/Email.h"

#include "../contacts/MainFixture.h"
#include "PdfText.h"
#include "AtStep.h"
#include "MailStubs.h"
#include "../sys/OtherUser.h"
#include "Tables.h"
#include "core/MainUtil.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

dbe::Database& database() { return dbe::Session::instance().database("OMBRX"); }

struct LetterRow {
  QString recno, summary, where, memo, status, templateName;
};

std::vector<LetterRow> emailRows() {
  std::vector<LetterRow> out;
  auto c = database().table("EVENT.DB");
  c->open();
  for (c->first(); !c->isEmpty() && !c->eof(); c->next()) {
    if (text(*c, "TemplateName") != QLatin1String("EMAIL")) continue;
    out.push_back({text(*c, "Recno"), text(*c, "Summary"), text(*c, "Where"), text(*c, "Memo"), text(*c, "Status"),
                   text(*c, "TemplateName")});
    EXPECT_EQ(text(*c, "Type"), QStringLiteral("LETTER"));
    EXPECT_TRUE(c->fieldByName("Completed").asBoolean());
  }
  return out;
}

// Sets contact fields through a cursor of the test's own.
void setContact(const QString& recno, std::initializer_list<std::pair<const char*, QString>> values) {
  auto c = database().table("CONTACT.DB");
  c->open();
  ASSERT_TRUE(c->locate("Recno", {recno.toStdString()}));
  c->edit();
  for (const auto& [field, value] : values) c->fieldByName(field).setAsString(value.toStdString());
  c->post();
}

class Email : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    InteractiveEmail = true;
  }
  void TearDown() override {
    if (w) quit(w);
  }
  // Starts the main window with only `keep` contacts left in its database.
  void startWith(int keep) {
    w = start();
    const QString db = text(*w->tblContact, "DB");
    quit(w);
    auto c = database().table("CONTACT.DB");
    c->open();
    int kept = 0;
    for (c->first(); !c->eof();) {
      if (text(*c, "DB") == db && kept++ >= keep) c->deleteRecord();
      else c->next();
    }
    w = start();
  }
  std::unique_ptr<TfrmMain> w;
};

}  // namespace

// "&This contact": one message to the ticked addresses in order, one LETTER
// row, DateLetter stamped; the window's checks send nothing.
TEST_F(Email, ThisContactSendsOneMessageAndLogsIt) {
  testenv::MailStubs stubs;
  w = start();
  const QString recno = text(*w->tblContact, "Recno");
  setContact(recno, {{"FirstName", QStringLiteral("Ann")}, {"Email1", QStringLiteral("-x@y.z")},
                     {"Email2", QStringLiteral("ann@two.org")}, {"DateLetter", QString()}});
  w->tblContact->refresh();

  whenModal<TfrmEmail>([&](TfrmEmail& e) {
    // The checks, in the window's order.
    e.cbMail[0]->setChecked(false);
    ui::testing::setNextAnswer(ui::IdOk);
    e.btOK->click();
    e.cbMail[0]->setChecked(true);
    e.cbMail[2]->setChecked(true);   // Email3 is blank
    ui::testing::setNextAnswer(ui::IdOk);
    e.btOK->click();
    e.cbMail[2]->setChecked(false);
    ui::testing::setNextAnswer(ui::IdOk);
    e.btOK->click();   // subject and message blank
    const auto& boxes = ui::testing::shownBoxes();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Select an e-mail address before trying to send."));
    EXPECT_EQ(boxes[1].text, QStringLiteral("The e-mail address selected is blank."));
    EXPECT_EQ(boxes[2].text, QStringLiteral("Both the subject and the message body are blank."));
    EXPECT_TRUE(stubs.xdgEmailArgs().isEmpty());

    e.cbMail[1]->setChecked(true);
    e.edSubject->setText(QStringLiteral("Hello {{FirstName}}"));
    e.memoShow->setPlainText(QStringLiteral("Dear {{FirstName}},\n.\nsee you"));
    e.btOK->click();
    EXPECT_EQ(e.edSubject->text(), QStringLiteral("Hello Ann"));   // the window shows what was sent
    e.btCancel->click();
  });
  EXPECT_TRUE(EmailAction(*w));

  ASSERT_EQ(stubs.xdgEmailArgs().size(), 1);
  const QStringList args = stubs.xdgEmailArgs().first();
  ASSERT_EQ(args.size(), 1);   // the one built address: no value is an argument of its own
  EXPECT_TRUE(args[0].startsWith(QStringLiteral("mailto:-x@y.z,ann@two.org?"))) << qPrintable(args[0]);
  const QUrlQuery q(QUrl(args[0]).query(QUrl::FullyEncoded));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("Dear Ann,\r\n.\r\nsee you"));

  const auto rows = emailRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].recno, recno);
  EXPECT_EQ(rows[0].summary, QStringLiteral("Hello Ann"));
  EXPECT_EQ(rows[0].where, QStringLiteral("Hello Ann"));
  EXPECT_EQ(rows[0].status, QStringLiteral("T"));
  EXPECT_EQ(rows[0].memo, QStringLiteral("Dear Ann,\r\n.\r\nsee you"));
  auto c = database().table("CONTACT.DB");
  c->open();
  ASSERT_TRUE(c->locate("Recno", {recno.toStdString()}));
  EXPECT_EQ(utility::dateOfDay(c->fieldByName("DateLetter").asDate().day), QDate::currentDate());
}

// The address and service boxes edit the main window's contact row, and the
// window's Close keeps what was typed into them: an address typed into the
// E-mail box and Close clicked leaves the address in the contact row, which
// the main window offers for Save; the title bar's close keeps a typed
// service the same way.
TEST_F(Email, CloseKeepsWhatWasTypedIntoTheContactsBoxes) {
  w = start();
  const QString recno = text(*w->tblContact, "Recno");
  setContact(recno, {{"Email1", QString()}, {"EmailExt2", QString()}});
  w->tblContact->refresh();
  ASSERT_FALSE(w->btSave->isEnabled());

  for (const bool titleBar : {false, true}) {
    SCOPED_TRACE(titleBar ? "the title bar's close" : "Close");
    whenModal<TfrmEmail>([titleBar](TfrmEmail& e) {
      e.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
      QLineEdit* box = titleBar ? static_cast<QLineEdit*>(e.edType[1]) : e.edEmail[0];
      QTest::mouseClick(box, Qt::LeftButton);
      QTest::keyClicks(box, titleBar ? QStringLiteral("Home") : QStringLiteral("ann@mail.test"));
      if (titleBar)
        e.close();
      else
        QTest::mouseClick(e.btCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EmailAction(*w));
    EXPECT_TRUE(ui::testing::shownBoxes().isEmpty()) << ui::testing::shownBoxes().front().text.toStdString();
    EXPECT_TRUE(mainutil::editing(*w->tblContact));
    EXPECT_EQ(text(*w->tblContact, "Recno"), recno);
    EXPECT_EQ(text(*w->tblContact, "Email1"), QStringLiteral("ann@mail.test"));
    EXPECT_TRUE(w->btSave->isEnabled());
  }
  EXPECT_EQ(text(*w->tblContact, "EmailExt2"), QStringLiteral("Home"));
  QTest::mouseClick(w->btSave, Qt::LeftButton);
  EXPECT_FALSE(mainutil::editing(*w->tblContact));
  auto c = database().table("CONTACT.DB");
  c->open();
  ASSERT_TRUE(c->locate("Recno", {recno.toStdString()}));
  EXPECT_EQ(text(*c, "Email1"), QStringLiteral("ann@mail.test"));
  EXPECT_EQ(text(*c, "EmailExt2"), QStringLiteral("Home"));
}

// "&All" with policy 2 over three contacts sorted by DateLetter: each is mailed
// once, the one without an address is listed, the review flag goes off.
TEST_F(Email, AGroupSendMailsEachContactOnceAndSummarizesTheMisses) {
  testenv::MailStubs stubs;
  startWith(3);
  std::vector<QString> recnos;
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next()) recnos.push_back(text(*w->tblContact, "Recno"));
  ASSERT_EQ(recnos.size(), 3u);
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int i = 0; i < 3; ++i)
    setContact(recnos[i], {{"FirstName", QString::fromLatin1(names[i])},
                           {"Email1", i == 1 ? QString() : QStringLiteral("%1@mail.test").arg(QLatin1String(names[i]))},
                           {"DateLetter", QDate(2001, 1, i + 1).toString(utility::ShortDateFormat())}});
  database().addIndex("CONTACT.DB", dbe::IndexDef{"ByLetter", {"DB", "DateLetter"}, false, false, true});
  w->tblContact->setIndexName("ByLetter");
  w->ChangeContactIndexAndBookmarks();
  w->tblContact->first();
  const QString before = text(*w->tblContact, "Recno");

  EmailHandovers h = EmailHandoversFor(*w);
  bool asked = false;
  h.askFilter = [&asked](QWidget*) { return asked = true; };
  QStringList summary;
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) {
    a.rbPolicy[2]->click();
    a.accept();
  });
  whenModal<TfrmEmailNot>([&summary](TfrmEmailNot& n) {
    summary = n.memo->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(n.btPrint->isVisibleTo(&n));
    const QString pdf = QDir(testenv::scratchDir()).filePath(QStringLiteral("failures.pdf"));
    ui::testing::setNextFileName(pdf);
    n.btPrint->click();
    testenv::expectPrintedPages(pdf, testenv::jobPage());
    n.accept();
  });
  {
    TfrmEmail e(h, w.get());
    e.show();
    e.edSubject->setText(QStringLiteral("Hello {{FirstName}}"));
    e.memoShow->setPlainText(QStringLiteral("Hi"));
    e.btMany->click();
    EXPECT_EQ(e.messagesLogged, 2);
  }
  EXPECT_TRUE(asked);
  EXPECT_FALSE(InteractiveEmail);
  ASSERT_EQ(stubs.sendmailInput().size(), 2);
  EXPECT_TRUE(stubs.xdgEmailArgs().isEmpty());
  EXPECT_TRUE(stubs.sendmailInput()[0].contains("\nSubject: Hello Ann\n"));
  EXPECT_TRUE(stubs.sendmailInput()[1].contains("\nSubject: Hello Cy\n"));
  ASSERT_EQ(summary.size(), 1);
  EXPECT_TRUE(summary[0].startsWith(QStringLiteral("1 - Bob"))) << qPrintable(summary[0]);
  EXPECT_TRUE(summary[0].endsWith(QStringLiteral(" does not have an e-mail address")));
  EXPECT_EQ(emailRows().size(), 2u);
  EXPECT_EQ(text(*w->tblContact, "Recno"), before);
}

// On an account whose PATH has no /usr/sbin (an ordinary Debian account's),
// a group send goes out through the system's sendmail (the stand-in, through
// the approval's test hook) all the same.
TEST_F(Email, AGroupSendGoesThroughTheSystemsSendmailWhateverPathSays) {
  testenv::MailStubs stubs;
  startWith(1);
  qputenv("PATH", "/usr/local/bin:/usr/bin:/bin");
  setContact(text(*w->tblContact, "Recno"), {{"Email1", QStringLiteral("ann@mail.test")}});
  w->tblContact->refresh();
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) { a.accept(); });
  EmailHandovers h = EmailHandoversFor(*w);
  h.askFilter = [](QWidget*) { return true; };
  {
    TfrmEmail e(h, w.get());
    e.show();
    e.edSubject->setText(QStringLiteral("News"));
    e.memoShow->setPlainText(QStringLiteral("Hello"));
    e.btMany->click();
    EXPECT_EQ(e.messagesLogged, 1);
  }
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  ASSERT_EQ(stubs.sendmailArgs().size(), 1);
  EXPECT_EQ(stubs.sendmailArgs().first(), (QStringList{"-t", "-i"}));
  EXPECT_TRUE(stubs.sendmailInput().first().startsWith("To: ann@mail.test\n"));
}

// A multi-line merge value in the subject: the message goes out with a
// one-line subject and the LETTER row records that subject, not the lines.
TEST_F(Email, TheLetterRowRecordsTheSubjectAsItWasSent) {
  testenv::MailStubs stubs;
  startWith(1);
  const QString recno = text(*w->tblContact, "Recno");
  setContact(recno, {{"Email1", QStringLiteral("ann@mail.test")},
                     {"MailAddr", QStringLiteral("Ann Lee\r\n12 Main St\r\nSpringfield")}});
  w->tblContact->refresh();
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) { a.accept(); });
  EmailHandovers h = EmailHandoversFor(*w);
  h.askFilter = [](QWidget*) { return true; };
  {
    TfrmEmail e(h, w.get());
    e.show();
    e.edSubject->setText(QStringLiteral("Hi {{MailAddr}}"));
    e.memoShow->setPlainText(QStringLiteral("Hello"));
    e.btMany->click();
  }
  ASSERT_EQ(stubs.sendmailInput().size(), 1);
  // The subject the message went out with.
  QString sent;
  for (const QByteArray& line : stubs.sendmailInput()[0].split('\n'))
    if (line.startsWith("Subject: ")) sent = QString::fromUtf8(line.mid(9));
  EXPECT_TRUE(sent.startsWith(QStringLiteral("Hi Ann Lee  12 Main St  Springfield"))) << qPrintable(sent);
  const auto rows = emailRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].summary, sent);
  EXPECT_EQ(rows[0].where, sent.left(40));
  EXPECT_FALSE(rows[0].summary.contains(QLatin1Char('\n')) || rows[0].where.contains(QLatin1Char('\r')));
}

// A failure ends a group run at its contact with one error box that gives
// the failure, names the contact and says how many messages before it went
// out and were logged; the cursor goes back and the buttons work again.
TEST_F(Email, AFailureEndsTheGroupRunWhereItHappenedAndSaysWhatWasSent) {
  testenv::MailStubs stubs;
  startWith(3);
  QStringList order;
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next()) order << text(*w->tblContact, "Recno");
  ASSERT_EQ(order.size(), 3);
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int i = 0; i < 3; ++i)
    setContact(order[i], {{"FirstName", QString::fromLatin1(names[i])}, {"LastName", QStringLiteral("Lee")},
                          {"Company", QString()}, {"Email1", QStringLiteral("a@mail.test")}});
  w->tblContact->refresh();
  w->tblContact->last();
  const QString before = text(*w->tblContact, "Recno");

  EmailHandovers h = EmailHandoversFor(*w);
  h.askFilter = [](QWidget*) { return true; };
  TfrmEmail e(h, w.get());
  e.show();
  e.edSubject->setText(QStringLiteral("News for {{FirstName}}"));

  // The second contact's message goes out but its LETTER row cannot be
  // written: the run stops there, after the one message before it.
  int posts = 0;
  w->tblEvent->beforePost = [&posts](dbe::Cursor&) {
    if (++posts == 2) throw dbe::DiskFull("The disk holding EVENT.DB is full", "EVENT.DB");
  };
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) { a.accept(); });
  ui::testing::setNextAnswer(ui::IdOk);
  e.btMany->click();
  w->tblEvent->beforePost = nullptr;
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QStringLiteral("The disk holding EVENT.DB is full\n\nThe group e-mail stopped at Bob Lee: the message to "
                           "this contact was sent, but it could not be logged. 1 message was sent before it and logged "
                           "as a letter; it need not be sent again."));
  EXPECT_EQ(stubs.sendmailInput().size(), 2);
  EXPECT_EQ(emailRows().size(), 1u);
  EXPECT_EQ(text(*w->tblContact, "Recno"), before);

  // The next run counts its own messages: the mail command fails at the
  // third contact, after two sent and logged.
  stubs.fail(QStringLiteral("sendmail"), 5, 69, QStringLiteral("Service unavailable"));
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) { a.accept(); });
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  e.btMany->click();
  EXPECT_EQ(e.edSubject->text(), QStringLiteral("News for {{FirstName}}"));   // ready for another try
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QStringLiteral("The e-mail message was not sent (error code 69): Service unavailable.\n\n"
                           "The group e-mail stopped at Cy Lee: no message was sent to this contact. 2 messages were "
                           "sent before it and logged as letters; they need not be sent again."));
  EXPECT_EQ(stubs.sendmailInput().size(), 4);
  EXPECT_EQ(emailRows().size(), 3u);
  EXPECT_EQ(e.messagesLogged, 3);
  EXPECT_EQ(text(*w->tblContact, "Recno"), before);
  EXPECT_TRUE(e.btOK->isEnabled() && e.btMany->isEnabled() && e.btAttach->isEnabled());
  EXPECT_TRUE(e.isVisible());

  // Without a mail command: the plain message once, nothing logged.
  stubs.remove(QStringLiteral("sendmail"));
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) { a.accept(); });
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  e.btMany->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(QStringLiteral("\"sendmail\" was not found")));
  EXPECT_EQ(emailRows().size(), 3u);
}

// The words after a group send's failure, for each count of messages before it.
TEST(EmailRunStop, SaysWhereTheRunStoppedAndWhatWentBefore) {
  struct Case {
    QString who;
    int before;
    bool sentThere;
    const char* expected;
  };
  const Case cases[] = {
      {QStringLiteral("Ann Lee"), 0, false,
       "The group e-mail stopped at Ann Lee: no message was sent to this contact. No message was sent before it."},
      {QStringLiteral("Ann Lee"), 1, false,
       "The group e-mail stopped at Ann Lee: no message was sent to this contact. 1 message was sent before it and "
       "logged as a letter; it need not be sent again."},
      {QStringLiteral("Ann Lee of Acme"), 12, true,
       "The group e-mail stopped at Ann Lee of Acme: the message to this contact was sent, but it could not be "
       "logged. 12 messages were sent before it and logged as letters; they need not be sent again."},
      {QString(), 3, false,
       "The group e-mail stopped before its next contact. 3 messages were sent before it and logged as letters; they "
       "need not be sent again."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmailRunStopText(c.who, c.before, c.sentThere), QString::fromUtf8(c.expected)) << c.before;
}

// Policy 1: Yes to abort the remaining messages, Yes to "Really abort email?".
TEST_F(Email, NotifyPolicyCanAbortTheRun) {
  testenv::MailStubs stubs;
  startWith(3);
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next())
    setContact(text(*w->tblContact, "Recno"), {{"Email1", QString()}});
  w->tblContact->refresh();
  EmailHandovers h = EmailHandoversFor(*w);
  h.askFilter = [](QWidget*) { return true; };
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) {
    a.rbPolicy[1]->click();
    a.accept();
  });
  TfrmEmail e(h, w.get());
  e.show();
  e.edSubject->setText(QStringLiteral("News"));
  ui::testing::setNextAnswer(ui::IdYes);
  ui::testing::setNextAnswer(ui::IdYes);
  e.btMany->click();
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral(" does not have an e-mail address\r\r\rAbort any remaining e-mail messages?")));
  EXPECT_EQ(boxes[1].text, QStringLiteral("Really abort email?"));
  ASSERT_FALSE(e.lbBad.isEmpty());
  EXPECT_TRUE(e.lbBad.last().startsWith(QStringLiteral("*** E-mail operation aborted at ")));
  EXPECT_TRUE(stubs.sendmailInput().isEmpty());
}

// A mail command another user put into a shared settings file: a group run
// asks before its first message, and on No sends nothing at all; on Yes it
// mails every contact with no further question. Unticked "Interactive?" for
// one contact asks the same way.
TEST_F(Email, AGroupRunAsksForTheSharedMailCommandBeforeItsFirstMessage) {
  testenv::MailStubs stubs;
  startWith(3);
  // The first contact has no address: a question at the first message sent
  // would come after the run had begun.
  bool first = true;
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next(), first = false)
    setContact(text(*w->tblContact, "Recno"), {{"Email1", first ? QString() : QStringLiteral("a@mail.test")}});
  w->tblContact->refresh();
  const QString folder = testenv::scratchDir() + QStringLiteral("/office");
  QDir().mkpath(folder);
  const QString command = stubs.dir() + QStringLiteral("/bin/sendmail -t -i -f office@mail.test");
  EmailHandovers h = EmailHandoversFor(*w);
  h.settingsFile = folder + QStringLiteral("/obwin97.ini");
  ASSERT_TRUE(otheruser::write(h.settingsFile, "[Email]\nCommand=" + command.toUtf8() + "\n"));
  h.askFilter = [](QWidget*) { return true; };
  const QString question = QStringLiteral("The shared settings name the program %1 to send e-mail.").arg(command);

  TfrmEmail e(h, w.get());
  e.show();
  e.edSubject->setText(QStringLiteral("News for {{FirstName}}"));
  const auto summarize = [](TfrmEmailAction& a) {
    a.rbPolicy[2]->click();
    a.accept();
  };
  whenModal<TfrmEmailAction>(summarize);
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdOk);
  e.btMany->click();
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0].text.startsWith(question)) << qPrintable(boxes[0].text);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("The e-mail message was not sent: the mail command ")));
  EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("Nothing was sent.")));
  EXPECT_TRUE(stubs.sendmailArgs().isEmpty());
  EXPECT_TRUE(emailRows().empty());
  EXPECT_TRUE(e.lbBad.isEmpty());   // no contact was walked
  EXPECT_TRUE(e.isVisible() && e.btMany->isEnabled());

  whenModal<TfrmEmailAction>(summarize);
  QStringList summary;
  whenModal<TfrmEmailNot>([&summary](TfrmEmailNot& n) {
    summary = n.memo->toPlainText().split(QLatin1Char('\n'));
    n.accept();
  });
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdYes);
  e.btMany->click();
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(stubs.sendmailArgs().size(), 2);
  EXPECT_EQ(emailRows().size(), 2u);
  EXPECT_EQ(summary.size(), 1);
}

TEST_F(Email, OneUnattendedMessageAsksForTheSharedMailCommand) {
  testenv::MailStubs stubs;
  w = start();
  setContact(text(*w->tblContact, "Recno"), {{"Email1", QStringLiteral("ann@mail.test")}});
  w->tblContact->refresh();
  const QString folder = testenv::scratchDir() + QStringLiteral("/office");
  QDir().mkpath(folder);
  EmailHandovers h = EmailHandoversFor(*w);
  h.settingsFile = folder + QStringLiteral("/obwin97.ini");
  ASSERT_TRUE(otheruser::write(h.settingsFile,
                               "[Email]\nCommand=" + (stubs.dir() + QStringLiteral("/bin/sendmail -t -i")).toUtf8() + "\n"));
  InteractiveEmail = false;
  TfrmEmail e(h, w.get());
  e.show();
  e.edSubject->setText(QStringLiteral("Hello"));
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdOk);
  e.btOK->click();
  EXPECT_TRUE(stubs.sendmailArgs().isEmpty());
  EXPECT_TRUE(emailRows().empty());
  ui::testing::setNextAnswer(ui::IdYes);
  e.btOK->click();
  e.btOK->click();   // allowed now: no question
  EXPECT_EQ(stubs.sendmailArgs().size(), 2);
  EXPECT_EQ(ui::testing::shownBoxes().size(), 3);
  EXPECT_EQ(emailRows().size(), 2u);
}

// A group run with an attachment in a folder other members share: the file
// is read once before the first message, and every message carries that
// reading. Swapped after the first message for a link to the user's private
// file, the private file goes to nobody.
TEST_F(Email, AGroupRunSendsTheAttachmentAsItWasReadBeforeItsFirstMessage) {
  testenv::MailStubs stubs;
  startWith(3);
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next())
    setContact(text(*w->tblContact, "Recno"), {{"Email1", QStringLiteral("a@mail.test")}});
  w->tblContact->refresh();
  const QString shared = testenv::scratchDir() + QStringLiteral("/shared");
  QDir().mkpath(shared);
  const QString attached = shared + QStringLiteral("/agenda.txt");
  const QString secret = testenv::scratchDir() + QStringLiteral("/secret.txt");
  for (const auto& [path, text] : {std::pair{attached, QByteArray("the agenda")}, {secret, QByteArray("private")}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  ::chmod(QFile::encodeName(secret).constData(), 0600);
  EmailHandovers h = EmailHandoversFor(*w);
  h.askFilter = [](QWidget*) { return true; };
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) {
    a.rbPolicy[0]->click();
    a.accept();
  });
  // Another member swaps the file for a link to the user's private file
  // once the first message went out.
  bool swapped = false;
  const testenv::AtStep swap("email.sent", [&] {
    swapped = QFile::remove(attached) && QFile::link(secret, attached);
    if (geteuid() == 0)
      swapped = swapped && ::lchown(QFile::encodeName(attached).constData(), otheruser::kUid, otheruser::kUid) == 0;
  });
  TfrmEmail e(h, w.get());
  e.show();
  e.attachmentFile = attached;
  e.edSubject->setText(QStringLiteral("Agenda"));
  e.btMany->click();
  ASSERT_TRUE(swapped);
  EXPECT_EQ(e.messagesLogged, 3);
  ASSERT_EQ(stubs.sendmailInput().size(), 3);
  for (const QByteArray& sent : stubs.sendmailInput()) {
    EXPECT_TRUE(sent.contains(QByteArray("the agenda").toBase64()));
    EXPECT_FALSE(sent.contains(QByteArray("private").toBase64()));
  }
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
}

// A group run whose shared settings name a mail script in a folder the group
// may write: the script never starts, nothing is asked or sent, and the box
// says it is no program registered for sending mail.
TEST_F(Email, AGroupRunNeverStartsAMailScriptOthersCanChange) {
  testenv::MailStubs stubs;
  startWith(2);
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next())
    setContact(text(*w->tblContact, "Recno"), {{"Email1", QStringLiteral("a@mail.test")}});
  w->tblContact->refresh();
  const QString folder = testenv::scratchDir() + QStringLiteral("/office");
  QDir().mkpath(folder);
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  otheruser::openToOthers(folder);
  const QString marker = testenv::scratchDir() + QStringLiteral("/ran");
  const QString wrapper = folder + QStringLiteral("/mailer.sh");
  {
    QFile f(wrapper);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho ran >> '" + marker.toUtf8() + "'\n");
  }
  ::chmod(QFile::encodeName(wrapper).constData(), 0755);
  EmailHandovers h = EmailHandoversFor(*w);
  h.settingsFile = folder + QStringLiteral("/obwin97.ini");
  ASSERT_TRUE(otheruser::write(h.settingsFile, "[Email]\nCommand=" + wrapper.toUtf8() + " -t -i\n"));
  h.askFilter = [](QWidget*) { return true; };
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) {
    a.rbPolicy[0]->click();
    a.accept();
  });
  TfrmEmail e(h, w.get());
  e.show();
  e.edSubject->setText(QStringLiteral("Hello"));
  ui::testing::setNextAnswer(ui::IdOk);
  e.btMany->click();
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("The e-mail message was not sent: the mail command %1 -t -i")
                                           .arg(wrapper)));
  EXPECT_TRUE(boxes[0].text.contains(
      QStringLiteral("is not a program registered on this computer for sending mail (%1 is not the system's sendmail")
          .arg(wrapper)))
      << qPrintable(boxes[0].text);
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_TRUE(stubs.sendmailArgs().isEmpty());
  EXPECT_TRUE(emailRows().empty());
}

TEST_F(Email, TheMessageHoldsAtMost16384Characters) {
  w = start();
  TfrmEmail e(EmailHandoversFor(*w), w.get());
  e.memoShow->setPlainText(QString(16380, QLatin1Char('a')));
  e.memoShow->moveCursor(QTextCursor::End);
  e.memoShow->insertPlainText(QStringLiteral("bcdefgh"));   // 3 more fit
  EXPECT_EQ(e.memoShow->toPlainText(), QString(16380, QLatin1Char('a')) + QStringLiteral("bcde"));
}

TEST(EmailFailureList, EmptyListAndPrintout) {
  TfrmEmailNot empty({});
  EXPECT_EQ(empty.memo->toPlainText(), QStringLiteral("No errors were found."));
  EXPECT_FALSE(empty.btPrint->isVisibleTo(&empty));
  EXPECT_TRUE(EmailFailureHeading().startsWith(QStringLiteral("Contacts that could not be sent e-mail.  Today's date : ")));
}
