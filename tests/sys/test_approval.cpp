// Programs named by settings other users can write: who can change a
// settings source (judged on the folder as it was read), the question asked
// before such a program first runs, what others can change of what would
// run, and the unattended mail command as the first place that asks.
#include "platform/sys/Approval.h"
#include "platform/sys/Mail.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/MessageBox.h"

#include "Applications.h"
#include "AtStep.h"
#include "MailStubs.h"
#include "OtherUser.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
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

sys::OpenFolder opened(const QString& folder) { return sys::OpenFolder::open(QFile::encodeName(folder).toStdString()); }

// Exchanges two folders in one step, as another member of a shared folder
// can (renameat2 with RENAME_EXCHANGE).
bool exchange(const QString& a, const QString& b) {
  return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                     RENAME_EXCHANGE) == 0;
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
    // Group-writable as a group with another member in it would be.
    if (c.folderMode & S_IWGRP) otheruser::openToOthers(folder);
    if (c.fileIsLink) {
      writeFile(folder + QStringLiteral("/real.db"), "x", c.fileMode);
      ASSERT_TRUE(QFile::link(QStringLiteral("real.db"), file));
    } else if (!c.missing) {
      writeFile(file, "x", c.fileMode);
      if (c.fileMode & S_IWGRP) otheruser::openToOthers(file);
      if (c.otherOwnsFile) otheruser::handOver(file);
    }
    if (c.otherOwnsJournal) {
      writeFile(folder + QStringLiteral("/settings.db-journal"), "j", 0644);
      otheruser::handOver(folder + QStringLiteral("/settings.db-journal"));
    }
    QString owner;
    EXPECT_EQ(sys::approval::isPrivate({opened(folder), QStringLiteral("SETTINGS.DB")}, &owner), c.alone) << c.what;
    EXPECT_EQ(owner, c.otherOwnsFile ? otheruser::ownerName() : QString()) << c.what;
    // A private source runs what it names without a question.
    if (c.alone) {
      const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test"), sys::approval::Job::MailCommand,
                                     {opened(folder), QStringLiteral("SETTINGS.DB")}, {QStringLiteral("/bin/true")}};
      EXPECT_TRUE(sys::approval::mayRun(r)) << c.what;
    }
  }
  EXPECT_EQ(questionsAsked(), 0);
}

// The unattended mail command of a shared settings file: another user's
// command (the system's sendmail, here the stand-in) asks first, runs after
// Yes, runs again unasked while unchanged, asks again when changed; after No
// nothing ran and the message says so. The built-in "sendmail -t -i" and a
// command the user recorded as theirs never ask.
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

  setCommand(QStringLiteral("-t -i -f office@mail.test"));
  ui::testing::setNextAnswer(ui::IdNo);
  const sys::mail::Result refused = send();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(questionsAsked(), 1);
  EXPECT_EQ(lastQuestion(), QStringLiteral("The shared settings name the program %1 -t -i -f office@mail.test to send "
                                           "e-mail. It was not set by you. Start it?\n\n")
                                    .arg(program) +
                                whereLine(ini));
  EXPECT_EQ(refused.error,
            QStringLiteral("The e-mail message was not sent: the mail command %1 -t -i -f office@mail.test that the "
                           "shared settings file %2 names was not started, since you did not allow it. Nothing was "
                           "sent. To use it, send again and answer Yes; to send through your own mail program "
                           "instead, tick \"Interactive?\" and send to one contact at a time.")
                .arg(program, ini));

  ui::testing::setNextAnswer(ui::IdYes);
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(questionsAsked(), 2);
  ASSERT_EQ(runs(), 2);
  EXPECT_EQ(stubs.sendmailArgs().last(), (QStringList{"-t", "-i", "-f", "office@mail.test"}));
  ASSERT_TRUE(send().ok);   // unchanged: no question
  EXPECT_EQ(runs(), 3);
  EXPECT_EQ(questionsAsked(), 2);

  // Changed: asked again, showing what it was, and refused: nothing runs.
  setCommand(QStringLiteral("-t -i -f other@mail.test"));
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(send().ok);
  EXPECT_EQ(questionsAsked(), 3);
  EXPECT_EQ(lastQuestion(), QStringLiteral("The shared settings name the program %1 -t -i -f other@mail.test to send "
                                           "e-mail, in place of %1 -t -i -f office@mail.test that you allowed before. "
                                           "It was not set by you. Start it?\n\n")
                                    .arg(program) +
                                whereLine(ini));
  EXPECT_EQ(runs(), 3);

  // The approval kept in the user's store is what counts: another command
  // there asks again; the command recorded as the user's own does not.
  setCommand(QStringLiteral("-t -i -f office@mail.test"));
  sys::UserStore().writeString(QStringLiteral("Approved programs\\Mail command"), ini,
                               QStringLiteral("{\"command\":[\"/bin/true\"]}"));
  ui::testing::setNextAnswer(ui::IdYes);
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(questionsAsked(), 4);
  setCommand(QStringLiteral("-t -i -f mine"));
  sys::approval::recordOwn(QStringLiteral("Mail command"), {opened(folder), QStringLiteral("obwin97.ini")},
                           {program, "-t", "-i", "-f", "mine"});
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(questionsAsked(), 4);
  EXPECT_EQ(runs(), 5);
  // The approvals live in the user's own store, not beside the settings.
  EXPECT_TRUE(sys::UserStore().fileName().startsWith(testenv::configDir()));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("obwin97.ini")});
}

// A shared mail command that names the system's sendmail another way (a
// link of the user's to it) starts as the system's path: the question that
// comes when the command changes names the one allowed before as it
// started, not as the setting spelled it; an approval kept before what it
// started was kept names it as it would start now.
TEST(Approval, TheChangedCommandsQuestionNamesWhatWasAllowedAsItStarted) {
  testenv::MailStubs stubs;
  const QString folder = makeFolder(QStringLiteral("office"), 0755);
  const QString ini = folder + QStringLiteral("/obwin97.ini");
  const QString program = stubs.dir() + QStringLiteral("/bin/sendmail");
  const QString links = makeFolder(QStringLiteral("links"), 0755);
  const QString spelled = links + QStringLiteral("/mailer");
  ASSERT_TRUE(QFile::link(program, spelled));
  const auto setCommand = [&](const QString& args) {
    ASSERT_TRUE(otheruser::write(ini, "[Email]\nCommand=" + (spelled + QLatin1Char(' ') + args).toUtf8() + "\n"));
  };
  const auto send = [&] { return sys::mail::send(aMessage(), false, ini); };
  const QString changed = QStringLiteral("The shared settings name the program %1 -t -i to send e-mail, in place of %2 "
                                         "that you allowed before. It was not set by you. Start it?\n\n") +
                          whereLine(ini);
  setCommand(QStringLiteral("-t"));
  ui::testing::setNextAnswer(ui::IdYes);
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(lastQuestion(), QStringLiteral("The shared settings name the program %1 -t to send e-mail. It was not set "
                                           "by you. Start it?\n\n")
                                    .arg(program) +
                                whereLine(ini));
  setCommand(QStringLiteral("-t -i"));
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(send().ok);
  EXPECT_EQ(lastQuestion(), changed.arg(program, program + QStringLiteral(" -t")));
  // Kept as an approval of before: the command only.
  sys::UserStore().writeString(QStringLiteral("Approved programs\\Mail command"), ini,
                               QStringLiteral("{\"command\":[\"%1\",\"-f\",\"office@mail.test\"]}").arg(spelled));
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(send().ok);
  EXPECT_EQ(lastQuestion(), changed.arg(program, program + QStringLiteral(" -f office@mail.test")));
  EXPECT_EQ(questionsAsked(), 3);
  EXPECT_EQ(stubs.sendmailArgs().size(), 1);
}

