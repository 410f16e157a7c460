// The mailing labels window on a main window: merges and sheets written into
// the label data file, the preview that prints them, the history they leave,
// and the mailing questions they ask.
#include "../contacts/MainFixture.h"
#include "Child.h"
#include "comms/Email.h"
#include "LabelFile.h"
#include "FullFolder.h"
#include "PdfText.h"
#include "core/Filterrec.h"
#include "contacts/Fltpick.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "letters/Insrtlin.h"
#include "letters/Maillbl.h"
#include "letters/Mmfltr.h"
#include "letters/Mmlblprv.h"
#include "letters/Mmlbls.h"
#include "letters/numlbls.h"
#include "core/windows/pabort.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PrinterNumbers.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

const QString kUserFilter = QStringLiteral("Personal training clients");   // delivered
const QString kEmptyFilter = QStringLiteral("Nobody");
const QString kFormat = QStringLiteral("Address 1 x 4 in, 20 per sheet");

QString L(const char* s) { return QString::fromUtf8(s); }

enum class Description { Yes, No, Cancel };

class MailingLabels : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    w_ = start();
    // The cursor is opened on the main window's own contact database, so the new filter row is
    // stored where the window's filter list reads it.
    auto select = std::make_unique<dbe::Cursor>(w_->tblContact->database(), "SELECT.DB");
    select->open();
    select->insert();
    // This row is the filter that kEmptyFilter names. Its selection is meant to match no contact,
    // which the empty-filter test relies on when it expects the "no contacts were selected" box.
    select->fieldByName("shortname").setAsString(kEmptyFilter.toStdString());
    select->fieldByName("dbase").setAsString("FITNESS");
    select->fieldByName("type").setAsString("CONTACT");
    select->fieldByName("selection").setAsString(
        "field(CATEGORY) condition(11) value(Z) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
        "openpara(0) closepara(0) and(0)");
    // The cursor is freed when SetUp returns, so the row has to be posted here.
    select->post();
  }
  void TearDown() override {
    // The window is quit only when start() gave one.
    if (w_) quit(w_);
  }

  // Opens the labels window, runs `act` on it with `format` selected, closes it.
  void withLabels(const std::function<void(TfrmMMLabels&)>& act, const QString& format = kFormat) {
    // The handler is registered before ShowMailingLabels, because the window opens modally and the
    // handler must already be waiting when it appears.
    whenModal<TfrmMMLabels>([&](TfrmMMLabels& l) {
      const auto found = l.LBLabelType->findItems(format, Qt::MatchExactly);
      // A format name that is not listed leaves the list's selection as it was.
      if (!found.isEmpty()) l.LBLabelType->setCurrentItem(found.first());
      act(l);
      l.BtnCancel->click();
    });
    ShowMailingLabels(*w_);
  }

  // Answers the questions of a merge: the filter question with `filterButton`,
  // the description, the comment line (cancelled when `comment` is null).
  static void answerMerge(const char* filterButton, Description description, const char* comment = nullptr,
                          int where = 0) {
    // The filter question's button is found by its object name, for example "btUseCurrent" or
    // "btNoFilter".
    const QString button = QLatin1String(filterButton);
    whenModal<TfrmMMFilter>([button](TfrmMMFilter& f) { f.findChild<QPushButton*>(button)->click(); });
    whenModal<TfrmMMLabelDescription>([description](TfrmMMLabelDescription& d) {
      // The description text is typed before any button is pressed; after Yes it becomes the
      // "Spring mailing" summary that labelLetters reads back.
      d.Edit1->setText(QStringLiteral("Spring mailing"));
      if (description == Description::Yes) d.btOK->click();
      if (description == Description::No) d.btNo->click();
      if (description == Description::Cancel) d.btCancel->click();
    });
    // A cancelled description ends the merge, so no comment question is queued. The no-history
    // test expects no preview in this case.
    if (description == Description::Cancel) return;
    answerComment(comment, where);
  }
  // When `comment` is null the insert-line dialog is rejected; otherwise its text and the cbWhere
  // index are set. Index 0 puts the line before the name (the first label row), and index 5 puts
  // it last in the sheet test.
  static void answerComment(const char* comment, int where = 0) {
    const QString text = comment ? QString::fromUtf8(comment) : QString();
    const bool ok = comment != nullptr;
    whenModal<TfrmInsertLine>([text, ok, where](TfrmInsertLine& i) {
      // reject() returns void, so its result can be returned from the lambda to end it early.
      if (!ok) return i.reject();
      i.Edit1->setText(text);
      i.cbWhere->setCurrentIndex(where);
      i.findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
  }

  // Runs a sheet of the format into its preview and runs `act` there.
  void inPreview(const QString& format, const std::function<void(TfrmLabelPreview&)>& act) {
    // Handlers are queued in the order the sheet run asks its questions: the label count (accepted
    // as offered), the comment line (cancelled), then the preview, which is handed to `act` and
    // then cancelled.
    withLabels(
        [&](TfrmMMLabels& l) {
          whenModal<TfrmNumLabels>([](TfrmNumLabels& n) { n.accept(); });
          answerComment(nullptr);
          whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
            act(p);
            p.btCancel->click();
          });
          l.btSheet->click();
        },
        format);
  }

  // Each returned row is one label's lines, top to bottom, as the merge wrote them to the label
  // data file.
  static QList<QStringList> labelRows() { return letterstest::LabelFileRows(mmlbls::LabelDataFilePath()); }

  // Answers the questions of a print of labels that lose address lines (some
  // delivered addresses have more lines than the delivered font fits on a
  // one-inch label): print anyway, and, when `printed`, the word after. True
  // when labels are cut.
  static bool answerCutLabels(TfrmLabelPreview& p, bool printed = true) {
    // A preview with no cut labels asks nothing before printing, so nothing is queued for it.
    if (p.MailLabel1->CutLabels().isEmpty()) return false;
    // Yes answers the print-anyway question. Ok answers the notice shown after the print, which
    // the cut-labels test counts as the third box.
    ui::testing::setNextAnswer(ui::IdYes);
    if (printed) ui::testing::setNextAnswer(ui::IdOk);
    return true;
  }

  // Runs a merge on the current filter to its one message box and gives the box's text.
  QString mergeEndingInABox() {
    // The box list is cleared first, so only the boxes raised by this merge are counted.
    ui::testing::clearShownBoxes();
    withLabels([&](TfrmMMLabels& l) {
      answerMerge("btUseCurrent", Description::Yes);
      // This Ok answers the single box that the tested merges end with.
      ui::testing::setNextAnswer(ui::IdOk);
      l.btOK->click();
    });
    const auto& boxes = ui::testing::shownBoxes();
    // When the count is not exactly one, the count is returned instead, so a failing comparison
    // shows how many boxes appeared.
    return boxes.size() == 1 ? boxes[0].text : QStringLiteral("%1 boxes").arg(boxes.size());
  }

  // "Recno|Summary|Where|TemplateName|Status" of every label LETTER row.
  QStringList labelLetters() {
    dbe::Cursor events(w_->tblContact->database(), "EVENT.DB");
    events.open();
    QStringList out;
    for (events.first(); !events.eof(); events.next()) {
      if (text(events, "Type") != L("LETTER") || text(events, "Where") != L("LABELS")) continue;
      QStringList row;
      for (const char* f : {"Recno", "Summary", "Where", "TemplateName", "Status"}) row << text(events, f);
      out << row.join(QLatin1Char('|'));
    }
    // The rows are sorted so the result does not depend on the order in which EVENT.DB returns
    // them.
    out.sort();
    return out;
  }

  // The Recnos and first names of the contacts the main window's table shows.
  QList<std::pair<QString, QString>> shownContacts() {
    QList<std::pair<QString, QString>> out;
    // The bookmark is restored after the walk, so the contact the table showed before the walk is
    // still current afterwards.
    const dbe::Bookmark at = w_->tblContact->bookmark();
    for (w_->tblContact->first(); !w_->tblContact->eof(); w_->tblContact->next())
      out.append({text(*w_->tblContact, "Recno"), text(*w_->tblContact, "FirstName")});
    w_->tblContact->gotoBookmark(at);
    return out;
  }

  // The caller owns the returned cursor. Tests look a format up with findKey on its name.
  std::unique_ptr<dbe::Cursor> labelDefs() {
    auto t = std::make_unique<dbe::Cursor>(w_->tblContact->database(), "LABELDEF.DB");
    t->open();
    return t;
  }

  // Paths built here are handed to setNextFileName, so a print writes its PDF into the scratch
  // folder.
  QString pdf(const char* name) { return QDir(testenv::scratchDir()).filePath(QLatin1String(name)); }

  std::unique_ptr<TfrmMain> w_;
};

}  // namespace

