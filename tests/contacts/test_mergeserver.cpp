// The main window's merge server, with the test playing the word processor's
// merge macros over the real socket.
#include "ConvPeer.h"
#include "MainFixture.h"
#include "core/Filterrec.h"
#include "contacts/MergeServer.h"
#include "core/Common.h"
#include "platform/ipc/Conversation.h"
#include "platform/ipc/Service.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>



namespace {

using testenv::ConvPeer;
namespace ms = mergeserver;

// Name of the SELECT.DB row that SetUp inserts. startGroupMerge turns it on as the walk's own
// filter, and the tests expect it to leave three contacts.
const QString kWalkFilter = QStringLiteral("Category G");
// Turned on before the walk. Once the macros move past the last contact, the first test expects it
// back as the current filter and on the panel.
const QString kUserFilter = QStringLiteral("Personal training clients");   // delivered
// The letter log writes this as each row's Summary and the template name as both Where and
// TemplateName, e.g. "Spring offer|OFFER.FRM|OFFER.FRM|T|True".
const QString kSummary = QStringLiteral("Spring offer");
const QString kTemplate = QStringLiteral("OFFER.FRM");

// The merge server's item and topic names are plain char strings; this turns one into the QString
// that ConvPeer takes.
QString L(const char* s) { return QString::fromLatin1(s); }

// Each test starts with a main window already open and the walk filter stored. Tests that quit and
// restart the window replace w_ themselves.
class MergeServer : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    w_ = start();
    // The tests need a merge server object even when it does not listen, as in the refused-folder
    // test.
    ASSERT_TRUE(w_->mergeServer);
    auto select = std::make_unique<dbe::Cursor>(w_->tblContact->database(), "SELECT.DB");
    select->open();
    select->insert();
    select->fieldByName("shortname").setAsString(kWalkFilter.toStdString());
    select->fieldByName("dbase").setAsString("FITNESS");
    select->fieldByName("type").setAsString("CONTACT");
    // A single criterion on CATEGORY with value G, in the stored selection text; the tests only
    // rely on the three contacts it leaves.
    select->fieldByName("selection").setAsString(
        "field(CATEGORY) condition(11) value(G) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
        "openpara(0) closepara(0) and(0)");
    select->post();
  }
  void TearDown() override {
    // Quits only while w_ holds a window.
    if (w_) quit(w_);
  }

  // What the merge window does when it starts a group merge: the filter of
  // the moment is remembered, the walk's own filter goes on, the log fields
  // are set and the walk starts on the first contact. The walk's contacts
  // are given back.
  QStringList startGroupMerge(const QString& userFilter, const QString& logTemplate) {
    // The order matters. The user's filter must be on before savedFilterName is read, and the walk
    // filter then replaces it. With no user filter and none active, the saved name is empty, so
    // the walk's end turns filtering off.
    if (!userFilter.isEmpty()) w_->turnOnFilter(userFilter);
    w_->savedFilterName = w_->currentFilter->active ? w_->currentFilter->filterName : QString();
    w_->turnOnFilter(kWalkFilter);
    w_->mergeLogSummary = kSummary;
    w_->mergeLogTemplate = logTemplate;
    QStringList walk;
    // Records the walk order by Recno and then returns to the first contact, where the merge
    // starts, so the tests can compare the current contact with walk[i].
    for (w_->tblContact->first(); !w_->tblContact->eof(); w_->tblContact->next()) walk << recno();
    w_->tblContact->first();
    // kGo set to TRUE is what the macros read first to learn that a merge is running; after the
    // last "next" the server sets it to FALSE.
    ms::SetMergeItem(ms::kServeDB, ms::kGo, QStringLiteral("TRUE"));
    return walk;
  }
  QString recno() const { return text(*w_->tblContact, "Recno"); }

  // The contact's LETTER rows of today: "Summary|Where|TemplateName|Status|Completed".
  QStringList letters(const QString& contact) {
    dbe::Cursor events(w_->tblContact->database(), "EVENT.DB");
    events.open();
    QStringList out;
    for (events.first(); !events.eof(); events.next()) {
      // Skips other contacts, other event types and other days, so only the letters this test
      // logged today are counted.
      if (text(events, "Recno") != contact || text(events, "Type") != L("LETTER") ||
          utility::dateOfDay(events.fieldByName("EventDate").asDate().day) != common::Today())
        continue;
      QStringList row;
      for (const char* f : {"Summary", "Where", "TemplateName", "Status", "Completed"}) row << text(events, f);
      // A whole row joined with '|' compares as one string against the expected log line.
      out << row.join(QLatin1Char('|'));
    }
    return out;
  }
  QDate dateLetter(const QString& contact) {
    dbe::Cursor c(w_->tblContact->database(), "CONTACT.DB");
    c.open();
    // An unknown contact and an empty DateLetter both give an invalid QDate, so an EXPECT_NE
    // against today holds for either.
    if (!c.findKey({dbe::Value(contact.toStdString())})) return {};
    const dbe::Field& f = c.fieldByName("DateLetter");
    return f.isNull() ? QDate() : utility::dateOfDay(f.asDate().day);
  }

  std::unique_ptr<TfrmMain> w_;
};