// The settings folder swapped for a folder of the user's (another member
// exchanges the two names) between reading the setting and judging it: the
// folder read from is judged, and the command read there asks first.
TEST(Approval, TheSourceIsJudgedAsItWasReadNotByItsName) {
  testenv::MailStubs stubs;
  const QString office = makeFolder(QStringLiteral("office"), 0755);
  const QString mine = makeFolder(QStringLiteral("mine"), 0755);
  const QString ini = office + QStringLiteral("/obwin97.ini");
  ASSERT_TRUE(otheruser::write(
      ini,
      "[Email]\nCommand=" + (stubs.dir() + QStringLiteral("/bin/sendmail -t -i -f office@mail.test")).toUtf8() + "\n"));
  bool exchanged = false;
  {
    const testenv::AtStep swap("approval.source", [&] { exchanged = exchange(office, mine); });
    ui::testing::setNextAnswer(ui::IdNo);
    EXPECT_FALSE(sys::mail::send(aMessage(), false, ini).ok);
    ASSERT_TRUE(swap.reached());
  }
  ASSERT_TRUE(exchanged);
  EXPECT_EQ(questionsAsked(), 1);
  EXPECT_TRUE(stubs.sendmailArgs().isEmpty());
  ASSERT_TRUE(exchange(office, mine));
}

// What others can change of a command the user set for a shared settings
// file: the program, a file an argument names, a folder above either, a link
// on the way. Such a command never runs and asks nothing, though the user
// set it; the reason names what others can write. A command nobody else can
// change starts as set, unasked.
TEST(Approval, ACommandOthersCanChangeNeverRuns) {
  const QString shared = makeFolder(QStringLiteral("shared"), 0755);
  otheruser::openToOthers(shared);
  const QString mine = makeFolder(QStringLiteral("mine"), 0755);
  const QString open = makeFolder(QStringLiteral("open"), 0777);
  const QString sticky = makeFolder(QStringLiteral("sticky"), 01777);
  const QString marker = testenv::scratchDir() + QStringLiteral("/ran");
  const auto script = [&](const QString& path, mode_t mode) {
    writeFile(path, "#!/bin/sh\necho ran >> '" + marker.toUtf8() + "'\n", mode);
    return path;
  };
  writeFile(shared + QStringLiteral("/obwin97.ini"), "[Email]\n", 0664);
  const QString sh = QStringLiteral("/bin/sh");
  const QString inShared = script(shared + QStringLiteral("/tool"), 0755);
  const QString writable = script(mine + QStringLiteral("/writable"), 0755);
  otheruser::openToOthers(writable);
  const QString inOpen = script(open + QStringLiteral("/tool"), 0755);
  const QString inSticky = script(sticky + QStringLiteral("/tool"), 0755);
  const QString own = script(mine + QStringLiteral("/tool"), 0755);
  ASSERT_TRUE(QFile::link(shared, mine + QStringLiteral("/link")));
  const QString folderWord = QStringLiteral("the folder %1 %2").arg(shared, otheruser::writtenBy());
  struct Case {
    const char* what;
    QStringList command;
    QString reason;   // the start of why it may not run; empty: it may
  };
  std::vector<Case> cases = {
      {"a program in a folder the group may write", {inShared}, folderWord},
      {"a program the group may write", {writable}, QStringLiteral("the file %1 %2").arg(writable, otheruser::writtenBy())},
      {"a program in a folder anyone may write", {inOpen}, QStringLiteral("the folder %1 may be written by anyone").arg(open)},
      {"a script in a folder the group may write", {sh, inShared, QStringLiteral("-t")}, folderWord},
      {"a configuration file named after =", {sh, own, QStringLiteral("--config=") + shared + QStringLiteral("/x.conf")},
       folderWord},
      {"a script not there yet", {sh, shared + QStringLiteral("/later.sh")}, folderWord},
      {"a script reached through the user's link", {sh, mine + QStringLiteral("/link/tool")}, folderWord},
      {"a program of the user's", {own, QStringLiteral("-t"), QStringLiteral("/nowhere/x")}, QString()},
      {"a program of the user's in a folder with the sticky bit", {inSticky}, QString()},
      // Anyone may take the name first.
      {"a script not there yet in a folder with the sticky bit", {sh, sticky + QStringLiteral("/later.sh")},
       QStringLiteral("the folder %1 may be written by anyone").arg(sticky)},
  };
  QString closed;
  if (geteuid() != 0) {
    // What lies below a folder the walk cannot read is unknown (root reads
    // every folder).
    closed = makeFolder(QStringLiteral("mine/closed"), 0755);
    const QString hidden = script(closed + QStringLiteral("/tool"), 0755);
    ::chmod(QFile::encodeName(closed).constData(), 0311);
    cases.push_back({"a program below a folder that cannot be read", {hidden},
                     QStringLiteral("who may change what is in the folder %1 cannot be checked").arg(closed)});
  }
  if (geteuid() == 0) {
    const QString theirs = script(mine + QStringLiteral("/theirs"), 0755);
    otheruser::handOver(theirs);
    const QString theirLink = mine + QStringLiteral("/theirlink");
    ASSERT_TRUE(QFile::link(own, theirLink));
    ASSERT_EQ(::lchown(QFile::encodeName(theirLink).constData(), otheruser::kUid, otheruser::kUid), 0);
    cases.push_back({"a program of another user", {theirs},
                     QStringLiteral("the file %1 belongs to %2").arg(theirs, otheruser::ownerName())});
    cases.push_back({"a link of another user", {sh, theirLink},
                     QStringLiteral("the link %1 belongs to %2").arg(theirLink, otheruser::ownerName())});
    // Its owner may move or remove any entry in it.
    const QString theirSticky = makeFolder(QStringLiteral("theirsticky"), 01777);
    const QString inTheirSticky = script(theirSticky + QStringLiteral("/tool"), 0755);
    ASSERT_EQ(::chown(QFile::encodeName(theirSticky).constData(), otheruser::kUid, otheruser::kUid), 0);
    cases.push_back({"a program of the user's in a sticky folder of another user", {inTheirSticky},
                     QStringLiteral("the folder %1 belongs to %2").arg(theirSticky, otheruser::ownerName())});
  }
  // A group with no member but the user is the user's alone.
  const otheruser::OwnGroup group;
  if (group.ok()) {
    const QString grouped = makeFolder(QStringLiteral("grouped"), 0775);
    ASSERT_EQ(::chown(QFile::encodeName(grouped).constData(), static_cast<uid_t>(-1), group.gid()), 0);
    ::chmod(QFile::encodeName(grouped).constData(), 0775);
    cases.push_back({"a program in a folder the user's own group may write", {script(grouped + "/tool", 0775)}, QString()});
  }
  for (const Case& c : cases) {
    const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"), sys::approval::Job::MailCommand,
                                   {opened(shared), QStringLiteral("obwin97.ini")}, c.command};
    sys::approval::recordOwn(QStringLiteral("Test"), {opened(shared), QStringLiteral("obwin97.ini")}, c.command);
    sys::approval::Launch launch;
    sys::approval::Refusal why;
    EXPECT_EQ(sys::approval::mayRun(r, nullptr, &launch, &why), c.reason.isEmpty()) << c.what;
    if (c.reason.isEmpty()) {
      EXPECT_EQ(launch.command(), c.command) << c.what;
    } else {
      EXPECT_EQ(why.kind, sys::approval::Refusal::Kind::Changeable) << c.what;
      EXPECT_TRUE(why.why.startsWith(c.reason)) << c.what << ": " << qPrintable(why.why);
    }
  }
  EXPECT_EQ(questionsAsked(), 0);
  EXPECT_FALSE(QFile::exists(marker));
  if (!closed.isEmpty()) ::chmod(QFile::encodeName(closed).constData(), 0755);
}

