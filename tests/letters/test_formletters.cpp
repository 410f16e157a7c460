// The catalogue of form letters: the name dialog's checks, Add, Copy, Rename,
// Delete, Import and Edit keeping FILES.DB and the form folder in step (a
// program stopped between the two mended by the next start), forms in use,
// missing files and rows naming files outside the folder, and the rebuild of
// the list from the folder.
#include "AtStep.h"
#include "Child.h"
#include "LettersFixture.h"
#include "PlantedLink.h"
#include "Modal.h"
#include "TestEnv.h"
#include "contacts/Resume.h"
#include "core/Interrupted.h"
#include "core/OpRecord.h"
#include "core/Utility.h"
#include "letters/Mmnewfil.h"
#include "letters/Mmutil.h"
#include "letters/mmRebld.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <map>

using letterstest::LettersTest;
using testenv::whenModal;

namespace {

QString tr8(const char* text) { return QString::fromUtf8(text); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QStringList boxTexts() {
  QStringList texts;
  for (const auto& box : ui::testing::shownBoxes()) texts << box.text;
  return texts;
}

// The text of the last box shown; "(no box)" when none was.
QString lastBox() {
  const QStringList texts = boxTexts();
  return texts.isEmpty() ? QStringLiteral("(no box)") : texts.last();
}

// Answers the next name dialog with a name and, unless null, a description.
void answerName(const QString& name, const QString& description = QString(),
                std::function<void()> afterOk = nullptr) {
  whenModal<TfrmNewFilename>([=](TfrmNewFilename& dlg) {
    dlg.edFilename->setText(name);
    if (!description.isNull()) dlg.edDescription->setText(description);
    dlg.btOKClick();
    if (afterOk) afterOk();
  });
}

struct FormLettersTest : LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    folder = testenv::scratchDir() + QStringLiteral("/Forms");
    ASSERT_TRUE(QDir().mkpath(folder));
    files = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
  }
  void TearDown() override {
    window.reset();
    files.reset();
    LettersTest::TearDown();
  }

  QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

  // A listed form: the row and (with bytes) the file.
  void addForm(const QString& pathOfRow, const QString& name, const char* bytes, const char* description = "") {
    auto c = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
    c->open();
    mmutil::AddFormRow(*c, pathOfRow, name, 1, QString::fromUtf8(description), QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
    if (bytes) writeFile(common::JoinPath(pathOfRow, name), bytes);
  }

  // Opens the catalogue as the mail-merge window does: on a FILES.DB cursor
  // filtered to the form folder.
  TfrmMMutil& open(const char* ext = ".rtf") {
    mmutil::FilterToFolder(*files, folder);
    files->open();
    files->first();
    window = std::make_unique<TfrmMMutil>();
    window->formExt = QLatin1String(ext);
    window->formPath = folder;
    window->dsFiles->setCursor(files.get());
    window->show();
    QApplication::processEvents();
    return *window;
  }

  // Description of each row of the whole table, by "Path|Name".
  static std::map<QString, QString> rows() {
    std::map<QString, QString> out;
    auto c = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
    c->open();
    for (c->first(); !c->eof() && !c->isEmpty(); c->next())
      out[QString::fromStdString(c->fieldByName("Path").asString() + "|" + c->fieldByName("Name").asString())] =
          QString::fromStdString(c->fieldByName("Description").asString());
    return out;
  }
  std::map<QString, QString> formRows() const {
    std::map<QString, QString> out;
    for (const auto& [key, description] : rows())
      if (key.startsWith(folder + QLatin1Char('|'))) out[key.mid(folder.size() + 1)] = description;
    return out;
  }
  QStringList folderFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  QString current() const { return QString::fromStdString(files->fieldByName("Name").asString()); }
  void goTo(const char* name) { ASSERT_TRUE(files->locate("Name", {std::string(name)})); QApplication::processEvents(); }

  // The enabled state of the catalogue's buttons, as "Add Copy ..." of the
  // enabled ones.
  QString enabledButtons() const {
    QStringList on;
    const std::pair<const char*, QPushButton*> buttons[] = {
        {"Add", window->btAdd},       {"Copy", window->btCopy},     {"Rename", window->btRename},
        {"Del", window->btDelete},    {"Import", window->btImport}, {"Edit", window->btEdit},
        {"Save", window->btSave},     {"Cancel", window->btCancel}};
    for (const auto& [name, b] : buttons)
      if (b->isEnabled()) on << QLatin1String(name);
    if (window->Nav1->isEnabled()) on << QStringLiteral("Nav");
    return on.join(QLatin1Char(' '));
  }

  QString folder;
  std::unique_ptr<dbe::Cursor> files;
  std::unique_ptr<TfrmMMutil> window;
};

}  // namespace