TEST_F(MergeServer, TheMacrosWalkTheFilteredContactsLoggingEachLetterAndTheUsersFilterReturns) {
  const QStringList walk = startGroupMerge(kUserFilter, kTemplate);
  ASSERT_EQ(walk.size(), 3);
  const QString firstName = text(*w_->tblContact, "FirstName");
  ASSERT_FALSE(firstName.isEmpty());

  // Two conversations on two topics: kServeDB serves merge fields and kGo, and kServeMove takes
  // the move commands.
  ConvPeer fields, move;
  ASSERT_TRUE(fields.open(ms::ServiceName(), L(ms::kServeDB)));
  ASSERT_TRUE(move.open(ms::ServiceName(), L(ms::kServeMove)));
  EXPECT_EQ(fields.request(L(ms::kGo)), QStringLiteral("TRUE"));

  // Merge-field names, without regard to case; an unknown one says so.
  struct Field {
    const char* name;
    QString value;
  };
  const Field cases[] = {{"FirstName", firstName}, {"firstname", firstName}, {"Foo", QStringLiteral(" Error: Foo ??")}};
  for (const Field& c : cases) {
    // Only the command's first line names the field; the line after CR LF is ignored.
    EXPECT_TRUE(fields.execute(L(c.name) + QStringLiteral("\r\nignored line"))) << c.name;
    EXPECT_EQ(fields.request(L(ms::kAll)), c.value) << c.name;
  }
  // Data poked into DDEALL is read and dropped.
  EXPECT_TRUE(fields.poke(L(ms::kAll), QStringLiteral("poked")));
  // The poke leaves kAll unchanged, so it still answers with the last field asked for.
  EXPECT_EQ(fields.request(L(ms::kAll)), QStringLiteral(" Error: Foo ??"));

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recno(), walk[i]);
    EXPECT_TRUE(move.execute(QStringLiteral("next")));
    // kGo stays TRUE after the first two moves and turns FALSE after the third, i.e. once the walk
    // has moved past the last contact.
    EXPECT_EQ(fields.request(L(ms::kGo)), i < 2 ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) << i;
  }
  for (const QString& contact : walk) {
    // Each contact gets one completed letter row of today and its DateLetter set, because the
    // template name was given.
    EXPECT_EQ(letters(contact), QStringList{QStringLiteral("Spring offer|OFFER.FRM|OFFER.FRM|T|True")})
        << qPrintable(contact);
    EXPECT_EQ(dateLetter(contact), common::Today()) << qPrintable(contact);
  }
  // Past the end, the cursor stays on the last contact and the user's filter is back in force.
  EXPECT_EQ(recno(), walk[2]);
  EXPECT_TRUE(w_->currentFilter->active);
  EXPECT_EQ(w_->currentFilter->filterName, kUserFilter);
  EXPECT_EQ(w_->pnlFilter->text(), kUserFilter);
}

TEST_F(MergeServer, WithoutALogTemplateNothingIsLoggedAndTheWalksFilterGoesOff) {
  const QStringList walk = startGroupMerge(QString(), QString());
  ASSERT_EQ(walk.size(), 3);

  // The file names the launcher and the letter import hand over.
  ms::SetMergeItem(ms::kServeDB, ms::kForm, QStringLiteral("/forms/offer.frm"));
  ms::SetMergeItem(ms::kServeDB, ms::kForm2, QStringLiteral("/letters/offer 2.frm"));
  ms::SetMergeItem(ms::kConvert, ms::kConvertFileName, QStringLiteral("/letters/import.wpd"));
  ConvPeer fields, convert, move;
  // The fields topic is opened here by a lower-case name, and its items still answer.
  ASSERT_TRUE(fields.open(ms::ServiceName(), QStringLiteral("ddeservedb")));
  ASSERT_TRUE(convert.open(ms::ServiceName(), L(ms::kConvert)));
  EXPECT_EQ(fields.request(L(ms::kForm)), QStringLiteral("/forms/offer.frm"));
  EXPECT_EQ(fields.request(L(ms::kForm2)), QStringLiteral("/letters/offer 2.frm"));
  EXPECT_EQ(convert.request(L(ms::kConvertFileName)), QStringLiteral("/letters/import.wpd"));
  EXPECT_EQ(ms::MergeItem(ms::kServeDB, ms::kForm), QStringLiteral("/forms/offer.frm"));

  ASSERT_TRUE(move.open(ms::ServiceName(), L(ms::kServeMove)));
  // An empty command also moves the walk on: three of them take it past the last contact.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(move.execute(QString()));
  EXPECT_EQ(fields.request(L(ms::kGo)), QStringLiteral("FALSE"));
  for (const QString& contact : walk) {
    EXPECT_EQ(letters(contact), QStringList()) << qPrintable(contact);
    EXPECT_NE(dateLetter(contact), common::Today()) << qPrintable(contact);
  }
  // savedFilterName was empty, so when the walk ends no filter is active.
  EXPECT_FALSE(w_->currentFilter->active);
  EXPECT_EQ(w_->pnlFilter->text(), QStringLiteral("No filter selected"));
}