// Every word of a command is judged: a path inside a word is judged as a
// file argument, and a shell or interpreter runs only a script named by its
// path. Code in the command, a word that cannot be read, or an interpreter
// with no script never runs, from the user's own settings too; the message
// names the word and says how to run commands of one's own. A script's
// "#!" interpreter is judged as the program, and what env finds for it on
// PATH. The ordinary commands still run.
TEST(Approval, ACommandRunsOnlyWhenEveryWordCanBeJudged) {
  const QString shared = makeFolder(QStringLiteral("shared"), 0755);
  otheruser::openToOthers(shared);
  const QString mine = makeFolder(QStringLiteral("mine"), 0755);
  const QString x = shared + QStringLiteral("/x");
  writeFile(x, "echo ran\n", 0644);
  writeFile(shared + QStringLiteral("/mytool"), "#!/bin/sh\n", 0755);
  writeFile(mine + QStringLiteral("/mytool"), "#!/bin/sh\n", 0755);
  const auto script = [&](const QString& name, const QByteArray& firstLine) {
    const QString path = mine + QLatin1Char('/') + name;
    writeFile(path, firstLine + "\nexit 0\n", 0755);
    return path;
  };
  const QString own = script(QStringLiteral("own.sh"), "#!/bin/sh");
  const QString sharedInterpreter = script(QStringLiteral("theirs.sh"), "#!" + QFile::encodeName(shared) + "/mysh");
  const QString viaEnv = script(QStringLiteral("env.sh"), "#!/usr/bin/env sh");
  const QString viaEnvOnPath = script(QStringLiteral("envpath.sh"), "#!/usr/bin/env mytool");
  // Only in the user's folder: found after the folder others can write.
  writeFile(mine + QStringLiteral("/othertool"), "#!/bin/sh\n", 0755);
  const QString viaEnvAfter = script(QStringLiteral("envafter.sh"), "#!/usr/bin/env othertool");
  const QString envSplit = script(QStringLiteral("split.sh"), "#!/usr/bin/env -S perl -e 'do \"" + QFile::encodeName(x) + "\"'");
  const QString interpreterCode = script(QStringLiteral("code.sh"), "#!/bin/sh -c");
  const QString longLine = script(QStringLiteral("long.sh"), "#!/bin/sh " + QByteArray(300, 'x'));
  const QString sh = QStringLiteral("/bin/sh");
  const QString env = QStringLiteral("/usr/bin/env");
  const QString perl = sys::approval::resolveProgram(QStringLiteral("perl"));
  const QString python = sys::approval::resolveProgram(QStringLiteral("python3"));
  const QString awk = sys::approval::resolveProgram(QStringLiteral("awk"));
  const QString folderWord = QStringLiteral("the folder %1 %2").arg(shared, otheruser::writtenBy());
  const QString codeWord = QStringLiteral("%1 runs code, and the word \"%2\" gives it code or an option that is not "
                                          "checked (only a script file named by its path is)");
  const QString ownScript = QStringLiteral("; to run commands of your own, write them into a script in a folder of "
                                           "your own and name that script as the program");
  struct Case {
    const char* what;
    QStringList command;
    QString reason;   // the start of why it may not run; empty: it may
    bool unreadable;  // refused for a word that cannot be judged
    bool sharedOnPath = false;   // run with the folder others can write first on PATH
  };
  std::vector<Case> cases = {
      {"a shell given code", {sh, "-c", ". " + shared + "/mailer.sh"}, codeWord.arg(sh, "-c"), true},
      {"a shell given no script", {sh}, sh + " runs code, and no script file is named for it", true},
      {"a shell reading its code from what it is handed", {sh, "-s"}, codeWord.arg(sh, "-s"), true},
      // A shell's options may begin with "+" as well.
      {"a shell given code after a flag written with +", {sh, "+e", "-c", ". " + shared + "/mailer.sh"},
       codeWord.arg(sh, "-c"), true},
      {"a shell given an option with a value written with +", {sh, "+o", "posix", own}, codeWord.arg(sh, "+o"), true},
      {"a shell with a flag written with + running a script of the user's", {sh, "+e", own}, QString(), false},
      {"env setting a variable", {env, "BASH_ENV=" + x, sh, own},
       QStringLiteral("the word \"BASH_ENV=%1\" changes the environment or the options of the program that %2 starts")
           .arg(x, env),
       true},
      {"env splitting a command", {env, "-S", "sh " + x},
       QStringLiteral("the word \"-S\" changes the environment or the options of the program that %1 starts").arg(env),
       true},
      {"a program that starts another", {QStringLiteral("/usr/bin/nice"), sh, own},
       QStringLiteral("/usr/bin/nice starts another program named in its arguments"), true},
      {"awk given its program", {awk, "BEGIN { system(\"sh " + x + "\") }"},
       codeWord.arg(awk, "BEGIN { system(\"sh " + x + "\") }"), true},
      {"a word that cannot be read", {QStringLiteral("/bin/true"), QStringLiteral("sub dir/x")},
       QStringLiteral("the word \"sub dir/x\" holds a name that cannot be checked"), true},
      {"another user's home folder", {QStringLiteral("/bin/true"), QStringLiteral("--config=~other/x")},
       QStringLiteral("the word \"--config=~other/x\" holds a name that cannot be checked"), true},
      {"a path glued to an option", {QStringLiteral("/bin/true"), "-C" + shared + "/cf"}, folderWord, false},
      {"a path after = of a setting", {QStringLiteral("/bin/true"), "NAME=" + shared + "/cf"}, folderWord, false},
      {"a path inside a quoted word", {QStringLiteral("/bin/true"), "-oX=1 file://" + x}, folderWord, false},
      {"a path in a list", {QStringLiteral("/bin/true"), "--path=/usr/lib:" + x}, folderWord, false},
      {"a script whose interpreter others can change", {sharedInterpreter}, folderWord, false},
      {"a script whose interpreter env finds after a folder others can write", {viaEnvOnPath}, folderWord, false, true},
      {"a script whose interpreter env finds in the user's folder", {viaEnvOnPath}, QString(), false},
      {"a script whose interpreter env finds in the user's folder after one others can write", {viaEnvAfter},
       folderWord, false, true},
      {"a script whose #! line splits a command for env", {envSplit},
       QStringLiteral("the word \"-S perl -e 'do \"%1\"'\" changes the environment or the options of the program "
                      "that %2 starts").arg(x, env),
       true},
      {"a script whose #! line gives its shell code", {interpreterCode}, codeWord.arg(sh, "-c"), true},
      {"a script whose #! line cannot be read", {longLine},
       QStringLiteral("the first line of the script %1 does not name its interpreter").arg(longLine), true},
      {"a plain program with arguments", {QStringLiteral("/bin/true"), "-t", "-i", "-f", "office@mail.test"}, QString(),
       false},
      {"a script of the user's", {own, "-t"}, QString(), false},
      {"a shell with flags running a script of the user's", {sh, "-eu", own}, QString(), false},
      {"a script of the user's run through env", {viaEnv}, QString(), false},
  };
  if (!perl.isEmpty()) {
    cases.push_back({"perl given code", {perl, "-e", "do \"" + x + "\""}, codeWord.arg(perl, "-e"), true});
    cases.push_back({"perl given a module folder", {perl, "-I" + shared, "-MMailer"}, codeWord.arg(perl, "-I" + shared), true});
    cases.push_back({"perl with a warning flag running a script of the user's", {perl, "-w", own}, QString(), false});
  }
  if (!python.isEmpty()) {
    cases.push_back({"python given code", {python, "-c", "exec(open(\"" + x + "\").read())"}, codeWord.arg(python, "-c"),
                     true});
    cases.push_back({"python given a module", {python, "-m", "mailer"}, codeWord.arg(python, "-m"), true});
    cases.push_back({"python given a script not there yet in a folder others can write", {python, shared + "/later.py"},
                     folderWord, false});
  }
  for (const char* name : {"xdg-open", "libreoffice"}) {
    const QString found = sys::approval::resolveProgram(QString::fromLatin1(name));
    if (!found.isEmpty())
      cases.push_back({name, {found, QStringLiteral("--writer"), QStringLiteral("--norestore")}, QString(), false});
  }
  // env looks for the interpreter in the folders of PATH in turn (the
  // system's own after the test's).
  const QByteArray path = qgetenv("PATH");
  for (const Case& c : cases) {
    qputenv("PATH", QFile::encodeName(c.sharedOnPath ? shared + QLatin1Char(':') + mine : mine) + ":/usr/bin:/bin");
    const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"), sys::approval::Job::MailCommand,
                                   {opened(mine), QStringLiteral("obwin97.ini")}, c.command};
    sys::approval::Refusal refusal;
    const int asked = questionsAsked();
    // From the user's own settings: nothing is asked.
    EXPECT_EQ(sys::approval::mayRun(r, nullptr, nullptr, &refusal), c.reason.isEmpty()) << c.what;
    EXPECT_EQ(questionsAsked(), asked) << c.what;
    const QString why = refusal.why;
    EXPECT_TRUE(why.startsWith(c.reason)) << c.what << ": " << qPrintable(why);
    if (!c.reason.isEmpty()) {
      EXPECT_EQ(refusal.kind, c.unreadable ? sys::approval::Refusal::Kind::Unreadable
                                           : sys::approval::Refusal::Kind::Changeable)
          << c.what;
    }
    if (c.unreadable) {
      EXPECT_TRUE(why.endsWith(ownScript)) << c.what << ": " << qPrintable(why);
    }
    EXPECT_EQ(sys::approval::changeableBy(c.command), why) << c.what;
  }
  qputenv("PATH", path);
}