// ---- the name dialog -----------------------------------------------------------------------

TEST(FormFileName, ChecksInOrder) {
  const QString folder = testenv::scratchDir() + QStringLiteral("/names");
  QDir().mkpath(folder);
  writeFile(folder + QStringLiteral("/THANKS.frm"), "x");
  const QString period =
      tr8("Do not include a period in the filename. The 3 letter extension \".frm\" will be added automatically.");
  const QString illegal = tr8("Illegal filename.  Filename can only contain letters and digits.  Correct and try again.");
  const QString exists = tr8("File %1/THANKS.frm already exists ... correct and try again.").arg(folder);
  const std::pair<const char*, QString> cases[] = {
      {"A.B", period},     {"A-B.C", period},   {"", illegal},      {"   ", illegal},   {"AB CD", illegal},
      {"AB-CD", illegal},  {"Über", illegal},   {"THANKS", exists}, {"thanks", exists}, {"THANKS2", QString()},
      {"x1", QString()}};
  for (const auto& [name, want] : cases)
    EXPECT_EQ(mmnewfil::FormFileNameProblem(QString::fromUtf8(name), QStringLiteral(".frm"), folder), want) << name;
}

TEST(FormFileName, DialogStaysOpenOnABadNameAndGivesBackAGoodOne) {
  TfrmNewFilename dlg;
  dlg.setWindowTitle(QStringLiteral("Add a new form file"));
  dlg.formExt = QStringLiteral(".rtf");
  dlg.formPath = testenv::scratchDir();
  dlg.description = QStringLiteral("preset");
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg.edDescription->text(), QStringLiteral("preset"));
  EXPECT_EQ(dlg.edFilename->maxLength(), 8);
  EXPECT_EQ(dlg.edDescription->maxLength(), 40);

  dlg.edFilename->setText(QStringLiteral("BAD-ONE"));
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btOK->click();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 0);
  EXPECT_TRUE(dlg.edFilename->hasFocus());

  dlg.edFilename->setText(QStringLiteral("THANKS2"));
  dlg.edDescription->setText(QStringLiteral("Thank you letter"));
  dlg.btOK->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.fileName, QStringLiteral("THANKS2"));
  EXPECT_EQ(dlg.description, QStringLiteral("Thank you letter"));
}

// ---- the catalogue ---------------------------------------------------------------------------