TEST_F(MailingLabels, AMergePrintsTheFilteredContactsAndNotesEachInHistory) {
  w_->turnOnFilter(kUserFilter);
  // The contacts are collected in table order; the rows of the label file are expected to follow
  // the same order.
  const auto contacts = shownContacts();
  ASSERT_GE(contacts.size(), 2);
  // The table is moved to its last contact, so the final check can show that the merge returns to
  // the contact that was shown.
  w_->tblContact->last();
  const QString shown = text(*w_->tblContact, "Recno");

  withLabels([&](TfrmMMLabels& l) {
    // The placeholder is filled per contact and `where` 0 puts the line first. For example, a
    // contact named Ann gives the first row "Attn Ann" and a second row starting with "Ann".
    answerMerge("btUseCurrent", Description::Yes, "Attn {{FirstName}}", 0);
    whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
      EXPECT_EQ(p.windowTitle(), L("Preview Mailing Labels"));
      EXPECT_EQ(p.labelName, kFormat);
      // The default format is expected to lay out two labels across.
      EXPECT_EQ(p.MailLabel1->LabelDefinition().LabelsAcross(), 2);
      const QList<QStringList> rows = labelRows();
      EXPECT_EQ(rows.size(), contacts.size());
      for (int i = 0; i < rows.size() && i < contacts.size(); ++i) {
        EXPECT_EQ(rows[i].value(0), L("Attn ") + contacts[i].second);
        EXPECT_TRUE(rows[i].value(1).startsWith(contacts[i].second)) << qPrintable(rows[i].join(L("|")));
      }
      // Answers are queued only if the delivered data produces cut labels.
      answerCutLabels(p);
      ui::testing::setNextFileName(pdf("labels.pdf"));
      p.btPrint->click();
    });
    // The merge and its preview run inside this click, so the checks after it see the finished run
    // while the labels window stays open.
    l.btOK->click();
    EXPECT_TRUE(l.isVisible());
    EXPECT_EQ(l.labelsWritten, contacts.size());
  });

  QStringList expected;
  // Each contact is expected to get one history row with the description text as its Summary,
  // LABELS as both Where and TemplateName, and T as its Status.
  for (const auto& c : contacts) expected << c.first + L("|Spring mailing|LABELS|LABELS|T");
  expected.sort();
  EXPECT_EQ(labelLetters(), expected);
  const QString printed = testenv::pdfPages(pdf("labels.pdf")).join(L("\n"));
  // The printed PDF is checked for the whole paper's page size, and its text for each contact's
  // comment line.
  testenv::expectPrintedPages(pdf("labels.pdf"), testenv::wholePaper());
  for (const auto& c : contacts) EXPECT_TRUE(printed.contains(L("Attn ") + c.second)) << qPrintable(printed);
  // The main window shows the filter and the contact it showed before.
  EXPECT_TRUE(w_->currentFilter->active);
  EXPECT_EQ(w_->currentFilter->filterName, kUserFilter);
  EXPECT_EQ(text(*w_->tblContact, "Recno"), shown);
}