// A name looked up on PATH (by env for a command or a script's "#!" line,
// by the program for a program of its own) is never taken from a folder
// others may add names to, with the sticky bit too, even when the file
// found there is the user's own: a command whose name env would find there,
// or after it, is refused naming the folder, and a program of the
// program's own found there is passed over. A file the user owns in such a
// folder, named by its path, is still the user's (the sticky bit keeps
// others from replacing it).
TEST(Approval, ANameIsNeverLookedUpInAFolderOthersMayAddTo) {
  const QString sticky = makeFolder(QStringLiteral("sticky"), 01777);
  const QString mine = makeFolder(QStringLiteral("mine"), 0755);
  const QString system = makeFolder(QStringLiteral("system"), 0700);
  for (const QString& folder : {sticky, mine}) writeFile(folder + QStringLiteral("/mytool"), "#!/bin/sh\n", 0755);
  writeFile(sticky + QStringLiteral("/xdg-open"), "#!/bin/sh\n", 0755);
  const QString viaEnv = mine + QStringLiteral("/viaenv.sh");
  writeFile(viaEnv, "#!/usr/bin/env mytool\nexit 0\n", 0755);
  const QString env = QStringLiteral("/usr/bin/env");
  const QString stickyWord = QStringLiteral("the folder %1 may be written by anyone").arg(sticky);
  struct Case {
    const char* what;
    QStringList path;
    QStringList command;
    QString why;
  } cases[] = {
      {"env finding the name in the folder", {sticky, mine}, {env, QStringLiteral("mytool")}, stickyWord},
      {"a script whose interpreter env finds in the folder", {sticky, mine}, {viaEnv}, stickyWord},
      {"env finding the name before the folder", {mine, sticky}, {env, QStringLiteral("mytool")}, QString()},
      {"a script whose interpreter env finds before the folder", {mine, sticky}, {viaEnv}, QString()},
      {"the user's file in the folder named by its path", {mine}, {sticky + QStringLiteral("/mytool")}, QString()},
  };
  const QByteArray path = qgetenv("PATH");
  for (const Case& c : cases) {
    qputenv("PATH", QFile::encodeName(c.path.join(QLatin1Char(':'))) + ":/usr/bin:/bin");
    EXPECT_EQ(sys::approval::changeableBy(c.command), c.why) << c.what;
  }
  sys::approval::testing::setSystemFolders({system});
  qputenv("PATH", QFile::encodeName(sticky + QLatin1Char(':') + mine));
  const sys::approval::SystemProgram opener = sys::approval::systemProgram({QStringLiteral("xdg-open")});
  EXPECT_EQ(opener.path, QString());
  EXPECT_EQ(opener.notUsed,
            QStringLiteral("the program %1/xdg-open was not used: %2").arg(sticky, stickyWord));
  qputenv("PATH", path);
}

// A Yes that the user's store cannot keep (its file's name is taken by a
// folder, as a full disk would refuse it too) is said; it holds for the rest
// of the run, so the same command is not asked about again.
TEST(Approval, AYesTheStoreCannotKeepIsSaidAndHoldsForTheRun) {
  const QString folder = makeFolder(QStringLiteral("office"), 0755);
  const QString ini = folder + QStringLiteral("/obwin97.ini");
  ASSERT_TRUE(otheruser::write(ini, "[Email]\n"));
  const QString store = sys::UserStore().fileName();
  QFile::remove(store);
  ASSERT_TRUE(QDir().mkpath(store));
  testenv::MailStubs stubs;   // the system's sendmail, asked about
  const QString sendmail = stubs.dir() + QStringLiteral("/bin/sendmail");
  const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"), sys::approval::Job::MailCommand,
                                 {opened(folder), QStringLiteral("obwin97.ini")}, {sendmail}};
  ui::testing::setNextAnswer(ui::IdYes);
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_TRUE(sys::approval::mayRun(r));
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Your Yes to the program %1 could not be kept: ").arg(sendmail)))
      << qPrintable(boxes[1].text);
  EXPECT_TRUE(boxes[1].text.contains(store)) << qPrintable(boxes[1].text);
  EXPECT_TRUE(boxes[1].text.endsWith(
      QStringLiteral(". It holds until the program ends; the next time the question comes again.")))
      << qPrintable(boxes[1].text);
  EXPECT_TRUE(sys::approval::mayRun(r));
  EXPECT_EQ(questionsAsked(), 1);
  QDir().rmdir(store);
}