TEST_F(FormLettersTest, ButtonsFollowTheTableAndTheRowState) {
  TfrmMMutil& w = open();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Add/Delete/Edit form files"));
  EXPECT_EQ(enabledButtons(), QStringLiteral("Add Import"));
  EXPECT_TRUE(w.btRebuild->isEnabled());
  EXPECT_FALSE(w.pnlNotFound->isVisible());
  window.reset();
  files->close();

  addForm(folder, QStringLiteral("A.rtf"), "first", "First");
  addForm(folder, QStringLiteral("B.rtf"), "second, longer", "Second");
  addForm(folder, QStringLiteral("C.rtf"), "third", "Third");
  open();
  EXPECT_EQ(enabledButtons(), QStringLiteral("Add Copy Rename Del Import Edit Nav"));
  EXPECT_EQ(window->edPathname->text(), at(QStringLiteral("A.rtf")));
  EXPECT_EQ(window->edSize->text(), QStringLiteral("5"));

  // Paging keys move through the forms while no edit box has the focus.
  window->btAdd->setFocus();
  const std::pair<Qt::Key, const char*> keys[] = {
      {Qt::Key_PageDown, "B.rtf"}, {Qt::Key_End, "C.rtf"}, {Qt::Key_PageUp, "B.rtf"}, {Qt::Key_Home, "A.rtf"}};
  for (const auto& [key, want] : keys) {
    QTest::keyClick(window->btAdd, key);
    EXPECT_EQ(current(), QLatin1String(want)) << key;
  }
  goTo("B.rtf");
  EXPECT_EQ(window->edSize->text(), QStringLiteral("14"));

  // Typing a description: only Save and Cancel until it is saved or dropped.
  QTest::keyClick(window->edDescription, Qt::Key_End);
  QTest::keyClicks(window->edDescription, QStringLiteral(" letter"));
  EXPECT_EQ(enabledButtons(), QStringLiteral("Save Cancel"));
  window->btCancel->click();
  EXPECT_EQ(formRows()[QStringLiteral("B.rtf")], QStringLiteral("Second"));
  EXPECT_EQ(window->edDescription->text(), QStringLiteral("Second"));
  QTest::keyClick(window->edDescription, Qt::Key_End);
  QTest::keyClicks(window->edDescription, QStringLiteral(" letter"));
  window->btSave->click();
  EXPECT_EQ(formRows()[QStringLiteral("B.rtf")], QStringLiteral("Second letter"));
  EXPECT_EQ(enabledButtons(), QStringLiteral("Add Copy Rename Del Import Edit Nav"));

  ui::testing::clearHelpRequests();
  window->btHelp->click();
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{6500});
  EXPECT_TRUE(QFile::exists(testenv::sourceDir() + QStringLiteral("/data/help/6500.html")));
}