// Labels whose address does not fit in the font are named by the preview;
// the print asks first (No prints nothing), and a run printed with them says
// so before the history notes them.
TEST_F(MailingLabels, CutLabelsAreNamedBeforeAndAfterPrinting) {
  w_->tblSettings->edit();
  // A 24-point envelope font makes the address lines outgrow a one-inch label, so every label is
  // expected to be cut.
  w_->tblSettings->fieldByName("EnvFontSize").setAsInteger(24);
  w_->tblSettings->post();
  w_->turnOnFilter(kUserFilter);
  const auto contacts = shownContacts();
  QStringList names;   // each label's second line: the contact's name
  withLabels([&](TfrmMMLabels& l) {
    answerMerge("btUseCurrent", Description::Yes, "Attn: Accounts", 0);   // before the name
    whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
      for (const QStringList& row : labelRows()) names << row.value(1);
      ASSERT_EQ(names.size(), contacts.size());
      // The cut notice lists the contacts' names and not the comment line; "Attn" must not appear
      // in it.
      EXPECT_TRUE(p.lblCut->isVisibleTo(&p));
      EXPECT_TRUE(p.lblCut->text().startsWith(L("Addresses that do not fit on their labels"))) << qPrintable(p.lblCut->text());
      EXPECT_TRUE(p.lblCut->text().contains(names[0]) && !p.lblCut->text().contains(L("Attn"))) << qPrintable(p.lblCut->text());
      ui::testing::clearShownBoxes();
      // No to the print-anyway question prints nothing and leaves the preview open; the first
      // check proves that no PDF exists yet.
      ui::testing::setNextAnswer(ui::IdNo);
      p.btPrint->click();
      EXPECT_TRUE(p.isVisible());
      EXPECT_FALSE(QFile::exists(pdf("cut.pdf")));
      // The second try answers Yes, names the PDF and confirms the notice shown after printing.
      ui::testing::setNextAnswer(ui::IdYes);
      ui::testing::setNextFileName(pdf("cut.pdf"));
      ui::testing::setNextAnswer(ui::IdOk);
      p.btPrint->click();
    });
    l.btOK->click();
  });
  const auto& boxes = ui::testing::shownBoxes();
  // Three boxes are expected: the question answered No, the same question answered Yes, and the
  // notice after printing.
  ASSERT_EQ(boxes.size(), 3);
  const QString count = QString::number(contacts.size());
  EXPECT_EQ(boxes[0].buttons, ui::Buttons::YesNo);
  EXPECT_TRUE(boxes[0].text.startsWith(count + L(" of the labels cannot hold the whole address")))
      << qPrintable(boxes[0].text);
  EXPECT_TRUE(boxes[0].text.contains(names.value(0)));
  EXPECT_EQ(boxes[1].text, boxes[0].text);
  EXPECT_TRUE(
      boxes[2].text.startsWith(L("Printed without the address lines that did not fit: ") + count + L(" of the labels")))
      << qPrintable(boxes[2].text);
  EXPECT_TRUE(QFile::exists(pdf("cut.pdf")));
  // Cut labels still count as printed, so every contact gets its history row.
  EXPECT_EQ(labelLetters().size(), contacts.size());
}

TEST_F(MailingLabels, NoHistoryWithoutAPrintedRunOrWithoutADescription) {
  struct Case {
    const char* name;
    Description description;
    bool print;
    bool previewed;
    // When true, the PDF goes into a folder that has no space left, so writing it fails.
    bool fullDisk = false;   // the labels go to a PDF on a full disk
  };
  QList<Case> cases = {{"preview cancelled", Description::Yes, false, true},
                       {"no description", Description::No, true, true},
                       {"description cancelled", Description::Cancel, false, false}};
  testenv::FullFolder full;
  // The full-disk case runs only when such a folder could be prepared on this machine.
  if (full.ok()) cases.append({"the printout could not be written", Description::Yes, true, true, true});
  w_->turnOnFilter(kUserFilter);
  for (const Case& c : cases) {
    // This records whether the preview actually appeared, to be compared with the expectation of
    // each case.
    bool previewed = false;
    withLabels([&](TfrmMMLabels& l) {
      answerMerge("btUseCurrent", c.description);
      if (c.previewed) {
        whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
          previewed = true;
          // The preview is closed without printing, so no history may follow.
          if (!c.print) return p.btCancel->click();
          ui::testing::clearShownBoxes();
          // On a full disk the notice after printing is never reached, so only the print-anyway
          // question is answered. The Ok queued next answers the error box instead.
          const bool cut = answerCutLabels(p, !c.fullDisk);
          ui::testing::setNextFileName(c.fullDisk ? full.file(L("labels.pdf")) : pdf("labels.pdf"));
          if (c.fullDisk) ui::testing::setNextAnswer(ui::IdOk);
          p.btPrint->click();
          if (!c.fullDisk) return;
          // The reason, and the preview stays open.
          ASSERT_EQ(ui::testing::shownBoxes().size(), cut ? 2 : 1);
          EXPECT_TRUE(ui::testing::shownBoxes().last().text.contains(L("No space left on device")))
              << qPrintable(ui::testing::shownBoxes().last().text);
          EXPECT_TRUE(p.isVisible());
          p.btCancel->click();
        });
      }
      l.btOK->click();
    });
    EXPECT_EQ(previewed, c.previewed) << c.name;
    // None of the cases may leave LETTER history.
    EXPECT_EQ(labelLetters(), QStringList()) << c.name;
  }
  // The filter that was active before the merges is still the current one afterwards.
  EXPECT_EQ(w_->currentFilter->filterName, kUserFilter);
}