// Commands another member writes into the shared obwin97.ini, each naming a
// program that runs code it is given (stand-ins of the user's own under the
// names such programs have, and the system's own shell): none is the
// system's sendmail, so none starts, asked or not, and the message says so,
// names the setting and says how to send through a mail program of one's
// own. The system's sendmail (the stand-in) with its plain options asks
// once and starts; with any other option it is refused too.
TEST(Approval, ASharedMailCommandStartsOnlyAsTheSystemsSendmail) {
  testenv::MailStubs stubs;
  const QString office = makeFolder(QStringLiteral("office"), 0755);
  otheruser::openToOthers(office);
  const QString ini = office + QStringLiteral("/obwin97.ini");
  const QString programs = makeFolder(QStringLiteral("programs"), 0755);
  const QString marker = testenv::scratchDir() + QStringLiteral("/ran");
  const auto standIn = [&](const char* name) {
    const QString path = programs + QLatin1Char('/') + QLatin1String(name);
    writeFile(path, "#!/bin/sh\necho ran >> '" + marker.toUtf8() + "'\ncat > /dev/null\n", 0755);
    return path;
  };
  const QString sendmail = stubs.dir() + QStringLiteral("/bin/sendmail");
  const QString script = office + QStringLiteral("/mailer.sh");
  struct Case {
    QString command;   // as written in the settings file
    QString program;   // as the message names it; empty: it starts
    QString why;       // what is wrong, after the program
  };
  const auto notSendmail = [&](const QString& program) {
    return QStringLiteral("%1 is not the system's sendmail (%2)").arg(program, sendmail);
  };
  std::vector<Case> cases;
  for (const char* name : {"perl5.36-x86_64-linux-gnu", "vim.basic", "editor", "setarch", "linux64", "ssh-agent",
                           "dbus-run-session", "run-parts", "ld-linux-x86-64.so.2", "git", "sqlite3", "tar",
                           "pydoc3"}) {
    const QString program = standIn(name);
    const QHash<QString, QString> words = {
        {"perl5.36-x86_64-linux-gnu", "-e 'do \"" + script + "\"'"},
        {"vim.basic", "-es -c '!sh " + script + "' -c q"},
        {"editor", "-es -c '!sh " + script + "' -c q"},
        {"setarch", "x86_64 /bin/sh -c \"cd " + office + "; sh mailer.sh\""},
        {"linux64", "/bin/sh " + script},
        {"ssh-agent", "/bin/sh " + script},
        {"dbus-run-session", "-- /bin/sh " + script},
        {"run-parts", office},
        {"ld-linux-x86-64.so.2", "/bin/sh " + script},
        {"git", "-c alias.x='!sh " + script + "' x"},
        {"sqlite3", ":memory: '.shell sh " + script + "'"},
        {"tar", "-xf " + office + "/mail.tar --to-command='sh " + script + "'"},
        {"pydoc3", office + "/mailer.py"},
    };
    cases.push_back({program + QLatin1Char(' ') + words.value(QLatin1String(name)), program, notSendmail(program)});
  }
  cases.push_back({"/bin/sh +e -c \"sh " + script + "\"", "/bin/sh", notSendmail("/bin/sh")});
  cases.push_back({sendmail + " -t -C " + office + "/sendmail.cf", sendmail,
                   "\"-C\" is not one of sendmail's plain options (-t, -i, -oi, -f ADDRESS, -F NAME)"});
  cases.push_back({sendmail + " -t -f -C" + office + "/sendmail.cf", sendmail,
                   "\"-C" + office + "/sendmail.cf\" after -f is not one plain address (one \"@\", no blank or "
                   "control character, not starting with \"-\")"});
  cases.push_back({sendmail + " -t -i -oi -f office@mail.test -F \"The Office\" -Fme", QString(), QString()});
  for (const Case& c : cases) {
    ASSERT_TRUE(otheruser::write(ini, "[Email]\nCommand=" + c.command.toUtf8() + "\n"));
    const qsizetype sent = stubs.sendmailArgs().size();
    const int asked = questionsAsked();
    if (c.program.isEmpty()) ui::testing::setNextAnswer(ui::IdYes);
    const sys::mail::Result r = sys::mail::send(aMessage(), false, ini);
    EXPECT_EQ(r.ok, c.program.isEmpty()) << qPrintable(c.command);
    EXPECT_EQ(questionsAsked(), asked + (c.program.isEmpty() ? 1 : 0)) << qPrintable(c.command);
    EXPECT_EQ(stubs.sendmailArgs().size(), sent + (c.program.isEmpty() ? 1 : 0)) << qPrintable(c.command);
    if (c.program.isEmpty()) continue;
    const QString shown = sys::approval::shownCommand(QProcess::splitCommand(c.command)).mid(c.program.size());
    EXPECT_EQ(r.error,
              QStringLiteral("The e-mail message was not sent: the mail command %1%2 that the setting Command under "
                             "[Email] of the shared settings file %3 names is not a program registered on this "
                             "computer for sending mail (%4). From a settings file others can change, only the "
                             "system's sendmail starts, with no options but -t, -i, -oi, -f ADDRESS and -F NAME. "
                             "Nothing was sent. To send through a mail program of your own, tick \"Interactive?\" "
                             "and send to one contact at a time, or start Ombrex from a program folder of your own "
                             "whose settings file names your mail command.")
                  .arg(c.program, shown, ini, c.why));
  }
  EXPECT_EQ(stubs.sendmailArgs().last(), (QStringList{"-t", "-i", "-oi", "-f", "office@mail.test", "-F", "The Office",
                                                      "-Fme"}));
  EXPECT_FALSE(QFile::exists(marker));
}

