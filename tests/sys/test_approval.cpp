// Programs named by settings other users can write: who can change a
// settings source (judged on the folder as it was read), the question asked
// before such a program first runs, what others can change of what would
// run, and the unattended mail command as the first place that asks.
#include "platform/sys/Approval.h"
#include "platform/sys/Mail.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/MessageBox.h"

#include "AtStep.h"
#include "MailStubs.h"
#include "OtherUser.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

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
      const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test"),
                                     {opened(folder), QStringLiteral("SETTINGS.DB")}, {QStringLiteral("/bin/true")}};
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

  // Changed: asked again, showing what it was, and refused: nothing runs.
  setCommand(QStringLiteral("-t -i -f office -C /elsewhere"));
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(send().ok);
  EXPECT_EQ(questionsAsked(), 3);
  EXPECT_EQ(lastQuestion(), QStringLiteral("The shared settings name the program %1 -t -i -f office -C /elsewhere to "
                                           "send e-mail, in place of %1 -t -i -f office that you allowed before. It "
                                           "was not set by you. Start it?\n\n")
                                    .arg(program) +
                                whereLine(ini));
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
  sys::approval::recordOwn(QStringLiteral("Mail command"), {opened(folder), QStringLiteral("obwin97.ini")},
                           {program, "-t", "-i", "-f", "mine"});
  ASSERT_TRUE(send().ok);
  EXPECT_EQ(questionsAsked(), 4);
  EXPECT_EQ(runs(), 5);
  // The approvals live in the user's own store, not beside the settings.
  EXPECT_TRUE(sys::UserStore().fileName().startsWith(testenv::configDir()));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("obwin97.ini")});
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
      ini, "[Email]\nCommand=" + (stubs.dir() + QStringLiteral("/bin/sendmail -t -i -f office")).toUtf8() + "\n"));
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

// What others can change of a command a shared setting names: the program,
// a file an argument names, a folder above either, a link on the way. Such
// a command never runs and asks nothing, whoever approved it; the reason
// names what others can write. A command nobody else can change asks as
// before.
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
    const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"),
                                   {opened(shared), QStringLiteral("obwin97.ini")}, c.command};
    const int asked = questionsAsked();
    QString why;
    if (c.reason.isEmpty()) {
      ui::testing::setNextAnswer(ui::IdYes);
      EXPECT_TRUE(sys::approval::mayRun(r, nullptr, &why)) << c.what;
      EXPECT_EQ(questionsAsked(), asked + 1) << c.what;
      EXPECT_TRUE(why.isEmpty()) << c.what << ": " << qPrintable(why);
      continue;
    }
    EXPECT_FALSE(sys::approval::mayRun(r, nullptr, &why)) << c.what;
    EXPECT_TRUE(why.startsWith(c.reason)) << c.what << ": " << qPrintable(why);
    EXPECT_EQ(questionsAsked(), asked) << c.what;
    // Approved before (by a store written as the user would): still refused.
    sys::approval::recordOwn(QStringLiteral("Test"), {opened(shared), QStringLiteral("obwin97.ini")}, c.command);
    EXPECT_FALSE(sys::approval::mayRun(r, nullptr, &why)) << c.what;
  }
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
    const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"),
                                   {opened(mine), QStringLiteral("obwin97.ini")}, c.command};
    QString why;
    bool unreadable = !c.unreadable;
    const int asked = questionsAsked();
    // From the user's own settings (nothing is asked) as from another's.
    EXPECT_EQ(sys::approval::mayRun(r, nullptr, &why, &unreadable), c.reason.isEmpty()) << c.what;
    EXPECT_EQ(questionsAsked(), asked) << c.what;
    EXPECT_TRUE(why.startsWith(c.reason)) << c.what << ": " << qPrintable(why);
    EXPECT_EQ(unreadable, c.unreadable) << c.what;
    if (c.unreadable) {
      EXPECT_TRUE(why.endsWith(ownScript)) << c.what << ": " << qPrintable(why);
    }
    EXPECT_EQ(sys::approval::changeableBy(c.command), why) << c.what;
  }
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
  const sys::approval::Request r{QStringLiteral("Test"), QStringLiteral("test it"),
                                 {opened(folder), QStringLiteral("obwin97.ini")}, {QStringLiteral("/bin/true")}};
  ui::testing::setNextAnswer(ui::IdYes);
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_TRUE(sys::approval::mayRun(r));
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Your Yes to the program /bin/true could not be kept: ")))
      << qPrintable(boxes[1].text);
  EXPECT_TRUE(boxes[1].text.contains(store)) << qPrintable(boxes[1].text);
  EXPECT_TRUE(boxes[1].text.endsWith(
      QStringLiteral(". It holds until the program ends; the next time the question comes again.")))
      << qPrintable(boxes[1].text);
  EXPECT_TRUE(sys::approval::mayRun(r));
  EXPECT_EQ(questionsAsked(), 1);
  QDir().rmdir(store);
}
