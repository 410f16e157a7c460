// Letters in word processors. An outside word processor is handed a
// private copy, and each save of it goes back to where the document is named
// at that moment, never through a link another user put at its name and
// never over a file another program changed meanwhile; the other program
// runs in a process of its own and meets this one at the steps it
// announces. The built-in editor holds a letter before it reads it, and a
// deletion that takes a letter a word processor holds says which.
#include "Child.h"
#include "ConvPeer.h"
#include "FullFolder.h"
#include "PlantedLink.h"
#include "Tables.h"
#include "TestEnv.h"
#include "AtStep.h"
#include "contacts/DeleteContact.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/windows/Deldb.h"
#include "letters/wpMain.h"
#include "schedule/History.h"
#include "core/windows/Xfercont.h"
#include "letters/OutsideEdit.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/ui/MessageBox.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/richtext/RichEditor.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kKim = "LANEKIM2401010000000";
const char* const kLetter = "kim.doc";
constexpr int kLetterDate = 45000, kLetterTime = 9 * 3600000;

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// The hand-off folders of outside edits in the user's runtime folder.
QStringList handOffFolders() {
  return QDir(QString::fromStdString(outsideedit::EditsFolder()))
      .entryList(QStringList{QStringLiteral(".ombrex-handoff-*")}, QDir::Dirs | QDir::Hidden);
}

// What the user is told of a save that could not go back.
QString notSavedText(const QString& letter, const QString& why, const QString& copy) {
  return QStringLiteral("Your word processor's save of %1 could not be saved there: %2. It stays in %3 and is saved "
                        "when it can be.")
      .arg(letter, why, copy);
}

// What the user is told of an edit kept beside a letter another program
// changed.
QString keptText(const QString& letter, const QString& kept) {
  return QStringLiteral("%1 was changed or opened by another program after it was handed to your word processor, so "
                        "your edit was not saved over it: it is kept beside it as %2.")
      .arg(letter, kept);
}

QString lastSaveText(const QString& letter) {
  return QStringLiteral("The last save your word processor made of %1 had not been saved there yet; it is saved "
                        "there now.")
      .arg(letter);
}

// FITNESS and LEADS, each with a letter folder of its own, and Kim Lane in
// FITNESS with one letter, kim.doc, in FITNESS's folder.
class OutsideEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    static int round = 0;
    ++round;
    data = QDir(testenv::scratchDir()).filePath(QStringLiteral("data%1").arg(round));
    db = &testenv::installDataFolder(data);
    globals::CurrentDB = QStringLiteral("FITNESS");
    for (const char* name : {"FITNESS", "LEADS"}) {
      const QString folder = QDir(testenv::scratchDir()).filePath(QStringLiteral("%1%2").arg(name).arg(round));
      ASSERT_TRUE(QDir().mkpath(folder));
      folders[name] = QFileInfo(folder).canonicalFilePath();
      auto t = db->table("DATABASE.DB");
      t->open();
      ASSERT_TRUE(t->findKey({std::string(name)}));
      t->edit();
      t->fieldByName("LetterPath").setAsString(folders[name].toStdString());
      t->post();
    }
    testenv::appendRow(*db, "CONTACT.DB",
                       {{"Recno", kKim}, {"DB", "FITNESS"}, {"FirstName", "Kim"}, {"LastName", "Lane"}});
    addLetter(kLetterDate, kLetter);
    letter = folders["FITNESS"] + QLatin1Char('/') + QLatin1String(kLetter);
    write(letter, "original");
    ui::testing::clearShownBoxes();
  }

  // A letter of Kim's on the day `date`, its event naming `summary`.
  void addLetter(int date, const char* summary) {
    testenv::appendRow(*db, "EVENT.DB",
                       {{"EventDate", dbe::Date{date}}, {"EventTime", dbe::Time{kLetterTime}}, {"Recno", kKim},
                        {"Type", "LETTER"}, {"Summary", summary}});
  }

  // The letter's event names `summary` from now on.
  void renameInEvent(const QString& summary) {
    auto e = db->table("EVENT.DB");
    e->open();
    ASSERT_TRUE(e->findKey({dbe::Date{kLetterDate}, dbe::Time{kLetterTime}, std::string(kKim), std::string("LETTER")}));
    e->edit();
    e->fieldByName("Summary").setAsString(summary.toStdString());
    e->post();
  }

  // The letter handed to the word processor.
  std::unique_ptr<outsideedit::Edit> handOver() {
    const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
    EXPECT_TRUE(owner.letter);
    QString error;
    auto edit = outsideedit::Edit::begin(owner, letter, &error);
    EXPECT_TRUE(edit) << error.toStdString();
    return edit;
  }

  // Where the letter's event names its file now.
  QString namedByEvent() {
    auto e = db->table("EVENT.DB");
    e->open();
    if (!e->findKey({dbe::Date{kLetterDate}, dbe::Time{kLetterTime}, std::string(kKim), std::string("LETTER")}))
      return QStringLiteral("<no event>");
    const QString summary = QString::fromStdString(e->fieldByName("Summary").asString());
    auto c = db->table("CONTACT.DB");
    c->open();
    EXPECT_TRUE(c->findKey({std::string(kKim)}));
    const QString folder = folders[c->fieldByName("DB").asString()];
    return QFileInfo(summary).isAbsolute() ? summary : folder + QLatin1Char('/') + summary;
  }

  QProcessEnvironment other() const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    return env;
  }

  QString data, letter;
  dbe::Database* db = nullptr;
  std::map<std::string, QString> folders;
};