TEST_F(MailingLabels, AnEmptyFilterGivesNoLabelsAndTheFilterComesBack) {
  w_->turnOnFilter(kEmptyFilter);
  EXPECT_EQ(mergeEndingInABox(), L("No labels were generated since no contacts were selected."));
  // The merge puts the empty filter back, and it leaves no history.
  EXPECT_EQ(w_->currentFilter->filterName, kEmptyFilter);
  EXPECT_TRUE(labelLetters().isEmpty());
}

TEST_F(MailingLabels, AnAbortedRunPrintsAndNotesTheContactsWrittenSoFar) {
  // The run shows its count (and lets the click in) on every row.
  ui::testing::setPumpEveryRow(true);
  // A zero-interval timer fires each time the event loop runs. It clicks Abort once the abort
  // window's panel shows that 10 rows have been written.
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* a = qobject_cast<TfrmAbort*>(top); a && a->isVisible() && a->Panel1->text() == QLatin1String("10"))
        a->btAbort->click();
  });
  watch.start();
  withLabels([&](TfrmMMLabels& l) {
    // With no filter the run covers the whole table, and the abort cuts it short after ten rows.
    answerMerge("btNoFilter", Description::Yes);
    whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
      // Only the ten rows written before the abort reach the label file.
      EXPECT_EQ(labelRows().size(), 10);
      answerCutLabels(p);
      ui::testing::setNextFileName(pdf("labels.pdf"));
      p.btPrint->click();
    });
    l.btOK->click();
  });
  // The watch and the per-row pumping are both stopped, so nothing else is clicked after this run.
  watch.stop();
  ui::testing::setPumpEveryRow(false);
  // The ten written contacts are printed, so each of them gets history.
  EXPECT_EQ(labelLetters().size(), 10);
  // The no-filter answer leaves the main window's filter off.
  EXPECT_FALSE(w_->currentFilter->active);
}

TEST_F(MailingLabels, ASecondRunWaitsForTheFirstAndAFileThatCannotBeMadeStopsTheRun) {
  // Another program's run while this one's preview is open.
  withLabels([&](TfrmMMLabels& l) {
    answerMerge("btUseCurrent", Description::No);
    whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
      // The lambda runs in a child, and its return value becomes `status`: 1 if the child got the
      // lock, 0 if it was refused with exactly the "Another copy" box, 2 for any other outcome.
      const int status = testenv::runInChild([] {
        ui::testing::clearShownBoxes();
        ui::testing::setNextAnswer(ui::IdOk);
        mmlbls::LabelRunLock lock;
        if (lock.acquire()) return 1;
        const auto& boxes = ui::testing::shownBoxes();
        return boxes.size() == 1 && boxes[0].text.startsWith(L("Another copy of the program is printing")) ? 0 : 2;
      });
      EXPECT_EQ(status, 0);
      p.btCancel->click();
    });
    l.btOK->click();
  });
  // Once the preview closed, the next run goes on.
  mmlbls::LabelRunLock lock;
  // Once the first run has ended, the lock can be taken and released again.
  EXPECT_TRUE(lock.acquire());
  lock.release();

  // Something at the file's name that cannot be replaced.
  ASSERT_TRUE(QFile::remove(mmlbls::LabelDataFilePath()));
  ASSERT_TRUE(QDir().mkpath(mmlbls::LabelDataFilePath() + L("/in use")));
  EXPECT_EQ(mergeEndingInABox(), L("Unable to create Word DBF file"));
  EXPECT_TRUE(labelLetters().isEmpty());
}