TEST_F(FormLettersTest, AddCopyRenameDeleteAndImportKeepRowsAndFilesInStep) {
  addForm(folder, QStringLiteral("THANKS.rtf"), "{\\rtf1 Thanks}", "Thank you letter");
  addForm(QStringLiteral("/elsewhere/forms"), QStringLiteral("THANKS.rtf"), nullptr, "Another database's");
  TfrmMMutil& w = open();

  // Add hands the new form to the word processor to create, and lists it
  // only once its file is there. Without a main window no logical
  // database's folders are known, so the word processor makes nothing, and
  // no row without its file is left.
  answerName(QStringLiteral("WELCOME"), QStringLiteral("Welcome letter"));
  ui::testing::setNextAnswer(ui::IdOk);
  w.btAdd->click();
  EXPECT_TRUE(boxTexts().last().contains(QStringLiteral("is not in this database's form or letter folder")));
  EXPECT_EQ(formRows().count(QStringLiteral("WELCOME.rtf")), 0u);
  EXPECT_FALSE(QFile::exists(at(QStringLiteral("WELCOME.rtf"))));
  EXPECT_FALSE(w.pnlNotFound->isVisible());

  // Copy: a new file with the same text and its row.
  goTo("THANKS.rtf");
  EXPECT_FALSE(w.pnlNotFound->isVisible());
  whenModal<TfrmNewFilename>([](TfrmNewFilename& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Copy file THANKS.rtf"));
    EXPECT_EQ(dlg.edDescription->text(), QStringLiteral("DESCRIPTION (CHANGE THIS)"));
    dlg.edFilename->setText(QStringLiteral("THANKS2"));
    dlg.btOKClick();
  });
  w.btCopy->click();
  EXPECT_EQ(readFile(at(QStringLiteral("THANKS2.rtf"))), QByteArray("{\\rtf1 Thanks}"));
  EXPECT_EQ(current(), QStringLiteral("THANKS2.rtf"));
  EXPECT_EQ(files->fieldByName("Kind").asInteger(), 1);

  // Rename: the file and the row take the new name.
  whenModal<TfrmNewFilename>([](TfrmNewFilename& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Rename file THANKS2.rtf"));
    EXPECT_EQ(dlg.edDescription->text(), QStringLiteral("DESCRIPTION (CHANGE THIS)"));
    dlg.edFilename->setText(QStringLiteral("FOLLOWUP"));
    dlg.edDescription->setText(QStringLiteral("Follow-up"));
    dlg.btOKClick();
  });
  w.btRename->click();
  EXPECT_EQ(current(), QStringLiteral("FOLLOWUP.rtf"));

  // Import: a copy of the chosen document, listed.
  const QString source = testenv::scratchDir() + QStringLiteral("/offer.doc");
  writeFile(source, "offer text");
  ui::testing::setNextFileName(source);
  answerName(QStringLiteral("OFFER"));
  w.btImport->click();
  EXPECT_EQ(ui::testing::shownDialogs().last().caption, QStringLiteral("Import existing word processing file"));
  EXPECT_EQ(readFile(at(QStringLiteral("OFFER.rtf"))), QByteArray("offer text"));

  // Delete, after the question: file and row go.
  goTo("THANKS.rtf");
  ui::testing::setNextAnswer(ui::IdNo);
  w.btDelete->click();
  EXPECT_TRUE(QFile::exists(at(QStringLiteral("THANKS.rtf"))));
  ui::testing::setNextAnswer(ui::IdYes);
  w.btDelete->click();
  EXPECT_EQ(boxTexts().last(), QStringLiteral("Really delete the file: THANKS.rtf"));

  const std::map<QString, QString> want = {{QStringLiteral("FOLLOWUP.rtf"), QStringLiteral("Follow-up")},
                                           {QStringLiteral("OFFER.rtf"), QStringLiteral("Imported document (CHANGE THIS)")}};
  EXPECT_EQ(formRows(), want);
  EXPECT_EQ(folderFiles(), (QStringList{QStringLiteral("FOLLOWUP.rtf"), QStringLiteral("OFFER.rtf")}));
  EXPECT_EQ(rows().count(QStringLiteral("/elsewhere/forms|THANKS.rtf")), 1u);
}

TEST_F(FormLettersTest, AFailedCopyOrRenameLeavesRowsAndFilesAsTheyWere) {
  addForm(folder, QStringLiteral("THANKS.frm"), "thanks", "Thank you letter");
  TfrmMMutil& w = open(".frm");
  const auto before = formRows();

  // The target turns up between the name check and the copy or rename.
  answerName(QStringLiteral("COPY1"), QString(), [this] { QDir().mkdir(at(QStringLiteral("COPY1.frm"))); });
  ui::testing::setNextAnswer(ui::IdOk);
  w.btCopy->click();
  EXPECT_EQ(boxTexts().last(), QStringLiteral("The form file could not be copied to %1.").arg(at(QStringLiteral("COPY1.frm"))));
  EXPECT_EQ(formRows(), before);

  answerName(QStringLiteral("NEWNAME"), QString(), [this] { writeFile(at(QStringLiteral("NEWNAME.frm")), "someone else's"); });
  ui::testing::setNextAnswer(ui::IdOk);
  w.btRename->click();
  EXPECT_EQ(boxTexts().last(), QStringLiteral("File could not be renamed.  The new file name must not already exist.  "
                                               "Try selecting a different name"));
  EXPECT_EQ(formRows(), before);
  EXPECT_EQ(readFile(at(QStringLiteral("THANKS.frm"))), QByteArray("thanks"));
  EXPECT_EQ(readFile(at(QStringLiteral("NEWNAME.frm"))), QByteArray("someone else's"));

  // An import whose source has gone adds nothing either.
  ui::testing::setNextFileName(testenv::scratchDir() + QStringLiteral("/gone.doc"));
  answerName(QStringLiteral("GONE"));
  ui::testing::setNextAnswer(ui::IdOk);
  w.btImport->click();
  EXPECT_EQ(formRows(), before);
  EXPECT_FALSE(QFile::exists(at(QStringLiteral("GONE.frm"))));
}