// The other program: moves Kim to LEADS with her letter files.
TEST(OutsideEditOther, DISABLED_MoveKim) {
  dbe::Database& db = testenv::openFolder(qEnvironmentVariable("OB_DATA"));
  dbe::AliasRegistry::add("OMBRX", "PARADOX", db.physicalPath());
  globals::CurrentDB = QStringLiteral("FITNESS");
  auto contact = db.table("CONTACT.DB");
  contact->open();
  ASSERT_TRUE(contact->locate("Recno", {std::string(kKim)}));
  TfrmXferContact d(db, *contact);
  ASSERT_TRUE(d.FormShow());
  d.rbMove->setChecked(true);
  d.cbMoveLtrFiles->setChecked(true);
  ASSERT_TRUE(d.selectTarget(QStringLiteral("LEADS")));
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  d.btDoit->click();
  ui::testing::clearAnswers();
}

// The word processor saves while the other program moves Kim (it holds her
// between her letter's steps): the save waits for the move; afterwards it
// lands in LEADS's folder, where the event names the letter, and nothing is
// left in FITNESS's.
TEST_F(OutsideEdit, ASaveDuringAMoveOfTheContactLandsWhereTheEventNamesTheLetterAfterIt) {
  auto edit = handOver();
  ASSERT_TRUE(edit);
  const QString copy = edit->copyPath();
  EXPECT_FALSE(copy.startsWith(folders["FITNESS"]));
  EXPECT_EQ(QFileInfo(copy).fileName(), QLatin1String(kLetter));
  EXPECT_EQ(contentOf(copy), "original");
  EXPECT_EQ(QFileInfo(QFileInfo(copy).absolutePath()).permissions() & 0x0077, 0);

  testenv::PausedCase move(QStringLiteral("OutsideEditOther.DISABLED_MoveKim"), other(), "transfer.letterfile");
  ASSERT_TRUE(move.paused());
  write(copy, "edited in the word processor");
  QString said;
  EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Waiting);
  ASSERT_EQ(move.resume(), 0);

  const QString moved = folders["LEADS"] + QLatin1Char('/') + QLatin1String(kLetter);
  ASSERT_EQ(namedByEvent(), moved);
  EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Carried);
  EXPECT_TRUE(said.isEmpty()) << said.toStdString();
  EXPECT_EQ(contentOf(moved), "edited in the word processor");
  EXPECT_EQ(QDir(folders["FITNESS"]).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(edit->target(), moved);

  // Nothing new: nothing goes. The word processor ended: the copy goes.
  EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Nothing);
  EXPECT_TRUE(edit->finish(&said));
  EXPECT_TRUE(said.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(copy));
}

// Another member of the shared folder puts a link to the user's private
// file at the letter's name, or another program writes the letter anew,
// after it was handed over and before the save: the save is not put there
// (the link and what it leads to stay as they are, the other program's
// letter too); it is kept beside the letter under a name that says so, and
// the user is told where. The saves after it go to that kept file.
TEST_F(OutsideEdit, ASaveNeverGoesThroughALinkOrOverALetterAnotherProgramChanged) {
  enum class Other { PlantsALink, RewritesTheLetter };
  for (const Other o : {Other::PlantsALink, Other::RewritesTheLetter}) {
    SCOPED_TRACE(o == Other::PlantsALink ? "a link planted" : "the letter rewritten");
    write(letter, "original");
    for (const QString& f : QDir(folders["FITNESS"]).entryList({QStringLiteral("*edited*")}, QDir::Files))
      QFile::remove(folders["FITNESS"] + QLatin1Char('/') + f);
    auto edit = handOver();
    ASSERT_TRUE(edit);
    QString outside;
    const testenv::LinkOf owner =
        testenv::PlantedLink::othersCanBePlanted() ? testenv::LinkOf::AnotherUser : testenv::LinkOf::TheUser;
    ASSERT_EQ(testenv::runInChild([&] {
                if (o == Other::RewritesTheLetter) {
                  write(letter, "the other program's letter");
                  return 0;
                }
                const testenv::PlantedLink link(letter, testenv::LinkTo::AFile, owner);
                return link.ok() ? 0 : 1;
              }),
              0);
    if (o == Other::PlantsALink) outside = QFileInfo(letter).symLinkTarget();
    write(edit->copyPath(), "the user's edit");
    QString said;
    EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Kept);
    const QString kept = folders["FITNESS"] + QStringLiteral("/kim (edited copy).doc");
    EXPECT_EQ(contentOf(kept), "the user's edit");
    EXPECT_EQ(said, QStringLiteral("%1 was changed or opened by another program after it was handed to your word "
                                   "processor, so your edit was not saved over it: it is kept beside it as %2.")
                        .arg(letter, kept));
    if (o == Other::PlantsALink) {
      EXPECT_TRUE(QFileInfo(letter).isSymLink());
      EXPECT_EQ(contentOf(outside), testenv::PlantedLink::outsideText());
    } else {
      EXPECT_EQ(contentOf(letter), "the other program's letter");
    }
    write(edit->copyPath(), "the user's edit, saved again");
    EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Kept);
    EXPECT_TRUE(said.isEmpty());
    EXPECT_EQ(contentOf(kept), "the user's edit, saved again");
    EXPECT_TRUE(edit->finish(&said));
    QFile::remove(letter);
  }
}

// A link put at the letter's name before it is handed over: nothing is
// read through it, nothing is handed over, and the message names the link.
TEST_F(OutsideEdit, ALinkAtTheLettersNameIsNeverHandedOver) {
  if (!testenv::PlantedLink::othersCanBePlanted()) GTEST_SKIP() << "another user's link takes root to make";
  const testenv::PlantedLink link(letter, testenv::LinkTo::AFile, testenv::LinkOf::AnotherUser);
  ASSERT_TRUE(link.ok());
  const QStringList before = handOffFolders();
  QString error;
  EXPECT_FALSE(outsideedit::Edit::begin(outsideedit::OwnerOf(letter, folders["FITNESS"], data), letter, &error));
  EXPECT_EQ(error, QStringLiteral("The document \"%1\" was not handed to the word processor: the link %1 belongs to "
                                  "another user and is not followed.")
                       .arg(letter))
      << error.toStdString();
  EXPECT_EQ(handOffFolders(), before);
}