TEST_F(MergeServer, AMacroThatStopsEarlyLeavesTheWalkWhereItWas) {
  const QStringList walk = startGroupMerge(kUserFilter, kTemplate);
  ASSERT_EQ(walk.size(), 3);
  {
    ConvPeer move;
    ASSERT_TRUE(move.open(ms::ServiceName(), L(ms::kServeMove)));
    EXPECT_TRUE(move.execute(QStringLiteral("next")));
    EXPECT_TRUE(move.execute(QStringLiteral("next")));
  }
  // The predicate never holds, so this pumps events for the whole wait, time enough for the server
  // to see the peer close.
  ConvPeer::pumpUntil([] { return false; }, 100);   // the server sees the peer go
  EXPECT_EQ(ms::MergeItem(ms::kServeDB, ms::kGo), QStringLiteral("TRUE"));
  EXPECT_EQ(recno(), walk[2]);
  // A letter is logged as "next" leaves a contact, so the contact where the walk stopped has none,
  // and the walk filter stays on.
  EXPECT_EQ(letters(walk[2]), QStringList());
  EXPECT_EQ(w_->currentFilter->filterName, kWalkFilter);
  EXPECT_EQ(w_->pnlFilter->text(), kWalkFilter);
}

// The service is the first running copy's, from its first show until its
// tables close; a socket left by a killed copy is taken over.
TEST_F(MergeServer, TheServiceIsServedByOneCopyFromTheFirstShowUntilTheTablesClose) {
  const QString service = ms::ServiceName();
  // The service is named after the executable's file name, up to its first dot.
  EXPECT_EQ(service, QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0));
  EXPECT_TRUE(w_->mergeServer->isListening());
  EXPECT_TRUE(ipc::peerServes(service));

  ipc::ConversationServer secondCopy(service);
  // A second server on the same name sees it is already served and does not take over; the first
  // keeps listening.
  EXPECT_EQ(secondCopy.listen(), ipc::ConversationServer::Start::ServedElsewhere);
  EXPECT_TRUE(w_->mergeServer->isListening());

  const QString path = ipc::servicePath(service);
  quit(w_);
  // Closing the window's tables takes the socket file away.
  EXPECT_FALSE(QFileInfo::exists(path));

  // A killed copy's socket: a file nobody listens on.
  ASSERT_TRUE(testenv::leaveDeadSocket(path));
  // On the next start the dead socket file is taken over: the new copy listens, and a field
  // request over it is answered from the current contact.
  w_ = start();
  ASSERT_TRUE(w_->mergeServer);
  EXPECT_TRUE(w_->mergeServer->isListening());
  ConvPeer fields;
  ASSERT_TRUE(fields.open(service, L(ms::kServeDB)));
  EXPECT_TRUE(fields.execute(QStringLiteral("LastName")));
  EXPECT_EQ(fields.request(L(ms::kAll)), text(*w_->tblContact, "LastName"));
}

}  // namespace

// A runtime folder planted by someone else (here a link) is refused: the
// server does not listen, and a warning names the folder.
TEST_F(MergeServer, ARefusedRuntimeFolderIsNamedInAWarning) {
  // The SetUp window is quit so that the next start runs under the changed XDG_RUNTIME_DIR.
  quit(w_);
  const QString runtime = testenv::scratchDir() + QStringLiteral("/run");
  const QString elsewhere = testenv::scratchDir() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(runtime));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // The "ombrex" entry under the runtime folder is made a link to another folder, which the server
  // refuses to use.
  ASSERT_TRUE(QFile::link(elsewhere, runtime + QStringLiteral("/ombrex")));
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  ui::testing::clearShownBoxes();
  // One OK is queued for the single warning box that the start shows.
  ui::testing::setNextAnswer(ui::IdOk);
  w_ = start();
  ASSERT_TRUE(w_->mergeServer);
  EXPECT_FALSE(w_->mergeServer->isListening());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(runtime + QStringLiteral("/ombrex")));
  // Nothing was created through the link in the folder it points to.
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  quit(w_);
  qputenv("XDG_RUNTIME_DIR", saved);
}