// The run's lock file is reached through the data folder and is only ever a
// regular file of its own: a folder, a link or another user's file put at its
// name (as another member of the group would) neither stops a run nor is
// followed; it is moved aside and the lock made anew.
TEST_F(MailingLabels, NothingPutAtTheLockFilesNameStopsOrLeadsTheRun) {
  // The lock sits next to WRD.DBF in the OMBRX alias folder. `outside` is a path that does not
  // exist, which the link plant points at.
  const QString lock = common::JoinPath(common::AliasPath(L("OMBRX")), L("WRD.DBF.lock"));
  const QString outside = testenv::scratchDir() + L("/labels-own.txt");
  const std::function<void()> plants[] = {
      [&] { ASSERT_TRUE(QDir().mkpath(lock + L("/held"))); },
      [&] { ASSERT_TRUE(QFile::link(outside, lock)); },
  };
  for (const auto& plant : plants) {
    plant();
    // Only root can change ownership, so only then is the planted entry given to another owner.
    // lchown changes the link itself, not the file it points to.
    if (::geteuid() == 0) ::lchown(QFile::encodeName(lock).constData(), 12345, 12345);
    ui::testing::clearShownBoxes();
    mmlbls::LabelRunLock first;
    // The lock must be taken with no box shown. The link's target must not be created, and what
    // remains at the name must be neither a link nor a folder.
    EXPECT_TRUE(first.acquire());
    EXPECT_TRUE(ui::testing::shownBoxes().empty());
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo(lock).isSymLink() || QFileInfo(lock).isDir());
    // Still one run at a time.
    const int status = testenv::runInChild([] {
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      mmlbls::LabelRunLock second;
      return second.acquire() ? 1 : ui::testing::shownBoxes().size() == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    first.release();
    // The lock is removed so that the next plant starts from an empty name.
    QFile::remove(lock);
  }
}

TEST_F(MailingLabels, TheFormatMustBeChosenAndASheetOffersItsLabelsPerSheet) {
  ui::testing::clearShownBoxes();
  withLabels([&](TfrmMMLabels& l) {
    // Both the current item and the selection are cleared, so neither counts as a chosen format.
    l.LBLabelType->setCurrentItem(nullptr);
    l.LBLabelType->clearSelection();
    ui::testing::setNextAnswer(ui::IdOk);
    l.btOK->click();
    ui::testing::setNextAnswer(ui::IdOk);
    l.btSheet->click();
  });
  // OK and Sheet each refuse with the same box.
  ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
  for (const auto& box : ui::testing::shownBoxes())
    EXPECT_EQ(box.text, L("Label not selected.  Select a label before proceeding."));

  struct Case {
    const char* format;
    const char* perSheet;
    int offered;
  };
  // Each case gives the format, the per-sheet text expected in the label-count question, and the
  // count that question offers. Accepting the offer gives that many rows.
  const Case cases[] = {{"Shipping 3-1/3 x 4 in, 6 per sheet", "3 down 2 across (6 per sheet)", 6},
                        {"Full sheet 8-1/2 x 11 in", "1 down 1 across", 1}};
  // The address is remembered to show that the sheet run leaves the contact unchanged.
  const QString address = text(*w_->tblContact, "MailAddr");
  for (const Case& c : cases) {
    withLabels(
        [&](TfrmMMLabels& l) {
          whenModal<TfrmNumLabels>([&](TfrmNumLabels& n) {
            EXPECT_EQ(n.lblFormat->text(), L(c.format));
            EXPECT_EQ(n.lblsPerSheet->text(), L(c.perSheet));
            EXPECT_EQ(n.num->value(), c.offered);
            n.findChild<QPushButton*>(QStringLiteral("btOK"))->click();
          });
          // `where` 5 puts the comment line last on each label, so the last field of the last row
          // is "For " and the current contact's first name.
          answerComment("For {{FirstName}}", 5);
          whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
            const QList<QStringList> rows = labelRows();
            EXPECT_EQ(rows.size(), c.offered);
            if (!rows.isEmpty()) {
              EXPECT_EQ(rows.last().last(), L("For ") + text(*w_->tblContact, "FirstName"));
            }
            p.btCancel->click();
          });
          l.btSheet->click();
        },
        L(c.format));
  }
  // Sheets write no history.
  EXPECT_TRUE(labelLetters().isEmpty());
  EXPECT_EQ(text(*w_->tblContact, "MailAddr"), address);
}

TEST_F(MailingLabels, ABlankAddressIsBuiltFromTheContactsFields) {
  dbe::Cursor& c = *w_->tblContact;
  c.edit();
  // An address made only of spaces and a line break counts as blank, so LabelAddress builds the
  // address from the contact's fields, including LastName and City.
  c.fieldByName("MailAddr").setAsString(" \r\n ");
  c.fieldByName("SecondAddr").setAsString("PO Box 7\r\nHarbor Town");
  c.post();
  const QString built = mmlbls::LabelAddress(c, "MailAddr", w_->tblSettings.get());
  EXPECT_TRUE(built.contains(text(c, "LastName"))) << qPrintable(built);
  EXPECT_TRUE(built.contains(text(c, "City"))) << qPrintable(built);
  // A filled address is returned exactly as stored.
  EXPECT_EQ(mmlbls::LabelAddress(c, "SecondAddr", w_->tblSettings.get()), L("PO Box 7\r\nHarbor Town"));
  // The secondary address goes on the labels when chosen.
  withLabels([&](TfrmMMLabels& l) {
    // Index 1 of cbWhich chooses the secondary address. Each label row is then its two lines,
    // split at the CRLF.
    l.cbWhich->setCurrentIndex(1);
    whenModal<TfrmNumLabels>([](TfrmNumLabels& n) { n.accept(); });
    answerComment(nullptr);
    whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
      const QList<QStringList> rows = labelRows();
      EXPECT_FALSE(rows.isEmpty());
      for (const QStringList& row : rows) EXPECT_EQ(row, (QStringList{L("PO Box 7"), L("Harbor Town")}));
      p.btCancel->click();
    });
    l.btSheet->click();
  });
}