// The folder of outside edits in the runtime folder is the user's alone,
// reached without following a link: a link at its name (to a folder of the
// user's own, even) or a folder others have rights to is not used, and
// nothing is handed over through it. A start that finds none makes none.
TEST_F(OutsideEdit, TheEditsFolderIsUsedOnlyAsAPrivateFolderOfTheUsers) {
  // The test's own runtime folder, given back however the test ends.
  const struct Restore {
    QByteArray was;
    ~Restore() { qputenv("XDG_RUNTIME_DIR", was); }
  } restore{qgetenv("XDG_RUNTIME_DIR")};
  const QString runtime = QDir(testenv::scratchDir()).filePath(QStringLiteral("runtime-of-edits"));
  const QString ombrex = runtime + QStringLiteral("/ombrex"), edits = ombrex + QStringLiteral("/edits");
  const QString elsewhere = QDir(testenv::scratchDir()).filePath(QStringLiteral("elsewhere-of-edits"));
  ASSERT_TRUE(QDir().mkpath(ombrex));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(QFile::setPermissions(ombrex, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

  EXPECT_EQ(outsideedit::FinishEndedEdits(), QStringList());
  EXPECT_FALSE(QFileInfo(edits).exists() || QFileInfo(edits).isSymLink());

  const struct {
    const char* what;
    bool link;
    const char* refusal;
  } cases[] = {
      {"a link of the user's to a folder of the user's", true, "it is a link"},
      {"a folder its group may read", false, "other users have rights to it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(edits).removeRecursively();
    QFile::remove(edits);
    if (c.link) {
      ASSERT_TRUE(QFile::link(elsewhere, edits));
    } else {
      ASSERT_TRUE(QDir().mkdir(edits));
      ASSERT_TRUE(QFile::setPermissions(edits, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup));
    }
    QString error;
    EXPECT_FALSE(outsideedit::Edit::begin(outsideedit::OwnerOf(letter, folders["FITNESS"], data), letter, &error));
    EXPECT_EQ(error, QStringLiteral("The document \"%1\" was not handed to the word processor: The folder %2 is not "
                                    "used for private files: %3.")
                         .arg(letter, edits, QLatin1String(c.refusal)))
        << error.toStdString();
    EXPECT_EQ(outsideedit::EditsFolder(), std::string());
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(contentOf(letter), QByteArray("original"));
  }
}

// A run that ended while the word processor had the copy: the next start
// carries back a save that was not carried back yet (and says so), and
// removes the copy; one whose last save was carried back goes unsaid.
TEST_F(OutsideEdit, TheNextStartCarriesBackWhatAnEndedRunDidNotAndRemovesTheCopies) {
  for (const bool carried : {false, true}) {
    SCOPED_TRACE(carried ? "last save carried back" : "last save not carried back");
    write(letter, "original");
    const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
    ASSERT_TRUE(owner.letter);
    const QByteArray edited = carried ? "carried before the end" : "saved as the run ended";
    ASSERT_EQ(testenv::runInChild([&] {
                QString error, said;
                auto edit = outsideedit::Edit::begin(owner, letter, &error);
                if (!edit) return 1;
                write(edit->copyPath(), edited);
                if (carried && edit->carryBack(&said) != outsideedit::Edit::Step::Carried) return 2;
                return 0;   // ends without finishing: its mark goes with it
              }),
              0);
    ASSERT_EQ(handOffFolders().size(), 1);
    const int watched = outsideedit::Watched();
    EXPECT_EQ(contentOf(letter), carried ? edited : QByteArray("original"));
    const QStringList said = outsideedit::FinishEndedEdits();
    EXPECT_EQ(said, carried ? QStringList()
                            : QStringList{QStringLiteral("The last save your word processor made of %1 had not been "
                                                         "saved there yet; it is saved there now.")
                                              .arg(letter)});
    EXPECT_EQ(contentOf(letter), edited);
    EXPECT_TRUE(handOffFolders().isEmpty());
    EXPECT_EQ(outsideedit::Watched(), watched);
  }
}

// A run that ended while its word processor had the copy leaves the copy to
// the next start: a hand-over of another run meanwhile leaves it alone, and
// the next start still carries its last save back.
TEST_F(OutsideEdit, AHandOverMeanwhileLeavesTheCopyAnEndedRunLeft) {
  const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
  ASSERT_EQ(testenv::runInChild([&] {
              QString error;
              auto edit = outsideedit::Edit::begin(owner, letter, &error);
              if (!edit) return 1;
              write(edit->copyPath(), "saved as the run ended");
              return 0;   // ends without finishing: its mark goes with it
            }),
            0);
  ASSERT_EQ(handOffFolders().size(), 1);
  const QString form = folders["LEADS"] + QStringLiteral("/form.doc");
  write(form, "form");
  QString error;
  auto other = outsideedit::Edit::begin(outsideedit::OwnerOf(form, QString(), QString()), form, &error);
  ASSERT_TRUE(other) << error.toStdString();
  EXPECT_EQ(handOffFolders().size(), 2);
  EXPECT_EQ(outsideedit::FinishEndedEdits(),
            QStringList{QStringLiteral("The last save your word processor made of %1 had not been saved there yet; it "
                                       "is saved there now.")
                            .arg(letter)});
  EXPECT_EQ(contentOf(letter), "saved as the run ended");
  QString said;
  EXPECT_TRUE(other->finish(&said));
  EXPECT_TRUE(handOffFolders().isEmpty());
}

// A run killed right after a save went back, before it wrote that down:
// the next start finds the save there already, says nothing, keeps nothing
// beside the letter, and removes the copy.
TEST_F(OutsideEdit, ARunKilledBetweenASaveAndItsRecordLeavesNoConflict) {
  const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
  testenv::Child run([&](int noteFd) {
    QString error, said;
    auto edit = outsideedit::Edit::begin(owner, letter, &error);
    if (!edit) return 1;
    write(edit->copyPath(), "saved as the run was killed");
    testenv::stopChildAt(noteFd, "outsideedit.saved");
    edit->carryBack(&said);
    return 2;
  });
  ASSERT_TRUE(run.killAtItsStep());
  EXPECT_EQ(contentOf(letter), "saved as the run was killed");
  EXPECT_EQ(outsideedit::FinishEndedEdits(), QStringList());
  EXPECT_EQ(contentOf(letter), "saved as the run was killed");
  EXPECT_EQ(QDir(folders["FITNESS"]).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(kLetter)});
  EXPECT_TRUE(handOffFolders().isEmpty());
}

// A run killed after a save went over the letter and before it wrote that
// down, and the word processor saving once more: the next start takes the
// letter for its own last save, carries the newer one back over it and says
// only that; nothing is kept beside the letter and nobody is told another
// program changed it.
TEST_F(OutsideEdit, ASaveAfterARunKilledBetweenItsRenameAndItsRecordGoesBackOverTheLetter) {
  const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
  testenv::Child run([&](int noteFd) {
    QString error, said;
    auto edit = outsideedit::Edit::begin(owner, letter, &error);
    if (!edit) return 1;
    write(edit->copyPath(), "the first save");
    testenv::stopChildAt(noteFd, "outsideedit.saved");
    edit->carryBack(&said);
    return 2;
  });
  ASSERT_TRUE(run.killAtItsStep());
  ASSERT_EQ(contentOf(letter), "the first save");
  ASSERT_EQ(handOffFolders().size(), 1);
  const QString copy = QString::fromStdString(outsideedit::EditsFolder()) + QLatin1Char('/') + handOffFolders()[0] +
                       QLatin1Char('/') + QLatin1String(kLetter);
  write(copy, "the second save");
  EXPECT_EQ(outsideedit::FinishEndedEdits(), QStringList{lastSaveText(letter)});
  EXPECT_EQ(contentOf(letter), "the second save");
  EXPECT_EQ(QDir(folders["FITNESS"]).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(kLetter)});
  EXPECT_TRUE(handOffFolders().isEmpty());
}

// The letter's event, changed by another program after the hand-over, names
// the letter anew: a plain file name of the letter folder gets the save; a
// name with a folder part, "..", a full path elsewhere, or the letter folder
// swapped for another user's link is refused as it stands (never cut to its
// last part), the words saying what the event names, and nothing is written
// anywhere.
TEST_F(OutsideEdit, AnEventNameThatIsNoPlainFileOfTheLetterFolderIsRefusedAsItStands) {
  struct Case {
    const char* what;
    QString summary;     // what the event names; empty: the letter's own name
    bool swapFolder;     // the letter folder swapped for another user's link
  };
  const QString elsewhere = QDir(testenv::scratchDir()).filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const Case cases[] = {
      {"x", QStringLiteral("kim.doc"), false},
      {"../x", QStringLiteral("../kim.doc"), false},
      {"sub/x", QStringLiteral("sub/kim.doc"), false},
      {"/abs/x", elsewhere + QStringLiteral("/kim.doc"), false},
      {"the letter folder another user's link", QStringLiteral("kim.doc"), true},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) SetUp();
    first = false;
    const QString fitness = folders["FITNESS"];
    const QString parentFolder = QFileInfo(fitness).absolutePath();
    ASSERT_TRUE(QDir().mkpath(fitness + QStringLiteral("/sub")));
    write(fitness + QStringLiteral("/sub/kim.doc"), "a file below the letter folder");
    auto edit = handOver();
    ASSERT_TRUE(edit);
    renameInEvent(c.summary);
    QString owner;
    if (c.swapFolder) {
      const passwd* nobody = ::getpwnam("nobody");
      if (::geteuid() != 0 || !nobody) continue;   // another user's link takes root to make
      ASSERT_TRUE(QDir().rename(fitness, fitness + QStringLiteral("-moved")));
      ASSERT_TRUE(QFile::link(elsewhere, fitness));
      ASSERT_EQ(::lchown(QFile::encodeName(fitness).constData(), nobody->pw_uid, nobody->pw_gid), 0);
      owner = QString::fromLocal8Bit(nobody->pw_name);
    }
    write(edit->copyPath(), "the user's edit");
    QString said;
    const outsideedit::Edit::Step step = edit->carryBack(&said);
    if (c.summary == QLatin1String("kim.doc") && !c.swapFolder) {
      EXPECT_EQ(step, outsideedit::Edit::Step::Carried);
      EXPECT_TRUE(said.isEmpty()) << said.toStdString();
      EXPECT_EQ(contentOf(letter), "the user's edit");
      continue;
    }
    EXPECT_EQ(step, outsideedit::Edit::Step::Failed);
    const QString why =
        c.swapFolder ? QStringLiteral("the letter folder %1 cannot be opened: the link %1 belongs to %2 and is not "
                                      "followed")
                           .arg(fitness, owner)
                     : QStringLiteral("the letter's event names \"%1\", which is not a file directly in the letter "
                                      "folder %2")
                           .arg(c.summary, fitness);
    EXPECT_EQ(said, notSavedText(letter, why, edit->copyPath()));
    // Nothing written: not in the letter folder, not below or above it, not
    // where the full path leads, not through the link.
    const QString letters = c.swapFolder ? fitness + QStringLiteral("-moved") : fitness;
    EXPECT_EQ(contentOf(letters + QStringLiteral("/kim.doc")), "original");
    EXPECT_EQ(QDir(letters).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(kLetter)});
    EXPECT_EQ(contentOf(letters + QStringLiteral("/sub/kim.doc")), "a file below the letter folder");
    EXPECT_FALSE(QFileInfo::exists(parentFolder + QStringLiteral("/kim.doc")));
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(contentOf(edit->copyPath()), "the user's edit");
    if (c.swapFolder) QFile::remove(fitness);
  }
}