// A rename goes through the form folder and never over a name another user
// took: a dangling link at the new name is neither replaced nor written
// through, and the rename is refused. When the row cannot take the new name
// (another program holds it), the name goes back the same way: a link put
// at the old name meanwhile is not written through either, and the form
// keeps its new name and says so.
TEST_F(FormLettersTest, ARenameNeverWritesThroughALinkAtEitherName) {
  addForm(folder, QStringLiteral("THANKS.frm"), "thanks", "Thank you letter");
  TfrmMMutil& w = open(".frm");
  const auto before = formRows();
  std::vector<testenv::LinkOf> owners{testenv::LinkOf::TheUser};
  if (testenv::PlantedLink::othersCanBePlanted()) owners.insert(owners.begin(), testenv::LinkOf::AnotherUser);
  for (const testenv::LinkOf owner : owners) {
    std::unique_ptr<testenv::PlantedLink> link;
    // At the new name, once the name dialog has checked it.
    answerName(QStringLiteral("NEWNAME"), QString(), [&] {
      link = std::make_unique<testenv::PlantedLink>(at(QStringLiteral("NEWNAME.frm")), testenv::LinkTo::Nothing, owner);
    });
    ui::testing::setNextAnswer(ui::IdOk);
    w.btRename->click();
    ASSERT_TRUE(link && link->ok());
    SCOPED_TRACE(link->what());
    EXPECT_EQ(lastBox(), QStringLiteral("File could not be renamed.  The new file name must not already "
                                                "exist.  Try selecting a different name"));
    EXPECT_FALSE(QFileInfo::exists(link->outside()));
    // The link is taken away below: the form must not be what goes.
    ASSERT_TRUE(QFileInfo(at(QStringLiteral("NEWNAME.frm"))).isSymLink());
    EXPECT_EQ(readFile(at(QStringLiteral("THANKS.frm"))), QByteArray("thanks"));
    EXPECT_EQ(formRows(), before);
    ASSERT_TRUE(QFile::remove(at(QStringLiteral("NEWNAME.frm"))));

    // At the old name, while another program holds the form's row.
    std::unique_ptr<dbe::Cursor> holder;
    {
      const testenv::AtStep step("formrename.renamed", [&] {
        holder = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
        holder->open();
        ASSERT_TRUE(holder->locate("Name", {std::string("THANKS.frm")}));
        holder->edit();
        link = std::make_unique<testenv::PlantedLink>(at(QStringLiteral("THANKS.frm")), testenv::LinkTo::Nothing, owner);
      });
      answerName(QStringLiteral("NEWNAME"));
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      ui::testing::setNextAnswer(ui::IdOk);
      w.btRename->click();
      ASSERT_TRUE(step.reached());
    }
    holder->cancel();
    holder.reset();
    ASSERT_TRUE(link->ok());
    ASSERT_EQ(boxTexts().size(), 2) << boxTexts().join('\n').toStdString();
    EXPECT_EQ(lastBox(), QStringLiteral("The form file keeps its new name NEWNAME.frm: its name THANKS.frm "
                                                "was taken in the folder %1 meanwhile, and nothing was put in its "
                                                "place.").arg(folder));
    EXPECT_FALSE(QFileInfo::exists(link->outside()));
    ASSERT_TRUE(QFileInfo(at(QStringLiteral("THANKS.frm"))).isSymLink());
    EXPECT_EQ(readFile(at(QStringLiteral("NEWNAME.frm"))), QByteArray("thanks"));
    EXPECT_EQ(formRows(), before);
    // Back as it was for the next owner's links.
    ASSERT_TRUE(QFile::remove(at(QStringLiteral("THANKS.frm"))));
    ASSERT_TRUE(QFile::rename(at(QStringLiteral("NEWNAME.frm")), at(QStringLiteral("THANKS.frm"))));
    files->refresh();
    goTo("THANKS.frm");
  }
}

