/*
 * Tests the spell checker and its dialog against a small dictionary written to the scratch folder.
 * The checker tests cover splitting text into words, checking, suggesting, and adding words that
 * persist in a user word list. The dialog tests cover Change, Change All, Ignore, Add and Cancel.
 * Further tests cover a user word list that is another user's link, rich text whose protected
 * ranges are skipped, and captions whose access keys go to their buddy controls. Each test builds
 * its own Dictionary, so it starts with no user list.
 */
#include "platform/ui/spell/SpellChecker.h"
#include "platform/ui/spell/SpellDialog.h"

#include "Modal.h"
#include "PlantedLink.h"
#include "TestEnv.h"
#include "WindowChecks.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A tiny dictionary, so the tests do not depend on the system's.
struct Dictionary {
  // Paths of the affix file, the word file and the user word list.
  QString aff, dic, user;
  Dictionary() {
    const QDir dir(testenv::scratchDir());
    aff = dir.filePath("t.aff");
    dic = dir.filePath("t.dic");
    user = dir.filePath("user.dic");
    // The affix file only sets the encoding and a TRY line of letters.
    write(aff, "SET UTF-8\nTRY esiarntolcdugmfphbyvkw\n");
    // The first line gives the count of the five words that follow it.
    write(dic, "5\nhello\nworld\nthe\nquick\nfox\n");
    // An added word is written to this list and read back by the next checker, so removing it
    // keeps each test from seeing another's additions.
    QFile::remove(user);
  }
  static void write(const QString& path, const char* text) {
    QFile f(path);
    // In a void helper, a failed ASSERT returns only from write, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
};

// Slices each word's text out of the input from the start and length that SpellWords yields.
QStringList words(const QString& text) {
  QStringList out;
  for (const auto& w : ui::spell::SpellWords(text)) out << text.mid(w.start, w.length);
  return out;
}

}  // namespace

TEST(SpellChecker, WordsKnownSuggestedAndAddedToTheUserList) {
  // Tokens holding digits such as "r2d2" and "10am" are dropped, the apostrophe stays inside
  // "Don't", and the hyphen splits "naïve-fox".
  EXPECT_EQ(words("Don't stop, r2d2 at 10am; naïve-fox."), (QStringList{"Don't", "stop", "at", "naïve", "fox"}));
  EXPECT_TRUE(words(" 123 \n").isEmpty());

  Dictionary d;
  {
    // Scoped so this checker is gone before the second one opens the same user list.
    ui::spell::SpellChecker c(d.aff, d.dic, d.user);
    ASSERT_TRUE(c.isOpen());
    EXPECT_TRUE(c.check("hello"));
    EXPECT_FALSE(c.check("helo"));
    EXPECT_TRUE(c.suggest("helo").contains("hello"));
    // A limit of 1 allows at most one suggestion.
    EXPECT_LE(c.suggest("fo", 1).size(), 1);
    EXPECT_TRUE(c.addWord("Ombrex"));
    EXPECT_TRUE(c.check("Ombrex"));
  }
  // The added word is known to the next run.
  ui::spell::SpellChecker again(d.aff, d.dic, d.user);
  EXPECT_TRUE(again.check("Ombrex"));
  EXPECT_FALSE(again.check("Ombrax"));
}

TEST(SpellDialog, ChangesIgnoresAndGivesOkOrCancel) {
  Dictionary d;
  ui::spell::SpellChecker c(d.aff, d.dic, d.user);
  QPlainTextEdit memo;
  memo.setPlainText("helo wrold\nhelo the quik fox");
  {
    // Scoped so the dialog is finished before the memo's text is checked.
    ui::spell::SpellDialog dlg(&memo, c);
    ASSERT_TRUE(dlg.findNext());
    EXPECT_EQ(dlg.lblWord->text(), "helo");
    EXPECT_EQ(memo.textCursor().selectedText(), "helo");
    dlg.edChange->setText("hello");
    // Replaces both occurrences of "helo", then moves to the next unknown word.
    dlg.btChangeAllClick();              // both "helo"
    EXPECT_EQ(dlg.lblWord->text(), "wrold");
    // Ignores "wrold"; "helo" was already replaced, so the next unknown word is "quik".
    dlg.btIgnoreClick();
    EXPECT_EQ(dlg.lblWord->text(), "quik");
    // With no unknown word left after "quik", the dialog ends accepted.
    dlg.btAddClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(memo.toPlainText(), "hello wrold\nhello the quik fox");
  EXPECT_TRUE(c.check("quik"));

  // Cancel keeps what was changed and says Cancel.
  memo.setPlainText("wrold wrold");
  ui::spell::SpellDialog dlg(&memo, c);
  // The callback runs once exec below shows the dialog modally, so the clicks happen inside exec.
  testenv::whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog& w) {
    w.edChange->setText("world");
    // Replaces only the current "wrold"; Cancel then rejects but keeps that change.
    w.btChangeClick();
    w.btCancel->click();
  });
  ASSERT_TRUE(dlg.findNext());
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_EQ(memo.toPlainText(), "world wrold");
}