// The other program: holds the event table for itself until it is killed.
TEST(OutsideEditOther, DISABLED_HoldEventsAlone) {
  dbe::Database& db = testenv::openFolder(qEnvironmentVariable("OB_DATA"));
  auto events = db.table("EVENT.DB");
  events->open(dbe::OpenMode::Exclusive);
  testpoint::reach("test.eventsheld");
}

// A save that cannot go back is said in one sentence, the reason's own full
// stop dropped; said at a start, it is not said again by the watch that
// goes on trying.
TEST_F(OutsideEdit, ASaveThatCannotGoBackIsSaidOnceInOneSentence) {
  {
    auto edit = handOver();
    ASSERT_TRUE(edit);
    testenv::PausedCase holder(QStringLiteral("OutsideEditOther.DISABLED_HoldEventsAlone"), other(),
                               "test.eventsheld");
    ASSERT_TRUE(holder.paused());
    write(edit->copyPath(), "the user's edit");
    QString said;
    EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Failed);
    EXPECT_EQ(said, notSavedText(letter, QStringLiteral("Table EVENT.DB is open exclusively in another program"),
                                 edit->copyPath()));
    holder.kill();
    EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Carried);
    EXPECT_TRUE(edit->finish(&said));
  }

  // A start while the disk of the letter folder is still full: the letter,
  // written before the disk filled, stays as it was.
  testenv::FullFolder written{QString::fromLatin1(kLetter)};
  SKIP_WITHOUT_FULL_FOLDER(written);
  {
    auto t = db->table("DATABASE.DB");
    t->open();
    ASSERT_TRUE(t->findKey({std::string("FITNESS")}));
    t->edit();
    t->fieldByName("LetterPath").setAsString(written.path().toStdString());
    t->post();
  }
  letter = written.file(QLatin1String(kLetter));
  const outsideedit::Owner owner = outsideedit::OwnerOf(letter, written.path(), data);
  ASSERT_TRUE(owner.letter);
  ASSERT_EQ(testenv::runInChild([&] {
              QString error;
              auto edit = outsideedit::Edit::begin(owner, letter, &error);
              if (!edit) return 1;
              write(edit->copyPath(), "saved as the run ended");
              return 0;
            }),
            0);
  ASSERT_EQ(handOffFolders().size(), 1);
  const QString copy = QString::fromStdString(outsideedit::EditsFolder()) + QLatin1Char('/') + handOffFolders()[0] +
                       QLatin1Char('/') + QLatin1String(kLetter);
  const QStringList said = outsideedit::FinishEndedEdits();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].startsWith(QStringLiteral("Your word processor's save of %1 could not be saved there: ").arg(letter)))
      << said[0].toStdString();
  EXPECT_TRUE(said[0].endsWith(QStringLiteral(". It stays in %1 and is saved when it can be.").arg(copy)))
      << said[0].toStdString();
  EXPECT_FALSE(said[0].contains(QStringLiteral("..")));
  ui::testing::clearShownBoxes();
  outsideedit::testing::setLookMs(10);
  const int until = outsideedit::testing::looks() + 3;
  EXPECT_TRUE(testenv::ConvPeer::pumpUntil([&] { return outsideedit::testing::looks() >= until; }));
  outsideedit::testing::setLookMs(0);
  EXPECT_TRUE(ui::testing::shownBoxes().empty());
  EXPECT_EQ(contentOf(copy), "saved as the run ended");
  EXPECT_EQ(contentOf(letter), QByteArray(kLetter));
  outsideedit::EndWatch();
}