namespace {

// Another program's catalogue on the form folder OB_FORMS (data folder
// OB_DATA), standing on THANKS.frm, doing `act`.
void inOtherCatalogue(const std::function<void(TfrmMMutil&)>& act) {
  const QString data = qEnvironmentVariable("OB_DATA"), folder = qEnvironmentVariable("OB_FORMS");
  ASSERT_FALSE(data.isEmpty() || folder.isEmpty());
  dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  auto files = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
  mmutil::FilterToFolder(*files, folder);
  files->open();
  ASSERT_TRUE(files->locate("Name", {std::string("THANKS.frm")}));
  TfrmMMutil w;
  w.formExt = QStringLiteral(".frm");
  w.formPath = folder;
  w.dsFiles->setCursor(files.get());
  w.show();
  act(w);
}

}  // namespace

// It renames THANKS.frm to NEWNAME.frm, "Renamed letter".
TEST(OtherCatalogue, DISABLED_Rename) {
  inOtherCatalogue([](TfrmMMutil& w) {
    answerName(QStringLiteral("NEWNAME"), QStringLiteral("Renamed letter"));
    w.btRename->click();
  });
}

// It copies THANKS.frm to COPY1.frm, "Copied letter".
TEST(OtherCatalogue, DISABLED_Copy) {
  inOtherCatalogue([](TfrmMMutil& w) {
    answerName(QStringLiteral("COPY1"), QStringLiteral("Copied letter"));
    w.btCopy->click();
  });
}

// It deletes THANKS.frm.
TEST(OtherCatalogue, DISABLED_Delete) {
  inOtherCatalogue([](TfrmMMutil& w) {
    ui::testing::setNextAnswer(ui::IdYes);
    w.btDelete->click();
  });
}

// A rename, copy or deletion stopped before its file changed leaves row and
// file as they were, and the next start says nothing; stopped after it, the
// next start brings the rows in line with the files and says so. Either way
// every row names a file, every file has its row, and no record is left.
TEST_F(FormLettersTest, AStoppedRenameCopyOrDeleteLeavesRowsAndFilesAgreeing) {
  using Rows = std::map<QString, QString>;
  const Rows kept = {{QStringLiteral("THANKS.frm"), QStringLiteral("Thank you letter")}};
  const QString renamed = QStringLiteral("The form THANKS.frm of the folder %1 was renamed NEWNAME.frm when the program "
                                         "stopped; its catalogue entry now has the new name too.").arg(folder);
  const QString copied = QStringLiteral("The form COPY1.frm was being added to the folder %1 when the program stopped: "
                                        "its file was made, and the catalogue now lists it too.").arg(folder);
  const QString deleted = QStringLiteral("The form THANKS.frm of the folder %1 was being deleted when the program "
                                         "stopped: its file was removed, and its catalogue entry is now removed too.")
                              .arg(folder);
  const struct {
    const char* what;
    const char* step;
    QStringList files;
    Rows rows;
    QString said;
  } cases[] = {
      {"Rename", "formrename.recorded", {QStringLiteral("THANKS.frm")}, kept, QString()},
      {"Rename", "formrename.renamed", {QStringLiteral("NEWNAME.frm")},
       {{QStringLiteral("NEWNAME.frm"), QStringLiteral("Renamed letter")}}, renamed},
      {"Copy", "formadd.recorded", {QStringLiteral("THANKS.frm")}, kept, QString()},
      {"Copy", "formadd.made", {QStringLiteral("COPY1.frm"), QStringLiteral("THANKS.frm")},
       {{QStringLiteral("COPY1.frm"), QStringLiteral("Copied letter")},
        {QStringLiteral("THANKS.frm"), QStringLiteral("Thank you letter")}},
       copied},
      {"Delete", "formdelete.recorded", {QStringLiteral("THANKS.frm")}, kept, QString()},
      {"Delete", "formdelete.removed", {}, {}, deleted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    for (const QString& f : folderFiles()) QFile::remove(at(f));
    for (const auto& [key, description] : formRows()) {
      auto t = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
      t->open();
      ASSERT_TRUE(t->findKey({folder.toStdString(), key.toStdString()}));
      t->deleteRecord();
    }
    addForm(folder, QStringLiteral("THANKS.frm"), "thanks", "Thank you letter");
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), dataFolder);
    env.insert(QStringLiteral("OB_FORMS"), folder);
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("OtherCatalogue.DISABLED_") + QLatin1String(c.what), env, c.step));

    const QStringList reports = interrupted::FinishAll(dataFolder, startup::MainProgramRoutines());
    EXPECT_EQ(reports, c.said.isEmpty() ? QStringList{} : QStringList{c.said});
    EXPECT_EQ(folderFiles(), c.files);
    EXPECT_EQ(formRows(), c.rows);
    for (const QString& f : c.files) EXPECT_EQ(readFile(at(f)), QByteArray("thanks")) << f.toStdString();
    EXPECT_TRUE(oprecord::pending(dataFolder).isEmpty());
  }
}

