// Programs named by settings other users can write: who can change a
// settings source, the question asked before such a program first runs, and
// the unattended mail command as the first place that asks it.
#include "platform/sys/Approval.h"
#include "platform/sys/Mail.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/MessageBox.h"

#include "MailStubs.h"
#include "OtherUser.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kQuestionStart = "The shared settings name the program ";

int questionsAsked() {
  int n = 0;
  for (const auto& b : ui::testing::shownBoxes()) n += b.text.startsWith(QLatin1String(kQuestionStart)) ? 1 : 0;
  return n;
}

QString lastQuestion() {
  const auto& boxes = ui::testing::shownBoxes();
  return boxes.isEmpty() ? QString() : boxes.last().text;
}

QString makeFolder(const QString& name, mode_t mode) {
  const QString path = testenv::scratchDir() + QLatin1Char('/') + name;
  QDir().mkpath(path);
  ::chmod(QFile::encodeName(path).constData(), mode);
  return path;
}

void writeFile(const QString& path, const QByteArray& content, mode_t mode) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
  f.close();
  ::chmod(QFile::encodeName(path).constData(), mode);
}

// The "where" line of the question for a file handed over by otheruser.
QString whereLine(const QString& file) {
  return geteuid() == 0 ? QStringLiteral("The setting is in %1, a file of %2.").arg(file, otheruser::ownerName())
                        : QStringLiteral("The setting is in %1.").arg(file);
}

sys::mail::Message aMessage() {
  sys::mail::Message m;
  m.to = {QStringLiteral("ann@mail.test")};
  m.subject = QStringLiteral("Hello");
  m.body = QStringLiteral("Hi");
  return m;
}

}  // namespace

// Whether anyone but the user (or root) can change a settings source: its
// folder and the file with what the table engine keeps beside it.
TEST(Approval, OnlyASourceNobodyElseCanChangeIsTheUsersOwn) {
  struct Case {
    const char* what;
    mode_t folderMode, fileMode;
    bool otherOwnsFile, otherOwnsJournal, fileIsLink, missing;
    bool alone;
  } cases[] = {
      {"a private folder and file", 0755, 0644, false, false, false, false, true},
      {"a folder of the user's only", 0700, 0600, false, false, false, false, true},
      {"no file yet in a private folder", 0755, 0644, false, false, false, true, true},
      {"a folder the group may write", 0775, 0644, false, false, false, false, false},
      {"a folder anyone may write", 01777, 0644, false, false, false, false, false},
      {"a file the group may write", 0755, 0664, false, false, false, false, false},
      {"a file of another user", 0755, 0644, true, false, false, false, false},
      {"a journal of another user beside it", 0755, 0644, false, true, false, false, false},
      {"a link in place of the file", 0755, 0644, false, false, true, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    if ((c.otherOwnsFile || c.otherOwnsJournal) && geteuid() != 0) continue;   // chown needs root
    const QString folder = makeFolder(QStringLiteral("source%1").arg(n++), c.folderMode);
    const QString file = folder + QStringLiteral("/SETTINGS.DB");
    if (c.fileIsLink) {
      writeFile(folder + QStringLiteral("/real.db"), "x", c.fileMode);
      ASSERT_TRUE(QFile::link(QStringLiteral("real.db"), file));
    } else if (!c.missing) {
      writeFile(file, "x", c.fileMode);
      if (c.otherOwnsFile) otheruser::handOver(file);
    }
    if (c.otherOwnsJournal) {
      writeFile(folder + QStringLiteral("/settings.db-journal"), "j", 0644);
      otheruser::handOver(folder + QStringLiteral("/settings.db-journal"));
    }
    QString owner;
    EXPECT_EQ(sys::approval::isPrivate({folder, QStringLiteral("SETTINGS.DB")}, &owner), c.alone) << c.what;
    EXPECT_EQ(owner, c.otherOwnsFile ? otheruser::ownerName() : QString()) << c.what;
    // A private source runs what it names without a question.
    if (c.alone) {
      const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test"), {folder, QStringLiteral("SETTINGS.DB")},
                                     {QStringLiteral("/bin/true")}};
      EXPECT_TRUE(sys::approval::mayRun(r)) << c.what;
    }
  }
  EXPECT_EQ(questionsAsked(), 0);
}