// An ended run's edit whose word processor still runs: the next start
// takes it over and watches it, and its save not carried back yet goes
// back at the first look.
TEST_F(OutsideEdit, TheNextStartWatchesAnEditWhoseWordProcessorStillRuns) {
  const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
  ASSERT_EQ(testenv::runInChild([&] {
              QString error;
              auto edit = outsideedit::Edit::begin(owner, letter, &error);
              if (!edit) return 1;
              edit->setProgram(::getppid());   // the word processor: this test's process, running on
              write(edit->copyPath(), "saved while the run ended");
              return 0;
            }),
            0);
  const int watched = outsideedit::Watched();
  EXPECT_TRUE(outsideedit::FinishEndedEdits().isEmpty());
  EXPECT_EQ(outsideedit::Watched(), watched + 1);
  EXPECT_EQ(handOffFolders().size(), 1);
  EXPECT_TRUE(testenv::ConvPeer::pumpUntil([this] { return contentOf(letter) == "saved while the run ended"; }));
}

// A letter whose event another program deleted while it was in the word
// processor: the save is kept where the letter lay, and said.
TEST_F(OutsideEdit, AnEditOfALetterDeletedMeanwhileIsKeptAndSaid) {
  auto edit = handOver();
  ASSERT_TRUE(edit);
  {
    auto e = db->table("EVENT.DB");
    e->open();
    ASSERT_TRUE(e->findKey({dbe::Date{kLetterDate}, dbe::Time{kLetterTime}, std::string(kKim), std::string("LETTER")}));
    e->deleteRecord();
    QFile::remove(letter);
  }
  write(edit->copyPath(), "the user's edit");
  QString said;
  EXPECT_EQ(edit->carryBack(&said), outsideedit::Edit::Step::Kept);
  const QString kept = folders["FITNESS"] + QStringLiteral("/kim (edited copy).doc");
  EXPECT_EQ(contentOf(kept), "the user's edit");
  EXPECT_EQ(said, QStringLiteral("The letter %1 was deleted by another program after it was handed to your word "
                                 "processor: your edit is kept as %2.")
                      .arg(letter, kept));
  EXPECT_FALSE(QFileInfo::exists(letter));
}