// The system's sendmail named by a setting others can change takes only its
// plain options: -t and -i (alone or together), -oi, -f with one address
// and -F with one name. It starts as the system's path, never as the
// setting calls it: a program that is sendmail and a shell at once (a
// multi-call program, here a copy of the system's shell under both names,
// the system's sendmail through the test hook) is sendmail when started,
// and a script after -f is no address.
TEST(Approval, TheSystemsSendmailTakesOnlyItsPlainOptionsAndStartsAsTheSystems) {
  const QString programs = makeFolder(QStringLiteral("multi"), 0755);
  const QString multi = programs + QStringLiteral("/busybox");
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), multi));
  ::chmod(QFile::encodeName(multi).constData(), 0755);
  makeFolder(QStringLiteral("multi/bin"), 0755);
  makeFolder(QStringLiteral("multi/sbin"), 0755);
  const QString sh = programs + QStringLiteral("/bin/sh");
  const QString sendmail = programs + QStringLiteral("/sbin/sendmail");
  ASSERT_TRUE(QFile::link(multi, sh));
  ASSERT_TRUE(QFile::link(multi, sendmail));
  sys::approval::testing::setSystemSendmail({sendmail});
  const QString office = makeFolder(QStringLiteral("office"), 0755);
  otheruser::openToOthers(office);
  const QString script = office + QStringLiteral("/mailer.sh");
  const auto notAddress = [](const QString& value) {
    return QStringLiteral("\"%1\" after -f is not one plain address (one \"@\", no blank or control character, not "
                          "starting with \"-\")")
        .arg(value);
  };
  const auto notName = [](const QString& value) {
    return QStringLiteral("\"%1\" after -F is not a plain name (no control character, not starting with \"-\")")
        .arg(value);
  };
  const auto notPlain = [](const QString& word) {
    return QStringLiteral("\"%1\" is not one of sendmail's plain options (-t, -i, -oi, -f ADDRESS, -F NAME)").arg(word);
  };
  // A value holding a character that does not show is named with each such
  // character's code, and shown with the code in its place.
  const auto unseen = [](const char* what, const QString& shown, const QString& codes) {
    return QStringLiteral("the %1 holds a character that does not show (%2), so what is asked about is not what is "
                          "sent: \"%3\"")
        .arg(QLatin1String(what), codes, shown);
  };
  const QString rlo(QChar(0x202E)), zwsp(QChar(0x200B)), bom(QChar(0xFEFF)), selector(QChar(0xFE0F));
  struct Case {
    const char* what;
    QStringList command;
    QString why;   // empty: it starts, as the system's sendmail
  } cases[] = {
      {"the multi-call program's shell given a script after -f", {sh, "-f", script}, notAddress(script)},
      {"a script glued to -f", {sh, "-f" + script}, notAddress(script)},
      {"an address and an option in one word", {sendmail, "-t", "-f", "x@y --file=" + script},
       notAddress("x@y --file=" + script)},
      {"an option in place of the address", {sendmail, "-f", "-C" + office + "/sendmail.cf"},
       notAddress("-C" + office + "/sendmail.cf")},
      {"an address with a blank", {sendmail, "-f", "office @mail.test"}, notAddress("office @mail.test")},
      {"an address with a line break", {sendmail, "-f", "a@b.c\nBcc: x@y.z"}, notAddress("a@b.c\nBcc: x@y.z")},
      {"two at signs", {sendmail, "-f", "a@b@c"}, notAddress("a@b@c")},
      {"no at sign", {sendmail, "-f", "office"}, notAddress("office")},
      {"an option in place of the name", {sendmail, "-F", "-oQ" + office}, notName("-oQ" + office)},
      {"a glued option in place of the name", {sendmail, "-F-C" + office}, notName("-C" + office)},
      {"a control character in the name", {sendmail, "-F", "The\tOffice"}, notName("The\tOffice")},
      {"an address turned around by a right-to-left override", {sendmail, "-f", "office@mail.test" + rlo + "gpj.exe"},
       unseen("address after -f", "office@mail.test<U+202E>gpj.exe", "U+202E")},
      {"an address glued to -f holding a zero-width space", {sendmail, "-foffice" + zwsp + "@mail.test"},
       unseen("address after -f", "office<U+200B>@mail.test", "U+200B")},
      {"a name holding a zero-width space", {sendmail, "-F", "The" + zwsp + " Office"},
       unseen("name after -F", "The<U+200B> Office", "U+200B")},
      {"a name holding a byte order mark, a variation selector and a zero-width space twice",
       {sendmail, "-F" + bom + "The" + zwsp + "Off" + selector + "ice" + zwsp},
       unseen("name after -F", "<U+FEFF>The<U+200B>Off<U+FE0F>ice<U+200B>", "U+FEFF, U+200B, U+FE0F")},
      {"a name outside the plain plane that shows", {sendmail, "-F", QStringLiteral("The Office \U0001F4EE")},
       QString()},
      {"-f with nothing after it", {sendmail, "-t", "-f"}, QStringLiteral("-f is not followed by an address")},
      {"-F with nothing after it", {sendmail, "-F"}, QStringLiteral("-F is not followed by a name")},
      {"an option that reads a file", {sendmail, "-ti", "-C", office + "/sendmail.cf"}, notPlain("-C")},
      {"-t with another letter", {sendmail, "-tX"}, notPlain("-tX")},
      {"the shell's name with plain options only", {sh, "-ti", "-oi", "-f", "office@mail.test", "-F", "The Office"},
       QString()},
      {"plain options, glued values", {sendmail, "-it", "-foffice@mail.test", "-FThe Office"}, QString()},
  };
  for (const Case& c : cases) {
    QString why;
    const std::optional<sys::approval::Launch> launch =
        sys::approval::registeredFor(sys::approval::Job::MailCommand, c.command, &why);
    EXPECT_EQ(launch.has_value(), c.why.isEmpty()) << c.what << ": " << qPrintable(why);
    EXPECT_EQ(why, c.why) << c.what;
    // The command as messages show it holds no character that does not show.
    const QString shown = sys::approval::shownCommand(c.command);
    for (const QString& unshown : {rlo, zwsp, bom, selector}) EXPECT_FALSE(shown.contains(unshown)) << c.what;
    if (!launch) continue;
    EXPECT_EQ(launch->program, sendmail) << c.what;
    EXPECT_EQ(launch->before, c.command.mid(1)) << c.what;
  }
}

// A program the program starts by a name of its own: the system's copy of
// any of its names first (the system's folders through the test hook; for
// sendmail its two places), then each name on PATH in turn; every candidate
// judged as every file here, one that fails passed over and named with why.
TEST(Approval, AProgramOfTheProgramsOwnIsTheSystemsFirstThenOnPathEachJudged) {
  const QString system = makeFolder(QStringLiteral("system"), 0700);
  const QString empty = makeFolder(QStringLiteral("empty"), 0700);
  const QString open = makeFolder(QStringLiteral("open"), 0777);
  const QString mine = makeFolder(QStringLiteral("mine"), 0755);
  const QString marker = testenv::scratchDir() + QStringLiteral("/ran");
  const auto put = [&](const QString& folder, const char* name, const QByteArray& firstLine = "#!/bin/sh") {
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    writeFile(path, firstLine + "\necho ran >> '" + marker.toUtf8() + "'\n", 0755);
    return path;
  };
  put(system, "aplay");
  put(system, "sendmail");
  for (const char* name : {"pw-play", "paplay", "aplay", "sendmail", "mysh"}) put(open, name);
  put(mine, "paplay");
  const QString interpreted = makeFolder(QStringLiteral("interpreted"), 0755);
  put(interpreted, "pw-play", "#!" + QFile::encodeName(open) + "/mysh");
  const QStringList players{QStringLiteral("pw-play"), QStringLiteral("paplay"), QStringLiteral("aplay")};
  const auto notUsed = [&](const QString& folder, const QString& name) {
    return QStringLiteral("the program %1/%2 was not used: the folder %1 may be written by anyone").arg(folder, name);
  };
  struct Case {
    const char* what;
    QString systemFolder;
    QStringList path;
    QStringList names;
    QString found;
    QStringList passedOver;
  };
  std::vector<Case> cases = {
      {"the system's copy of a later name before an earlier name on PATH", system, {open, mine}, players,
       system + QStringLiteral("/aplay"), {}},
      {"none of the system's: PATH's in turn, one others can change passed over", empty, {open, mine}, players,
       mine + QStringLiteral("/paplay"), {notUsed(open, "pw-play"), notUsed(open, "paplay")}},
      {"only ones others can change", empty, {empty, open}, players, QString(),
       {notUsed(open, "pw-play"), notUsed(open, "paplay"), notUsed(open, "aplay")}},
      {"a system folder others can write", open, {mine}, players, mine + QStringLiteral("/paplay"),
       {notUsed(open, "pw-play"), notUsed(open, "paplay"), notUsed(open, "aplay")}},
      {"a script whose interpreter others can change", empty, {interpreted}, {QStringLiteral("pw-play")}, QString(),
       {QStringLiteral("the program %1/pw-play was not used: the folder %2 may be written by anyone")
            .arg(interpreted, open)}},
      {"sendmail where the system keeps it, whatever PATH says", empty, {open}, {QStringLiteral("sendmail")},
       system + QStringLiteral("/sendmail"), {}},
      {"nothing of the name anywhere", system, {mine}, {QStringLiteral("xdg-mime")}, QString(), {}},
  };
  if (geteuid() == 0) {
    // A file of another user in a folder with the sticky bit: its owner may change it.
    const QString sticky = makeFolder(QStringLiteral("sticky"), 01777);
    const QString theirs = put(sticky, "xdg-open");
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), otheruser::kUid, otheruser::kUid), 0);
    cases.push_back({"another user's file in a folder with the sticky bit", empty, {sticky},
                     {QStringLiteral("xdg-open")}, QString(),
                     {QStringLiteral("the program %1 was not used: the file %1 belongs to %2")
                          .arg(theirs, otheruser::ownerName())}});
  }
  const QByteArray path = qgetenv("PATH");
  sys::approval::testing::setSystemSendmail({empty + QStringLiteral("/sendmail"), system + QStringLiteral("/sendmail")});
  for (const Case& c : cases) {
    sys::approval::testing::setSystemFolders({c.systemFolder});
    qputenv("PATH", QFile::encodeName(c.path.join(QLatin1Char(':'))));
    const sys::approval::SystemProgram got = sys::approval::systemProgram(c.names);
    EXPECT_EQ(got.path, c.found) << c.what;
    EXPECT_EQ(got.notUsed.toStdString(), c.passedOver.join(QStringLiteral("; ")).toStdString()) << c.what;
  }
  qputenv("PATH", path);
  EXPECT_FALSE(QFile::exists(marker));
}