// A word list that is another user's link, where the user keeps the list,
// is neither read, replaced nor written through: spelling goes on with the
// dictionary, the first word added says once, naming the link's owner, that
// it is known for this run only, and the file the link leads to is untouched.
TEST(SpellDialog, AWordListThatIsAnotherUsersLinkIsLeftAloneAndAddingSaysSoOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  Dictionary d;
  const QString outside = QDir(testenv::scratchDir()).filePath("outside.dic");
  Dictionary::write(outside, "quik\n");
  ASSERT_TRUE(QFile::link(outside, d.user));
  // lchown changes the owner of the link itself, not of the file it leads to.
  ASSERT_EQ(::lchown(QFile::encodeName(d.user).constData(), 12345, 12345), 0);

  ui::spell::SpellChecker c(d.aff, d.dic, d.user);
  EXPECT_TRUE(c.check("hello"));
  // "quik" exists only in the file behind the link, so knowing it would mean the link was
  // followed.
  EXPECT_FALSE(c.check("quik")) << "the list was read";
  QPlainTextEdit memo;
  memo.setPlainText("quik wrold hello");
  ui::spell::SpellDialog dlg(&memo, c);
  ASSERT_TRUE(dlg.findNext());
  // Answers OK to the message box that the first add raises.
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btAddClick();
  EXPECT_EQ(dlg.lblWord->text(), "wrold");
  // The second add raises no box, as the count of one box below checks.
  dlg.btAddClick();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(c.check("quik"));
  EXPECT_TRUE(c.check("wrold"));

  const auto boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].text, "\"quik\" and any word added after it are known for this run only.\n\nThe file " + d.user +
                               " is not used: it is a link that belongs to user 12345, and another user's link is not "
                               "followed. Remove the link to keep a file of your own there.");
  EXPECT_EQ(QFileInfo(d.user).symLinkTarget(), outside);
  EXPECT_EQ(testenv::fileBytes(outside), QByteArray("quik\n"));
}

TEST(SpellDialog, ARichTextCheckPassesOverTheProtectedParts) {
  Dictionary d;
  ui::spell::SpellChecker c(d.aff, d.dic, d.user);
  QTextEdit editor;
  editor.setPlainText("helo {{FirstName}} wrold");
  // "{{FirstName}}" starts at offset 5 and is 13 characters long.
  const int protectedStart = 5, protectedLength = 13;
  // Reports whether a word's span overlaps the protected range. For example, "FirstName" at 7 with
  // length 9 gives 7 < 18 and 5 < 16, so it is passed over; "wrold" at 19 fails 19 < 18.
  ui::spell::SpellDialog dlg(&editor, c, nullptr, [&](int start, int length) {
    return start < protectedStart + protectedLength && protectedStart < start + length;
  });
  ASSERT_TRUE(dlg.findNext());
  EXPECT_EQ(dlg.lblWord->text(), "helo");
  dlg.edChange->setText("hello");
  dlg.btChangeClick();
  EXPECT_EQ(dlg.lblWord->text(), "wrold");   // FirstName is passed over
  EXPECT_EQ(editor.textCursor().selectedText(), "wrold");
  dlg.edChange->setText("world");
  dlg.btChangeClick();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(editor.toPlainText(), "hello {{FirstName}} world");
}

// The access keys of the captions move to their controls; none is shown as
// an ampersand.
TEST(SpellDialog, CaptionsGiveTheirAccessKeysToTheirControls) {
  Dictionary d;
  ui::spell::SpellChecker c(d.aff, d.dic, d.user);
  QPlainTextEdit memo;
  ui::spell::SpellDialog dlg(&memo, c);
  // The list is built a second time only to print it when it is not empty.
  EXPECT_TRUE(testenv::labelsWithoutPartner(&dlg).isEmpty()) << testenv::report(testenv::labelsWithoutPartner(&dlg));
  // A caption that is not found leaves its entry null, which fails the checks below.
  QWidget* buddies[2] = {};
  for (QLabel* label : dlg.findChildren<QLabel*>()) {
    if (label->text() == QLatin1String("Change &to:")) buddies[0] = label->buddy();
    if (label->text() == QLatin1String("&Suggestions:")) buddies[1] = label->buddy();
  }
  EXPECT_EQ(buddies[0], static_cast<QWidget*>(dlg.edChange));
  EXPECT_EQ(buddies[1], static_cast<QWidget*>(dlg.lbSuggestions));
}