// The unattended mail command of a shared settings file: another user's
// command asks first, runs after Yes, runs again unasked while unchanged,
// asks again when changed; after No nothing ran and the message says so.
// The built-in "sendmail -t -i" and a command the user recorded as theirs
// never ask.
TEST(Approval, TheMailCommandOfASharedSettingsFileRunsOnlyOnceAllowed) {
  testenv::MailStubs stubs;
  const QString folder = makeFolder(QStringLiteral("office"), 0755);
  const QString ini = folder + QStringLiteral("/obwin97.ini");
  const QString program = stubs.dir() + QStringLiteral("/bin/sendmail");
  const auto setCommand = [&](const QString& args) {
    ASSERT_TRUE(otheruser::write(ini, "[Email]\nCommand=" + (program + QLatin1Char(' ') + args).toUtf8() + "\n"));
  };
  const auto runs = [&] { return stubs.sendmailArgs().size(); };
  const auto send = [&] { return sys::mail::send(aMessage(), false, ini); };

  // No command in the shared file: sendmail on PATH, no question.
  ASSERT_TRUE(otheruser::write(ini, "[Email]\nOther=1\n"));
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(questionsAsked(), 0);

  setCommand(QStringLiteral("-t -i -f office"));
  ui::testing::setNextAnswer(ui::IdNo);
  const sys::mail::Result refused = send();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(questionsAsked(), 1);
  EXPECT_EQ(lastQuestion(), QStringLiteral("The shared settings name the program %1 -t -i -f office to send e-mail. It "
                                           "was not set by you. Start it?\n\n")
                                    .arg(program) +
                                whereLine(ini));
  EXPECT_EQ(refused.error,
            QStringLiteral("The e-mail message was not sent: the mail command %1 -t -i -f office that the shared "
                           "settings file %2 names was not started, since you did not allow it. Nothing was sent. To "
                           "use it, send again and answer Yes; to send through your own mail program instead, tick "
                           "\"Interactive?\" and send to one contact at a time.")
                .arg(program, ini));

  ui::testing::setNextAnswer(ui::IdYes);
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(questionsAsked(), 2);
  ASSERT_EQ(runs(), 2);
  EXPECT_EQ(stubs.sendmailArgs().last(), (QStringList{"-t", "-i", "-f", "office"}));
  ASSERT_TRUE(send().ok);   // unchanged: no question
  EXPECT_EQ(runs(), 3);
  EXPECT_EQ(questionsAsked(), 2);

  // Changed: asked again, and refused: nothing runs.
  setCommand(QStringLiteral("-t -i -f office -C /elsewhere"));
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(send().ok);
  EXPECT_EQ(questionsAsked(), 3);
  EXPECT_EQ(runs(), 3);

  // The approval kept in the user's store is what counts: another command
  // there asks again; the command recorded as the user's own does not.
  setCommand(QStringLiteral("-t -i -f office"));
  sys::UserStore().writeString(QStringLiteral("Approved programs\\Mail command"), ini,
                               QStringLiteral("{\"command\":[\"/bin/true\"]}"));
  ui::testing::setNextAnswer(ui::IdYes);
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(questionsAsked(), 4);
  setCommand(QStringLiteral("-t -i -f mine"));
  sys::approval::recordOwn(QStringLiteral("Mail command"), {folder, QStringLiteral("obwin97.ini")},
                           {program, "-t", "-i", "-f", "mine"});
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(questionsAsked(), 4);
  EXPECT_EQ(runs(), 5);
  // The approvals live in the user's own store, not beside the settings.
  EXPECT_TRUE(sys::UserStore().fileName().startsWith(testenv::configDir()));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("obwin97.ini")});
}

// A program file someone else can rewrite: the approval covers the file as
// it was, so a rewritten program asks again.
TEST(Approval, ARewrittenProgramOfAnotherUserAsksAgain) {
  const QString folder = makeFolder(QStringLiteral("shared"), 0775);
  const QString marker = testenv::scratchDir() + QStringLiteral("/ran");
  const QString program = folder + QStringLiteral("/tool");
  writeFile(program, "#!/bin/sh\necho one >> '" + marker.toUtf8() + "'\n", 0775);
  writeFile(folder + QStringLiteral("/obwin97.ini"), "[Email]\n", 0664);
  const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"),
                                 {folder, QStringLiteral("obwin97.ini")}, {program}};
  ui::testing::setNextAnswer(ui::IdYes);
  EXPECT_TRUE(sys::approval::mayRun(r));
  EXPECT_TRUE(sys::approval::mayRun(r));
  EXPECT_EQ(questionsAsked(), 1);
  // Rewritten (a new size and time), by whoever may write it.
  writeFile(program, "#!/bin/sh\necho two, longer >> '" + marker.toUtf8() + "'\n", 0775);
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(sys::approval::mayRun(r));
  EXPECT_EQ(questionsAsked(), 2);
  EXPECT_FALSE(QFile::exists(marker));
}