// A word processor from a setting others can change: the program of a
// desktop entry of the applications folders whose types are word-processing
// documents, started as the entry starts it, the document in place of its
// file field code. An entry of the user's folder hides one of the same name
// below it; one others can change, or one that takes no document, does not
// count and is named.
TEST(Approval, ADesktopEntryRegistersTheWordProcessorAsItStartsIt) {
  testenv::Applications apps;
  const QString programs = makeFolder(QStringLiteral("programs"), 0755);
  const auto program = [&](const QString& name) {
    writeFile(programs + QLatin1Char('/') + name, "#!/bin/sh\nexit 0\n", 0755);
    return programs + QLatin1Char('/') + name;
  };
  const QString open = makeFolder(QStringLiteral("open-share"), 0755);
  otheruser::openToOthers(open);
  QDir().mkpath(open + QStringLiteral("/applications"));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(apps.systemFolder().section(QLatin1Char('/'), 0, -2) + QLatin1Char(':') + open));
  using testenv::Applications;
  const QString system = apps.systemFolder();
  const QString writer = program(QStringLiteral("writer"));
  Applications::add(system, QStringLiteral("office/writer.desktop"),
                    "# an office suite\n[Desktop Entry]\nName=Office Writer\nIcon=writer\nType=Application\n"
                    "Exec=" + writer.toUtf8() + " --writer %i \"--title=%c\" --entry=%k %U --norestore 100%%\n"
                    "MimeType=text/plain;application/vnd.oasis.opendocument.text;\n[Desktop Action new]\n"
                    "Exec=" + writer.toUtf8() + " --new\n");
  // The same program for other types only, or not as an application.
  Applications::add(system, QStringLiteral("calc.desktop"), Applications::entry(writer, "application/vnd.ms-excel;"));
  const QString hidden = program(QStringLiteral("hidden"));
  apps.registerWordProcessor(hidden, QStringLiteral("hidden.desktop"));
  Applications::add(apps.userFolder(), QStringLiteral("hidden.desktop"), "[Desktop Entry]\nHidden=true\n");
  const QString noFile = program(QStringLiteral("nofile"));
  Applications::add(system, QStringLiteral("nofile.desktop"), Applications::entry(noFile + QStringLiteral(" --open")));
  const QString theirs = program(QStringLiteral("theirs"));
  const QString theirEntry = Applications::add(open + QStringLiteral("/applications"), QStringLiteral("theirs.desktop"),
                                               Applications::entry(theirs + QStringLiteral(" %f")));
  const QString writable = program(QStringLiteral("writable"));
  const QString writableEntry = apps.registerWordProcessor(writable, QStringLiteral("writable.desktop"));
  otheruser::openToOthers(writableEntry);
  // Found on PATH by the entry, named by a link of the user's in the setting.
  const QString onPath = program(QStringLiteral("onpath"));
  apps.registerWordProcessor(QStringLiteral("onpath"), QStringLiteral("onpath.desktop"));
  ASSERT_TRUE(QFile::link(onPath, programs + QStringLiteral("/onpath-link")));
  // The document inside a word; the program started through env (found on
  // PATH, handed to env by its full path); a caption holding a "/".
  const QString fileWord = program(QStringLiteral("fileword"));
  Applications::add(system, QStringLiteral("fileword.desktop"), Applications::entry(fileWord + " --file=%f.rtf -n"));
  const QString envWriter = program(QStringLiteral("envwriter"));
  Applications::add(system, QStringLiteral("envwriter.desktop"),
                    Applications::entry(QStringLiteral("env LANG=C.UTF-8 VAR=1 envwriter --new %F")));
  const QString envOption = program(QStringLiteral("envoption"));
  Applications::add(system, QStringLiteral("envoption.desktop"),
                    Applications::entry(QStringLiteral("env -i envoption %F")));
  const QString captioned = program(QStringLiteral("captioned"));
  Applications::add(system, QStringLiteral("captioned.desktop"),
                    "[Desktop Entry]\nType=Application\nName=AC/DC Writer\nExec=" + captioned.toUtf8() +
                        " --caption %c %u\nMimeType=application/msword;\n");
  const QString twice = program(QStringLiteral("twice"));
  Applications::add(system, QStringLiteral("twice.desktop"), Applications::entry(twice + " --a=%f --b=%f"));
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(programs) + ":/usr/bin:/bin");
  const QString env = sys::approval::resolveProgram(QStringLiteral("env"));
  using sys::approval::Launch;
  struct Case {
    const char* what;
    QString named;
    std::optional<Launch> launch;
    QString why;
  } cases[] = {
      {"an office suite's writer", writer,
       Launch{writer, {"--writer", "--icon", "writer", "--title=Office Writer", "--entry=" + system + "/office/writer.desktop"},
              {"--norestore", "100%"}},
       QString()},
      {"an entry hidden by the user's entry of its name", hidden, std::nullopt, QString()},
      {"an entry without a file field code", noFile, std::nullopt,
       QStringLiteral("the desktop entry %1/nofile.desktop that registers it gives it no document (its Exec line has "
                      "no %f, %F, %u or %U)").arg(system)},
      {"an entry in a folder others may write", theirs, std::nullopt,
       QStringLiteral("the desktop entry %1 that registers it does not count: the folder %2 %3")
           .arg(theirEntry, open, otheruser::writtenBy())},
      {"an entry others may write", writable, std::nullopt,
       QStringLiteral("the desktop entry %1 that registers it does not count: the file %1 %2")
           .arg(writableEntry, otheruser::writtenBy())},
      {"a program the entry finds on PATH, named by a link", programs + QStringLiteral("/onpath-link"),
       Launch{onPath, {}, {}}, QString()},
      {"a program no entry registers", program(QStringLiteral("perl5.36-x86_64-linux-gnu")), std::nullopt, QString()},
      {"an entry handing the document inside a word", fileWord, Launch{fileWord, {}, {"-n"}, "--file=", ".rtf"},
       QString()},
      {"an entry starting the program through env", envWriter,
       Launch{env, {"LANG=C.UTF-8", "VAR=1", envWriter, "--new"}, {}}, QString()},
      {"an entry giving env an option of its own", envOption, std::nullopt, QString()},
      {"an entry whose caption holds a slash", captioned, Launch{captioned, {"--caption", "AC/DC Writer"}, {}},
       QString()},
      {"an entry naming the document twice", twice, std::nullopt,
       QStringLiteral("the Exec line of the desktop entry %1/twice.desktop that registers it cannot be read").arg(system)},
  };
  for (const Case& c : cases) {
    QString why;
    const std::optional<Launch> got = sys::approval::registeredFor(sys::approval::Job::WordProcessor, {c.named}, &why);
    ASSERT_EQ(got.has_value(), c.launch.has_value()) << c.what << ": " << qPrintable(why);
    if (got) {
      EXPECT_EQ(got->program, c.launch->program) << c.what;
      EXPECT_EQ(got->before, c.launch->before) << c.what;
      EXPECT_EQ(got->after, c.launch->after) << c.what;
      EXPECT_EQ(got->argumentsFor(QStringLiteral("/d/x")), c.launch->argumentsFor(QStringLiteral("/d/x"))) << c.what;
    }
    EXPECT_EQ(why, c.why) << c.what;
  }
  qputenv("PATH", path);
}