// ---- the close, a second hand-over, a kept edit -------------------------------------------

// A word processor that rewrites its copy in place: it opens the copy for
// writing (cutting it), writes the first half of `source`, says so through
// the FIFO "half" of `control` and waits for a word through the FIFO "go"
// before it writes the rest and closes the copy.
class HalfWaySave {
 public:
  HalfWaySave(const QString& copy, const QByteArray& bytes, const QString& control) : control_(control) {
    EXPECT_TRUE(QDir().mkpath(control));
    const QString source = control + QStringLiteral("/source");
    write(source, bytes);
    for (const char* fifo : {"/half", "/go"})
      EXPECT_EQ(::mkfifo(QFile::encodeName(control + QLatin1String(fifo)).constData(), 0600), 0);
    const QByteArray half = QByteArray::number(bytes.size() / 2);
    process_.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec 3>\"$1\"; head -c %1 \"$2\" >&3; echo half > \"$3/half\"; "
                                   "read go < \"$3/go\"; tail -c +%2 \"$2\" >&3; exec 3>&-")
                        .arg(QString::fromLatin1(half), QString::number(bytes.size() / 2 + 1)),
                    QStringLiteral("halfway"), copy, source, control});
  }
  ~HalfWaySave() {
    if (process_.state() != QProcess::NotRunning) process_.kill();
    process_.waitForFinished();
  }

  // Waits, without running this process's events (the watch's looks), until
  // the first half is written.
  bool halfWritten() {
    const int fd = ::open(QFile::encodeName(control_ + QStringLiteral("/half")).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    char word[8] = {};
    const bool said = ::poll(&p, 1, 20000) == 1 && ::read(fd, word, sizeof word) > 0;
    ::close(fd);
    return said;
  }
  // Lets it write the rest; true once it ended doing so.
  bool finish() {
    const int fd = ::open(QFile::encodeName(control_ + QStringLiteral("/go")).constData(), O_WRONLY);
    const bool sent = fd >= 0 && ::write(fd, "go\n", 3) == 3;
    if (fd >= 0) ::close(fd);
    return sent && process_.waitForFinished(20000) && process_.exitCode() == 0;
  }

 private:
  QString control_;
  QProcess process_;
};

// The program closes while the word processor writes its save into the copy
// in place, half of it written: the letter keeps the save before, whole,
// and nothing is said of the half save; the next start carries the whole
// save once the word processor wrote it.
TEST_F(OutsideEdit, TheCloseCarriesNoHalfWrittenSaveAndTheNextStartCarriesItWhole) {
  auto edit = handOver();
  ASSERT_TRUE(edit);
  const QString copy = edit->copyPath();
  outsideedit::Watch(std::move(edit));
  outsideedit::testing::setLookMs(10);
  write(copy, "the save before");
  EXPECT_TRUE(testenv::ConvPeer::pumpUntil([&] { return contentOf(letter) == "the save before"; }));

  QByteArray whole;
  for (int i = 0; whole.size() < 200000; ++i) whole += QByteArray::number(i) + ' ';
  whole.truncate(200000);
  HalfWaySave save(copy, whole, QDir(testenv::scratchDir()).filePath(QStringLiteral("halfway")));
  ASSERT_TRUE(save.halfWritten());
  ASSERT_EQ(contentOf(copy).size(), whole.size() / 2);
  outsideedit::testing::setCloseWaitMs(300);   // a look for a second's worth: the save waits for a word anyway
  EXPECT_EQ(outsideedit::EndWatch(), QStringList());
  outsideedit::testing::setCloseWaitMs(0);
  outsideedit::testing::setLookMs(0);
  EXPECT_EQ(contentOf(letter), "the save before");
  EXPECT_EQ(handOffFolders().size(), 1);

  ASSERT_TRUE(save.finish());
  EXPECT_EQ(outsideedit::FinishEndedEdits(), QStringList{lastSaveText(letter)});
  EXPECT_EQ(contentOf(letter), whole);
  EXPECT_TRUE(handOffFolders().isEmpty());
  EXPECT_EQ(QDir(folders["FITNESS"]).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(kLetter)});
}