TEST_F(FormLettersTest, AFormInUseIsNeitherRenamedNorDeleted) {
  addForm(folder, QStringLiteral("THANKS.frm"), "thanks", "Thank you letter");
  TfrmMMutil& w = open(".frm");
  writeFile(at(QStringLiteral(".~lock.THANKS.frm#")), "held by the office suite");
  const std::pair<QPushButton*, const char*> cases[] = {{w.btRename, "rename"}, {w.btDelete, "delete"}};
  for (const auto& [button, verb] : cases) {
    ui::testing::setNextAnswer(ui::IdOk);
    button->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Cannot %1 the form file while it is active.  Switch to the word "
                                                "processor, close the form file and try again.")
                                     .arg(QLatin1String(verb)));
  }
  EXPECT_EQ(formRows().count(QStringLiteral("THANKS.frm")), 1u);
  EXPECT_TRUE(QFile::exists(at(QStringLiteral("THANKS.frm"))));
  // No word processor serves it here, so Edit hands it to the launcher,
  // which opens nothing without a main window's logical database.
  ui::testing::setNextAnswer(ui::IdOk);
  w.btEdit->click();
  EXPECT_TRUE(boxTexts().last().contains(QStringLiteral("is not in this database's form or letter folder")));
}

TEST_F(FormLettersTest, MissingFilesAndNamesOutsideTheFolder) {
  const QString outside = testenv::scratchDir() + QStringLiteral("/up.rtf");
  writeFile(outside, "not a form");
  addForm(folder, QStringLiteral("../up.rtf"), nullptr, "Climbs out");
  addForm(folder, QStringLiteral("GONE.rtf"), nullptr, "Deleted outside");
  TfrmMMutil& w = open();

  goTo("GONE.rtf");
  EXPECT_TRUE(w.pnlNotFound->isVisible());
  EXPECT_EQ(w.pnlNotFound->text(), at(QStringLiteral("GONE.rtf")) + QStringLiteral(" not found"));
  EXPECT_EQ(enabledButtons(), QStringLiteral("Add Del Import Nav"));
  EXPECT_TRUE(w.edPathname->text().isEmpty());

  goTo("../up.rtf");
  EXPECT_TRUE(w.pnlNotFound->isVisible());
  EXPECT_EQ(enabledButtons(), QStringLiteral("Add Del Import Nav"));
  ui::testing::setNextAnswer(ui::IdOk);
  w.btDelete->click();
  EXPECT_EQ(boxTexts().last(), QStringLiteral("\"../up.rtf\" does not name a file of the form folder %1.  "
                                              "Nothing was changed.")
                                   .arg(folder));
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_EQ(formRows().count(QStringLiteral("../up.rtf")), 1u);
  // Even when asked directly, nothing outside is copied or opened.
  for (QPushButton* b : {w.btCopy, w.btRename, w.btEdit}) {
    ui::testing::setNextAnswer(ui::IdOk);
    QMetaObject::invokeMethod(b, "clicked");
  }
  EXPECT_EQ(formRows().size(), 2u);
  EXPECT_EQ(folderFiles(), QStringList());
}