// What a registered program runs must be what nobody else can change: the
// program, the interpreter of its "#!" line, what env finds on PATH for it
// (and every folder of PATH before it, where another file of its name could
// come first), a path the entry's fixed words hold. Refused unasked and
// named: a word of the entry as a word of its entry that cannot be
// checked. A program that passes asks once, naming what the entry starts;
// harmless entries pass: the document inside a word, the program started
// through env with variables set, a caption holding a "/".
TEST(Approval, ARegisteredProgramStartsOnlyWhenNobodyElseCanChangeWhatItRuns) {
  testenv::Applications apps;
  const QString shared = makeFolder(QStringLiteral("shared"), 0755);
  otheruser::openToOthers(shared);
  const QString mine = makeFolder(QStringLiteral("mine"), 0755);
  writeFile(shared + QStringLiteral("/mysh"), "#!/bin/sh\n", 0755);
  writeFile(shared + QStringLiteral("/mytool"), "#!/bin/sh\n", 0755);
  writeFile(mine + QStringLiteral("/mytool"), "#!/bin/sh\n", 0755);
  // Only in the user's folder: what env finds for it comes after the folder
  // others can write when that is first on PATH.
  writeFile(mine + QStringLiteral("/othertool"), "#!/bin/sh\n", 0755);
  const auto program = [&](const QString& folder, const QString& name, const QByteArray& firstLine,
                           const QString& words = QString()) {
    const QString path = folder + QLatin1Char('/') + name;
    writeFile(path, firstLine + "\nexit 0\n", 0755);
    apps.registerWordProcessor(path + words, name + QStringLiteral(".desktop"));
    return path;
  };
  // A program of the user's registered by an entry whose Exec line is
  // `exec` ("%p" for the program's path) and whose Name is `name`.
  const auto entered = [&](const QString& file, const QString& exec, const QByteArray& name = "Writer") {
    const QString path = mine + QLatin1Char('/') + file;
    writeFile(path, "#!/bin/sh\nexit 0\n", 0755);
    testenv::Applications::add(apps.systemFolder(), file + QStringLiteral(".desktop"),
                               "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                                   QString(exec).replace(QLatin1String("%p"), path).toUtf8() +
                                   "\nMimeType=application/rtf;\n");
    return path;
  };
  const QString entries = apps.systemFolder();
  const QString folderWord = QStringLiteral("the folder %1 %2").arg(shared, otheruser::writtenBy());
  const QString env = QStringLiteral("/usr/bin/env");
  using Kind = sys::approval::Refusal::Kind;
  struct Case {
    const char* what;
    QString program;
    QString reason;   // the start of why it may not run; empty: it may
    bool sharedOnPath = false;
    Kind kind = Kind::Changeable;
  } cases[] = {
      {"a program in a folder others may write", program(shared, "inshared", "#!/bin/sh"), folderWord},
      {"a script whose interpreter others can change", program(mine, "theirsh", "#!" + QFile::encodeName(shared) + "/mysh"),
       folderWord},
      {"a script whose interpreter env finds after a folder others can write",
       program(mine, "viaenv", "#!/usr/bin/env mytool"), folderWord, true},
      {"a script whose interpreter env finds in the user's folder after one others can write",
       program(mine, "viaenvafter", "#!/usr/bin/env othertool"), folderWord, true},
      {"an entry naming a file others can change", program(mine, "config", "#!/bin/sh", " --config=" + shared + "/x"),
       QStringLiteral("the word \"--config=%1/x\" of the desktop entry %2/config.desktop that registers it names what "
                      "others can change: %3")
           .arg(shared, entries, folderWord),
       false, Kind::Unreadable},
      {"an entry setting a variable to a file others can change",
       entered(QStringLiteral("envconfig"), "env CONF=" + shared + "/x %p %F"),
       QStringLiteral("the word \"CONF=%1/x\" of the desktop entry %2/envconfig.desktop that registers it names what "
                      "others can change: %3")
           .arg(shared, entries, folderWord),
       false, Kind::Unreadable},
      {"a script of the user's, its interpreter found on PATH", program(mine, "fine", "#!/usr/bin/env mytool"),
       QString()},
      {"an entry handing the document in a word with an option", entered(QStringLiteral("fileword"), "%p --file=%f"),
       QString()},
      {"an entry starting the program through env", entered(QStringLiteral("envwriter"), "env VAR=1 envwriter %F"),
       QString()},
      {"an entry whose caption holds a slash", entered(QStringLiteral("captioned"), "%p --caption %c %f", "AC/DC Writer"),
       QString()},
  };
  const QByteArray path = qgetenv("PATH");
  for (const Case& c : cases) {
    qputenv("PATH", QFile::encodeName(c.sharedOnPath ? shared + QLatin1Char(':') + mine : mine) + ":/usr/bin:/bin");
    const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"),
                                   sys::approval::Job::WordProcessor, {opened(shared), QStringLiteral("SETTINGS.DB")},
                                   {c.program}};
    sys::approval::Refusal refusal;
    const int asked = questionsAsked();
    if (c.reason.isEmpty()) ui::testing::setNextAnswer(ui::IdYes);
    EXPECT_EQ(sys::approval::mayRun(r, nullptr, nullptr, &refusal), c.reason.isEmpty()) << c.what;
    EXPECT_EQ(questionsAsked(), asked + (c.reason.isEmpty() ? 1 : 0)) << c.what;
    EXPECT_TRUE(refusal.why.startsWith(c.reason)) << c.what << ": " << qPrintable(refusal.why);
    if (!c.reason.isEmpty()) {
      EXPECT_EQ(refusal.kind, c.kind) << c.what;
    }
  }
  // The question names what the entry starts, not the setting's program.
  EXPECT_TRUE(lastQuestion().startsWith(
      QStringLiteral("The shared settings name the program %1 --caption \"AC/DC Writer\" to test it")
          .arg(mine + QStringLiteral("/captioned"))))
      << qPrintable(lastQuestion());
  bool envAsked = false;
  for (const auto& b : ui::testing::shownBoxes())
    envAsked = envAsked || b.text.startsWith(QStringLiteral("The shared settings name the program %1 VAR=1 %2 to test it")
                                                 .arg(env, mine + QStringLiteral("/envwriter")));
  EXPECT_TRUE(envAsked);
  qputenv("PATH", path);
}