// The word processor saves into the copy while it is carried back, between
// the read and the copy's removal, at the close or at the next start: that
// save is never removed with the copy; it goes back over the letter (the
// close carries it, the start's watch does), and the earlier save is never
// said to be the last.
TEST_F(OutsideEdit, ASaveWhileTheCopyIsCarriedBackIsCarriedBackNeverRemoved) {
  for (const bool atClose : {true, false}) {
    SCOPED_TRACE(atClose ? "at the close" : "at the next start");
    if (!atClose) SetUp();
    QString copy;
    QStringList said;
    const auto saveMeanwhile = [&] { write(copy, "saved as it was carried back"); };
    if (atClose) {
      auto edit = handOver();
      ASSERT_TRUE(edit);
      copy = edit->copyPath();
      outsideedit::Watch(std::move(edit));
      write(copy, "saved before");
      testenv::AtStep meanwhile("outsideedit.saved", saveMeanwhile);
      said = outsideedit::EndWatch();
      EXPECT_TRUE(meanwhile.reached());
      EXPECT_EQ(said, QStringList{lastSaveText(letter)});
    } else {
      const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
      ASSERT_EQ(testenv::runInChild([&] {
                  QString error;
                  auto edit = outsideedit::Edit::begin(owner, letter, &error);
                  if (!edit) return 1;
                  write(edit->copyPath(), "saved before");
                  return 0;   // ends without finishing: its mark goes with it
                }),
                0);
      ASSERT_EQ(handOffFolders().size(), 1);
      copy = QString::fromStdString(outsideedit::EditsFolder()) + QLatin1Char('/') + handOffFolders()[0] +
             QLatin1Char('/') + QLatin1String(kLetter);
      {
        testenv::AtStep meanwhile("outsideedit.saved", saveMeanwhile);
        EXPECT_EQ(outsideedit::FinishEndedEdits(), QStringList());   // "saved before" is not the last
        EXPECT_TRUE(meanwhile.reached());
      }
      EXPECT_EQ(contentOf(copy), "saved as it was carried back");
      EXPECT_EQ(outsideedit::Watched(), 1);
      outsideedit::testing::setLookMs(10);
      EXPECT_TRUE(testenv::ConvPeer::pumpUntil([&] { return contentOf(letter) == "saved as it was carried back"; }));
      outsideedit::testing::setLookMs(0);
      EXPECT_EQ(outsideedit::EndWatch(), QStringList());
    }
    EXPECT_EQ(contentOf(letter), "saved as it was carried back");
    EXPECT_TRUE(handOffFolders().isEmpty());
    EXPECT_EQ(QDir(folders["FITNESS"]).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(kLetter)});
  }
}

// A run killed right after it kept an edit beside the letter as "(edited
// copy)", before it recorded the kept file: the next start goes on with that
// file (a save made since goes into it), makes no second one, and says the
// edit is kept there, not that it was saved over the letter or not saved.
TEST_F(OutsideEdit, ARunKilledRightAfterItKeptAnEditLeavesOneKeptFileSaidTruly) {
  enum class Why { LetterRewritten, LetterDeleted };
  const struct {
    const char* what;
    Why why;
    bool savedAgain;   // the word processor saved once more after the kill
  } cases[] = {
      {"the letter rewritten", Why::LetterRewritten, false},
      {"the letter rewritten, saved again after the kill", Why::LetterRewritten, true},
      {"the letter deleted", Why::LetterDeleted, false},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) SetUp();
    first = false;
    const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
    ASSERT_TRUE(owner.letter);
    int goOn[2];
    ASSERT_EQ(::pipe(goOn), 0);
    testenv::Child run([&](int noteFd) {
      ::close(goOn[1]);
      QString error, said;
      auto edit = outsideedit::Edit::begin(owner, letter, &error);
      if (!edit) return 1;
      write(edit->copyPath(), "the user's edit");
      testenv::Child::note(noteFd);   // handed over and saved: the letter changes now
      char word = 0;
      if (::read(goOn[0], &word, 1) != 1) return 3;
      testenv::stopChildAt(noteFd, "outsideedit.kept");
      edit->carryBack(&said);
      return 2;
    });
    ::close(goOn[0]);
    ASSERT_TRUE(run.waitNote());
    // Meanwhile another program rewrites or deletes the letter.
    if (c.why == Why::LetterRewritten) {
      write(letter, "the other program's letter");
    } else {
      auto e = db->table("EVENT.DB");
      e->open();
      ASSERT_TRUE(e->findKey({dbe::Date{kLetterDate}, dbe::Time{kLetterTime}, std::string(kKim), std::string("LETTER")}));
      e->deleteRecord();
      ASSERT_TRUE(QFile::remove(letter));
    }
    ASSERT_EQ(::write(goOn[1], "g", 1), 1);
    ::close(goOn[1]);
    ASSERT_TRUE(run.killAtItsStep());
    const QString kept = folders["FITNESS"] + QStringLiteral("/kim (edited copy).doc");
    ASSERT_EQ(contentOf(kept), "the user's edit");
    ASSERT_EQ(handOffFolders().size(), 1);
    if (c.savedAgain) {
      write(QString::fromStdString(outsideedit::EditsFolder()) + QLatin1Char('/') + handOffFolders()[0] +
                QLatin1Char('/') + QLatin1String(kLetter),
            "saved again");
    }
    const QString text = c.why == Why::LetterRewritten
                             ? keptText(letter, kept)
                             : QStringLiteral("The letter %1 was deleted by another program after it was handed to "
                                              "your word processor: your edit is kept as %2.")
                                   .arg(letter, kept);
    EXPECT_EQ(outsideedit::FinishEndedEdits(), QStringList{text});
    EXPECT_EQ(contentOf(kept), c.savedAgain ? "saved again" : "the user's edit");
    const QStringList files = c.why == Why::LetterRewritten ? QStringList{QStringLiteral("kim (edited copy).doc"), kLetter}
                                                            : QStringList{QStringLiteral("kim (edited copy).doc")};
    EXPECT_EQ(QDir(folders["FITNESS"]).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    if (c.why == Why::LetterRewritten) {
      EXPECT_EQ(contentOf(letter), "the other program's letter");
    }
    EXPECT_TRUE(handOffFolders().isEmpty());
  }
}