// ---- the rebuild -----------------------------------------------------------------------------

TEST_F(FormLettersTest, RebuildDeletesThisFoldersMissingReferencesAndAddsNewFrmFiles) {
  addForm(folder, QStringLiteral("KEPT.frm"), "kept", "Kept");
  addForm(folder, QStringLiteral("GONE.frm"), nullptr, "Deleted outside");
  addForm(folder, QStringLiteral("../up.frm"), nullptr, "Climbs out");
  addForm(QStringLiteral("/elsewhere/forms"), QStringLiteral("OTHER.frm"), nullptr, "Another folder's");
  writeFile(at(QStringLiteral("NEW1.frm")), "new");
  writeFile(at(QStringLiteral("NEW2.FRM")), "new too");
  writeFile(at(QStringLiteral("ABCDEFGHI.frm")), "13 characters");
  writeFile(at(QStringLiteral("BUILTIN.rtf")), "never listed by a rebuild");
  const QDateTime written(QDate(2023, 11, 5), QTime(14, 30, 0));
  {
    QFile f(at(QStringLiteral("NEW1.frm")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
  }
  TfrmMMutil& w = open();
  const QString longName = QStringLiteral("Cannot import long filenames - ABCDEFGHI.frm");

  bool shown = false;
  whenModal<TfrmMMRebuild>([&](TfrmMMRebuild& dlg) {
    shown = true;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Rebuild list of form files"));
    EXPECT_EQ(dlg.lblPath->text(), folder);
    // The grid shows this folder's rows, a missing file in red.
    const auto* model = dlg.DBGrid1->model();
    QStringList exists;
    for (int r = 0; r < model->rowCount(); ++r)
      exists << model->index(r, 0).data().toString() + QLatin1Char('=') + model->index(r, 2).data().toString();
    EXPECT_EQ(exists, (QStringList{QStringLiteral("../up.frm=File does NOT exist"),
                                   QStringLiteral("GONE.frm=File does NOT exist"), QStringLiteral("KEPT.frm=yes")}));

    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btDelete->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("There were 2 references to form files deleted."));

    // The long name is reported in each walk: the count, then the adding.
    ui::testing::setNextAnswer(ui::IdOk);
    ui::testing::setNextAnswer(ui::IdYes);
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btAdd->click();
    EXPECT_EQ(boxTexts().mid(boxTexts().size() - 3),
              (QStringList{longName, QStringLiteral("Really add 2 form files?"), longName}));

    ui::testing::setNextAnswer(ui::IdOk);
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btAdd->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("There were NO new *.frm files found in the %1 folder.").arg(folder));
    dlg.btClose->click();
  });
  w.btRebuild->click();
  ASSERT_TRUE(shown);

  const std::map<QString, QString> want = {
      {QStringLiteral("KEPT.frm"), QStringLiteral("Kept")}, {QStringLiteral("NEW1.frm"), QString()},
      {QStringLiteral("NEW2.FRM"), QString()}};
  EXPECT_EQ(formRows(), want);
  EXPECT_EQ(rows().count(QStringLiteral("/elsewhere/forms|OTHER.frm")), 1u);
  // The catalogue shows the new rows; a rebuilt row is dated by its file.
  goTo("NEW1.frm");
  EXPECT_EQ(files->fieldByName("Kind").asInteger(), 1);
  EXPECT_EQ(utility::dateOfDay(files->fieldByName("DateCreated").asDate().day), written.date());
  EXPECT_EQ(files->fieldByName("TimeCreated").asTime().ms, written.time().msecsSinceStartOfDay());
}