TEST_F(MailingLabels, TractorFeedNamesThePageSizeToSetUp) {
  auto defs = labelDefs();
  defs->insert();
  defs->fieldByName("Label Name").setAsString("Tractor test");
  // These values define a one-across, one-down continuous-feed format whose width of 3.5 plus the
  // 0.1 horizontal gap gives the 3.60 width in the expected message.
  for (const auto& [field, value] : {std::pair{"Height", 1.0}, std::pair{"Width", 3.5}, std::pair{"Horizontal Gap", 0.1},
                                     std::pair{"Vertical Gap", 0.0}, std::pair{"Left Margin", 0.0}, std::pair{"Top Margin", 0.0}})
    defs->fieldByName(field).setAsFloat(value);
  defs->fieldByName("Across").setAsInteger(1);
  defs->fieldByName("Down").setAsInteger(1);
  defs->fieldByName("Continuous Feed").setAsBoolean(true);
  defs->post();

  ui::testing::clearShownBoxes();
  withLabels([&](TfrmMMLabels& l) {
    // Button 1 lists continuous-feed formats only, so the sheet format kFormat must not appear.
    l.RGPType->button(1)->click();
    const auto found = l.LBLabelType->findItems(L("Tractor test"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(l.LBLabelType->findItems(kFormat, Qt::MatchExactly).isEmpty());
    l.LBLabelType->setCurrentItem(found.first());
    // The Ok answers the page-size box that Sheet shows. The label-count question is then
    // rejected, so nothing is printed.
    ui::testing::setNextAnswer(ui::IdOk);
    whenModal<TfrmNumLabels>([](TfrmNumLabels& n) { n.reject(); });
    l.btSheet->click();
  });
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.endsWith(L("The settings are 1.00 height by 3.60 width (inches)")))
      << qPrintable(ui::testing::shownBoxes()[0].text);
  // The printer type comes back at the next opening.
  withLabels([&](TfrmMMLabels& l) { EXPECT_EQ(l.RGPType->checkedId(), 1); });
}

TEST_F(MailingLabels, ThePreviewKeepsMarginsPerFormatFallsBackToTheDefaultPrinterAndStoresTheFont) {
  {
    sys::WinIniFile ini(utility::SettingsFilePath());
    // A printer index of 7 is stored in the settings file, and the preview is expected to show the
    // default printer instead.
    ini.writeInteger(L("Labels"), L("PrinterIndex"), 7);
  }
  const QString other = L("Address 1 x 2-5/8 in, 30 per sheet");
  auto margins = [&](const QString& format) {
    auto defs = labelDefs();
    EXPECT_TRUE(defs->findKey({dbe::Value(format.toStdString())}));
    return std::pair{defs->fieldByName("Left Margin").asFloat(), defs->fieldByName("Top Margin").asFloat()};
  };
  const auto otherBefore = margins(other);
  inPreview(kFormat, [&](TfrmLabelPreview& p) {
    EXPECT_EQ(p.printChoice.printerName, ui::print::printerNameOfNumber(-1));
    // Closed by the frame: nothing changes.
    whenModal<TfrmLabelMargin>([](TfrmLabelMargin& m) { m.close(); });
    p.btMargins->click();
    // The frame's close keeps the stored 5/32-inch left margin.
    EXPECT_FLOAT_EQ(p.MailLabel1->LabelDefinition().LeftMargin(), 0.15625f);
    whenModal<TfrmLabelMargin>([](TfrmLabelMargin& m) {
      EXPECT_DOUBLE_EQ(m.numTop->value(), 0.5);
      m.numLeft->setValue(0.3);
      m.numTop->setValue(0.7);
      m.btOK->click();
    });
    p.btMargins->click();
    EXPECT_FLOAT_EQ(p.MailLabel1->LabelDefinition().LeftMargin(), 0.3f);
    EXPECT_FLOAT_EQ(p.MailLabel1->LabelDefinition().TopMargin(), 0.7f);
  });
  // Only the edited format's margins are stored; the other format keeps its own.
  EXPECT_EQ(margins(kFormat), (std::pair{0.3, 0.7}));
  EXPECT_EQ(margins(other), otherBefore);
  inPreview(kFormat, [&](TfrmLabelPreview& p) {
    EXPECT_FLOAT_EQ(p.MailLabel1->LabelDefinition().LeftMargin(), 0.3f);
  });
  // After the preview, the settings file holds the default printer's number instead of 7.
  EXPECT_EQ(sys::WinIniFile(utility::SettingsFilePath()).readInteger(L("Labels"), L("PrinterIndex"), 7),
            ui::print::printerNumberOf(ui::print::printerNameOfNumber(-1)));

  // The font, chosen or not, goes to the envelope font.
  auto storedFont = [&] {
    w_->tblSettings->refresh();
    ScreenFont f;
    ReadStoredFont(*w_->tblSettings, L("EnvFont"), f);
    return f;
  };
  QFont chosen(L("Liberation Serif"));
  chosen.setPointSize(14);
  chosen.setBold(true);
  inPreview(kFormat, [&](TfrmLabelPreview& p) {
    // Red comes back as the stored colour, and the label shows the family and point size.
    ui::testing::setNextFontAndColor(chosen, QColor(Qt::red));
    p.btFont->click();
    EXPECT_EQ(p.lblFont->text(), L("Font: Liberation Serif 14"));
  });
  ScreenFont f = storedFont();
  EXPECT_EQ(f.font.family(), L("Liberation Serif"));
  EXPECT_EQ(f.font.pointSize(), 14);
  EXPECT_TRUE(f.font.bold());
  EXPECT_EQ(f.color, QColor(Qt::red));

  // With the envelope font fields cleared, even a cancelled font dialog is expected to store the
  // font the preview showed, and a size with it.
  w_->tblSettings->edit();
  w_->tblSettings->fieldByName("EnvFontSize").clear();
  w_->tblSettings->fieldByName("EnvFontName").clear();
  w_->tblSettings->post();
  QString shownFont;
  inPreview(kFormat, [&](TfrmLabelPreview& p) {
    shownFont = p.MailLabel1->labelFont().family();
    ui::testing::setNextFileName(QString());   // the font dialog cancelled
    p.btFont->click();
  });
  f = storedFont();
  EXPECT_EQ(f.font.family(), shownFont);
  EXPECT_FALSE(text(*w_->tblSettings, "EnvFontSize").isEmpty());
}

TEST_F(MailingLabels, TheMenuAndTheSecondBanksF4OpenTheWindowWithItsHelp) {
  QAction* menuItem = nullptr;
  // The menu entry is found by its text, "&Labels".
  for (QAction* a : w_->Activities1->actions())
    if (a->text() == L("&Labels")) menuItem = a;
  ASSERT_TRUE(menuItem);
  int opened = 0;
  // Each of the two ways in must open the window once and ask for help page 5176 once.
  for (const std::function<void()>& open : std::initializer_list<std::function<void()>>{
           [&] { menuItem->trigger(); }, [&] { w_->speedButton(16)->click(); }}) {
    // Help requests are cleared before each opening, so each opening's requests are counted on
    // their own.
    ui::testing::clearHelpRequests();
    whenModal<TfrmMMLabels>([&](TfrmMMLabels& l) {
      ++opened;
      EXPECT_EQ(l.windowTitle(), L("Mailing Labels"));
      l.btHelp->click();
      l.BtnCancel->click();
    });
    open();
    EXPECT_EQ(ui::testing::helpRequests(), QList<int>{5176});
  }
  EXPECT_EQ(opened, 2);
  // The help page asked for must exist in the source data.
  EXPECT_TRUE(QFile::exists(QDir(testenv::sourceDir()).filePath(L("data/help/5176.html"))));
}

// ---- the mailing questions -----------------------------------------------------------

TEST_F(MailingLabels, TheFilterQuestionOffersTheCurrentFilterOnlyWhenOneIsActive) {
  // The visible buttons' texts are collected in a fixed order, so the comparison also checks which
  // buttons are hidden.
  auto visibleButtons = [](TfrmMMFilter& f) {
    QStringList out;
    for (QPushButton* b : {f.btNoFilter, f.btUseCurrent, f.btDifferent, f.btCancel})
      if (b->isVisibleTo(&f)) out << b->text();
    return out;
  };
  {
    TfrmMMFilter f(*w_);
    f.show();
    // With no filter active, "use current" is hidden and the panel says that no filter is
    // selected.
    EXPECT_EQ(visibleButtons(f), (QStringList{L("&Don't use a filter.  All contacts in database are selected."),
                                              L("Select a filter"), L("Cancel")}));
    EXPECT_EQ(f.pnlFilter->text(), L("No filter selected"));
    // The picker cancelled: the answer is still OK, with the filter as it is.
    whenModal<Tfrmfltpick>([](Tfrmfltpick& p) { p.reject(); });
    f.btDifferent->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(w_->currentFilter->active);
  }
  w_->turnOnFilter(kUserFilter);
  {
    TfrmMMFilter f(*w_);
    f.show();
    EXPECT_EQ(f.pnlFilter->text(), kUserFilter);
    // With a filter active, all four buttons show and "use current" is the default.
    EXPECT_EQ(visibleButtons(f).size(), 4);
    EXPECT_TRUE(f.btUseCurrent->isDefault());
    f.btNoFilter->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // Choosing no filter turns the main window's filter off.
    EXPECT_FALSE(w_->currentFilter->active);
  }
}

TEST_F(MailingLabels, TheEmailWindowAsksTheSameFilterQuestion) {
  const EmailHandovers h = EmailHandoversFor(*w_);
  for (const char* button : {"btCancel", "btNoFilter"}) {
    whenModal<TfrmMMFilter>([button](TfrmMMFilter& f) { f.findChild<QPushButton*>(QLatin1String(button))->click(); });
    // askFilter is expected to return true only for "no filter" and false for Cancel.
    EXPECT_EQ(h.askFilter(w_.get()), QLatin1String(button) == L("btNoFilter")) << button;
  }
}

TEST_F(MailingLabels, TheDescriptionAndMarginQuestionsAnswerAsTheirButtonsSay) {
  struct Case {
    bool letterMode;
    // The expected result for each case uses the dialog's own kOk, kNo and kCancel values.
    const char* button;   // null: closed by the frame
    int result;
  };
  const Case cases[] = {{false, "btOK", TfrmMMLabelDescription::kOk},
                        {false, "btNo", TfrmMMLabelDescription::kNo},
                        {false, "btCancel", TfrmMMLabelDescription::kCancel},
                        {true, "btOK", TfrmMMLabelDescription::kOk},
                        {true, nullptr, TfrmMMLabelDescription::kCancel}};
  for (const Case& c : cases) {
    TfrmMMLabelDescription d;
    d.letterMode = c.letterMode;
    int result = -1;
    QStringList buttons;
    // A zero-delay single shot runs once exec() has started its loop. It records the visible
    // buttons, then presses the chosen button or closes the frame.
    QTimer::singleShot(0, &d, [&] {
      for (QPushButton* b : {d.btOK, d.btNo, d.btCancel})
        if (b->isVisible()) buttons << b->text();
      if (c.button)
        d.findChild<QPushButton*>(QLatin1String(c.button))->click();
      else
        d.close();
    });
    result = d.exec();
    EXPECT_EQ(result, c.result) << c.letterMode << (c.button ? c.button : "frame");
    // Letter mode shows only OK and a different prompt. Otherwise the dialog shows Yes, No and
    // Cancel.
    const QStringList expected = c.letterMode ? QStringList{L("OK")} : QStringList{L("Yes"), L("&No"), L("Cancel")};
    EXPECT_EQ(buttons, expected);
    EXPECT_EQ(d.Label1->text(), c.letterMode
                                    ? L("You may change the description of the letter as stored in the contact history.")
                                    : L("Do you wish to record a short note in history that a mailing was generated for "
                                        "the contact?"));
  }

  for (bool ok : {true, false}) {
    TfrmLabelMargin m;
    m.numLeft->setValue(0.5);
    // OK accepts the margin dialog and a frame close rejects it, whatever was edited.
    QTimer::singleShot(0, &m, [&] {
      m.numLeft->setValue(1.2);
      ok ? m.btOK->click() : (void)m.close();
    });
    EXPECT_EQ(m.exec(), ok ? QDialog::Accepted : QDialog::Rejected);
  }
}

// The margins are shown to a tenth of an inch; an unedited OK stores
// nothing, and a margin not edited keeps its stored value, finer than a tenth.
TEST_F(MailingLabels, TheMarginsShowTenthsAndAMarginNotEditedKeepsItsStoredValue) {
  // The raw bytes of LABELDEF.DB are compared, so an OK with nothing edited must leave the file
  // exactly as it was.
  const QString file = QDir(common::AliasPath(L("OMBRX"))).filePath(L("LABELDEF.DB"));
  auto bytes = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = bytes();
  ASSERT_FALSE(before.isEmpty());
  inPreview(kFormat, [&](TfrmLabelPreview& p) {
    whenModal<TfrmLabelMargin>([](TfrmLabelMargin& m) {
      // The stored 0.15625 left margin is shown rounded to the tenth as "0.2", yet the label keeps
      // 0.15625.
      EXPECT_EQ(m.numLeft->text(), L("0.2"));
      EXPECT_EQ(m.numTop->text(), L("0.5"));
      m.btOK->click();
    });
    p.btMargins->click();
    EXPECT_FLOAT_EQ(p.MailLabel1->LabelDefinition().LeftMargin(), 0.15625f);
  });
  EXPECT_EQ(bytes(), before);

  // The top margin typed: the left one stays 5/32 inch.
  inPreview(kFormat, [&](TfrmLabelPreview& p) {
    whenModal<TfrmLabelMargin>([](TfrmLabelMargin& m) {
      // Typing into the top field marks only that margin as edited. The left margin is stored back
      // as 0.15625, not as the shown 0.2.
      m.numTop->setFocus();
      m.numTop->selectAll();
      QTest::keyClicks(m.numTop, L("0.7"));
      m.btOK->click();
    });
    p.btMargins->click();
  });
  auto defs = labelDefs();
  ASSERT_TRUE(defs->findKey({dbe::Value(kFormat.toStdString())}));
  EXPECT_EQ(defs->fieldByName("Left Margin").asFloat(), 0.15625);
  EXPECT_DOUBLE_EQ(defs->fieldByName("Top Margin").asFloat(), 0.7);
}

TEST_F(MailingLabels, AFormatNoSheetHoldsIsRefusedBeforeAnythingIsWritten) {
  const QString name = L("Address 1 x 2-5/8 in, 30 per sheet");
  {
    auto defs = labelDefs();
    ASSERT_TRUE(defs->findKey({dbe::Value(name.toStdString())}));
    defs->edit();
    // A count of labels across far beyond what a sheet holds, set on a format other than the
    // default.
    defs->fieldByName("Across").setAsInteger(13000000);
    defs->post();
  }
  // The data file is removed, so its absence afterwards shows that neither button wrote it.
  QFile::remove(mmlbls::LabelDataFilePath());
  for (const char* button : {"btOK", "btSheet"}) {
    ui::testing::clearShownBoxes();
    withLabels(
        [&](TfrmMMLabels& l) {
          ui::testing::setNextAnswer(ui::IdOk);
          l.findChild<QPushButton*>(QLatin1String(button))->click();
        },
        name);
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1) << button;
    // The single refusal box quotes the format's name.
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(L("\"") + name + L("\""))) << button;
    EXPECT_FALSE(QFile::exists(mmlbls::LabelDataFilePath())) << button;
  }
}

TEST_F(MailingLabels, APrintThatCannotBeWrittenSaysWhyAndLeavesThePreviewOpen) {
  // The folder in this path does not exist, so the PDF cannot be written.
  const QString missing = QDir(testenv::scratchDir()).filePath(L("no such folder/labels.pdf"));
  bool open = false;
  ui::testing::clearShownBoxes();
  inPreview(kFormat, [&](TfrmLabelPreview& p) {
    ui::testing::setNextFileName(missing);
    ui::testing::setNextAnswer(ui::IdOk);
    p.btPrint->click();
    // Visibility is read inside the handler, before inPreview cancels the preview.
    open = p.isVisible();
  });
  EXPECT_TRUE(open);
  EXPECT_FALSE(QFile::exists(missing));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  // One box saying the file cannot be written is expected, with no file left behind.
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(L("cannot be written"))) << qPrintable(ui::testing::shownBoxes()[0].text);
}