// A letter handed over again while this run watches its first hand-over
// (the word processor opened on it once more): the same copy, watched once,
// so a save of either is one edit that goes back over the letter, never
// kept beside it as another program's change. A second hand-over whose word
// processor did not start leaves the copy to the first. A letter another
// program changed since is handed over anew, as it stands.
TEST_F(OutsideEdit, ALetterHandedOverAgainWhileItsEditIsWatchedGetsTheSameCopy) {
  auto edit = handOver();
  ASSERT_TRUE(edit);
  const QString copy = edit->copyPath();
  const int watched = outsideedit::Watched();
  outsideedit::Watch(std::move(edit));
  outsideedit::testing::setLookMs(10);
  write(copy, "the first save");
  EXPECT_TRUE(testenv::ConvPeer::pumpUntil([&] { return contentOf(letter) == "the first save"; }));

  auto again = handOver();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->copyPath(), copy);
  EXPECT_EQ(handOffFolders().size(), 1);
  QString said;
  EXPECT_FALSE(again->finish(&said));   // its word processor did not start
  EXPECT_TRUE(said.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(copy));
  again = handOver();
  ASSERT_TRUE(again);
  outsideedit::Watch(std::move(again));
  EXPECT_EQ(outsideedit::Watched(), watched + 1);
  write(copy, "the second save");
  EXPECT_TRUE(testenv::ConvPeer::pumpUntil([&] { return contentOf(letter) == "the second save"; }));
  EXPECT_EQ(QDir(folders["FITNESS"]).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(kLetter)});
  EXPECT_TRUE(ui::testing::shownBoxes().empty());

  write(letter, "the other program's letter");
  auto anew = handOver();
  ASSERT_TRUE(anew);
  EXPECT_NE(anew->copyPath(), copy);
  EXPECT_EQ(contentOf(anew->copyPath()), "the other program's letter");
  EXPECT_TRUE(anew->finish(&said));
  outsideedit::testing::setLookMs(0);
  EXPECT_EQ(outsideedit::EndWatch(), QStringList());
  EXPECT_TRUE(handOffFolders().isEmpty());
}

// ---- the built-in editor's hold ------------------------------------------------------------

// The built-in editor on `file`, shown (it opens and holds the document).
std::unique_ptr<TfrmWPmain> builtInEditor(const QString& file) {
  auto w = std::make_unique<TfrmWPmain>();
  w->documentFile = file;
  w->plainDocument = true;
  w->show();
  return w;
}

// The document is held before a word of it is read: a move or deletion
// looking at it then sees it held.
TEST_F(OutsideEdit, TheBuiltInEditorHoldsALetterBeforeItReadsIt) {
  bool heldBeforeRead = false;
  std::unique_ptr<TfrmWPmain> w;
  {
    testenv::AtStep atRead("wpmain.held", [&] {
      heldBeforeRead = common::LetterFileOpen(letter, folders["FITNESS"]);
    });
    w = builtInEditor(letter);
    ASSERT_TRUE(atRead.reached());
  }
  EXPECT_TRUE(heldBeforeRead);
  EXPECT_EQ(w->AllRTFText->toPlainText(), QStringLiteral("original"));
  w->close();
}

// A letter the built-in editor holds, or one handed to an outside word
// processor by this run or by another run of the user's, deleted with its
// contact, its event row, or its database: the person deleting is told
// which letter was open; a letter nobody holds goes unsaid.
TEST_F(OutsideEdit, DeletingALetterAWordProcessorHoldsSaysWhich) {
  enum class Holder { BuiltInEditor, OutsideOfThisRun, OutsideOfAnotherRun };
  enum class Deleting { Contact, EventRow, Database };
  bool first = true;
  for (const Holder h : {Holder::BuiltInEditor, Holder::OutsideOfThisRun, Holder::OutsideOfAnotherRun})
  for (const Deleting d : {Deleting::Contact, Deleting::EventRow, Deleting::Database}) {
    SCOPED_TRACE(testing::Message() << "holder " << int(h) << ", deleting " << int(d));
    if (!first) SetUp();
    first = false;
    addLetter(kLetterDate + 1, "kim2.doc");
    const QString second = folders["FITNESS"] + QStringLiteral("/kim2.doc");
    write(second, "another letter");
    std::unique_ptr<TfrmWPmain> w;
    std::unique_ptr<outsideedit::Edit> edit;
    switch (h) {
      case Holder::BuiltInEditor: w = builtInEditor(letter); break;
      case Holder::OutsideOfThisRun: edit = handOver(); break;
      case Holder::OutsideOfAnotherRun: {
        const outsideedit::Owner owner = outsideedit::OwnerOf(letter, folders["FITNESS"], data);
        ASSERT_EQ(testenv::runInChild([&] {
                    QString error;
                    return outsideedit::Edit::begin(owner, letter, &error) ? 0 : 1;
                  }),
                  0);
        break;
      }
    }
    QStringList told;
    switch (d) {
      case Deleting::Contact: {
        auto c = db->table("CONTACT.DB");
        c->open();
        ASSERT_TRUE(c->findKey({std::string(kKim)}));
        ui::testing::setNextAnswer(ui::IdOk);
        ASSERT_TRUE(contactdelete::DeleteContact(*c, true));
        for (const auto& box : ui::testing::shownBoxes()) told << box.text;
        break;
      }
      case Deleting::EventRow: {
        auto e = db->table("EVENT.DB");
        e->open();
        ASSERT_TRUE(e->findKey({dbe::Date{kLetterDate}, dbe::Time{kLetterTime}, std::string(kKim),
                                std::string("LETTER")}));
        const history::DeleteResult r = history::DeleteOneEvent(
            *e, true, [this](const QString& name) { return folders[name.toStdString()]; });
        EXPECT_EQ(r.deleted, 1);
        told << common::DeletedWhileOpenText(r.deletedWhileOpen);
        break;
      }
      case Deleting::Database: {
        globals::CurrentDB = QStringLiteral("LEADS");
        deldb::Outcome out;
        deldb::DeleteDatabase(*db, QStringLiteral("FITNESS"), out);
        told << common::DeletedWhileOpenText(out.deletedWhileOpen);
        break;
      }
    }
    EXPECT_EQ(told, QStringList{QStringLiteral("These letter files were deleted while a word processor had them "
                                               "open:\n%1")
                                    .arg(letter)});
    EXPECT_FALSE(QFileInfo::exists(letter));
    EXPECT_EQ(QFileInfo::exists(second), d == Deleting::EventRow);
    if (w) w->close();
    ui::testing::clearShownBoxes();
  }
}

}  // namespace
