// An outside word processor that hands the document on and ends at once.
// Many word processors pass a document to a copy of themselves already
// running, or fork, and the process started ends at once, keeping no lock
// file; the save comes whenever the user makes it. The stand-in here is
// registered by a desktop entry, forks and ends, and saves when the test
// tells it to (through a FIFO, so no save races a look), by name or through
// the file it holds open. Every save goes back to the letter, one made
// after the program closed goes back at the next start, and the copy goes
// only once its last save went back and nothing holds it.
#include "../contacts/MainFixture.h"
#include "../contacts/SettingsRows.h"
#include "../sys/OtherUser.h"
#include "Applications.h"
#include "ConvPeer.h"
#include "letters/Mmfuncs.h"
#include "letters/OutsideEdit.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

QStringList handOffFolders() {
  return QDir(QString::fromStdString(outsideedit::EditsFolder()))
      .entryList(QStringList{QStringLiteral(".ombrex-handoff-*")}, QDir::Dirs | QDir::Hidden);
}

QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// How the stand-in saves.
enum class Saving { ByName, ThroughItsOpenFile };

// A word processor that forks and ends at once, keeping no lock file. Its
// process of its own reads orders from the FIFO "orders" of `control`, one a
// line: "save TEXT" writes TEXT as the whole document (by name: a new file
// renamed over it; through its file: the file it opened at the start,
// opened again through /proc/self/fd and cut), "end" ends it. After each
// order it leaves "done.N" (N counting from 1) holding the save's exit
// status, 0 when the save went. Its process id is in "pid".
QByteArray standInScript(const QString& control, Saving saving) {
  const QByteArray save = saving == Saving::ByName
                              ? "printf '%s' \"$text\" > \"$doc.saving\" && mv -f \"$doc.saving\" \"$doc\""
                              : "printf '%s' \"$text\" > /proc/self/fd/3";
  const QByteArray hold = saving == Saving::ThroughItsOpenFile ? "  exec 3<>\"$doc\"\n" : "";
  return "#!/bin/sh\n"
         "doc=\"$1\"\n"
         "ctl='" + QFile::encodeName(control) + "'\n"
         "(\n" + hold +
         "  sh -c 'echo $PPID' > \"$ctl/pid.part\"; mv -f \"$ctl/pid.part\" \"$ctl/pid\"\n"
         "  n=0\n"
         "  while read -r order text < \"$ctl/orders\"; do\n"
         "    n=$((n + 1))\n"
         "    if [ \"$order\" = end ]; then echo 0 > \"$ctl/done.part\"; mv -f \"$ctl/done.part\" \"$ctl/done.$n\"; exit 0; fi\n"
         "    " + save + "\n"
         "    echo $? > \"$ctl/done.part\"; mv -f \"$ctl/done.part\" \"$ctl/done.$n\"\n"
         "  done\n"
         ") > /dev/null 2>&1 < /dev/null &\n"
         "exit 0\n";
}

class HandedOnWordProcessor : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    letters = testenv::scratchDir() + QStringLiteral("/letters");
    QDir().mkpath(letters);
    letters = QFileInfo(letters).canonicalFilePath();
    main = start();
    settingsrows::setRow(*main->tblDatabase, {{"FormPath", letters}, {"LetterPath", letters}});
    const QDir data(testenv::programDir() + QStringLiteral("/data"));
    for (const QString& name : data.entryList(QDir::Files))
      if (name.compare(QLatin1String("SETTINGS.DB"), Qt::CaseInsensitive) == 0) settingsFile = data.filePath(name);
    ASSERT_FALSE(settingsFile.isEmpty());
    outsideedit::testing::setLookMs(10);   // a look stands for a second
  }
  void TearDown() override {
    outsideedit::EndWatch();
    outsideedit::testing::setLookMs(0);
    quit(main);
  }

  // The stand-in, registered by a desktop entry for word-processing
  // documents and named by WPPath as another user of the shared settings
  // wrote it; its control folder, with the FIFO of its orders.
  void registerStandIn(Saving saving, const QString& name) {
    control = testenv::scratchDir() + QLatin1Char('/') + name + QStringLiteral("-control");
    ASSERT_TRUE(QDir().mkpath(control));
    ASSERT_EQ(::mkfifo(QFile::encodeName(control + QStringLiteral("/orders")).constData(), 0600), 0);
    const QString program = testenv::scratchDir() + QLatin1Char('/') + name;
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(standInScript(control, saving));
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    apps.registerWordProcessor(program, name + QStringLiteral(".desktop"));
    settingsrows::setRow(*main->tblSettings, {{"WordProc", QStringLiteral("2")}, {"WPPath", program}});
    otheruser::handOver(settingsFile);
    orders = 0;
  }

  // Gives the stand-in an order and waits until it was carried out: the
  // exit status of the save.
  int order(const QByteArray& line) {
    const QByteArray fifo = QFile::encodeName(control + QStringLiteral("/orders"));
    int fd = -1;
    // Open once the stand-in reads (it opens the FIFO for each order).
    testenv::ConvPeer::pumpUntil([&] { return (fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20000);
    if (fd < 0) return -1;
    const QByteArray text = line + '\n';
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (!written) return -1;
    const QString done = control + QStringLiteral("/done.%1").arg(++orders);
    if (!testenv::ConvPeer::pumpUntil([&] { return QFile::exists(done); }, 20000)) return -1;
    return contentOf(done).trimmed().toInt();
  }

  // Whether the stand-in's own process has ended (a process that ended and
  // was not reaped yet counts).
  bool standInEnded() {
    return testenv::ConvPeer::pumpUntil(
        [&] {
          const QByteArray pid = contentOf(control + QStringLiteral("/pid")).trimmed();
          QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
          if (!stat.open(QIODevice::ReadOnly)) return true;
          const QByteArray line = stat.readAll();
          const qsizetype close = line.lastIndexOf(')');
          return close < 0 || line.mid(close + 2, 1) == "Z";
        },
        20000);
  }

  // Lets the watch look `n` times more (a second each in a real run).
  void letTheWatchLook(int n) {
    const int until = outsideedit::testing::looks() + n;
    ASSERT_TRUE(testenv::ConvPeer::pumpUntil([&] { return outsideedit::testing::looks() >= until; }, 20000));
  }

  // Whether the letter holds `text`, once the watch had time to carry it back.
  bool carriedBack(const QString& letter, const QByteArray& text) {
    return testenv::ConvPeer::pumpUntil([&] { return contentOf(letter) == text; }, 20000);
  }

  testenv::Applications apps;
  std::unique_ptr<TfrmMain> main;
  QString letters, settingsFile, control;
  int orders = 0;
};

}  // namespace

// Saves 2 s and 20 s after the word processor was opened (its process long
// gone) go back while the program runs; one made after the program closed
// goes back at the next start, which watches the copy again while the
// word processor still has it; the copy goes only at the close after the
// word processor ended, its last save carried back by then.
TEST_F(HandedOnWordProcessor, EverySaveGoesBackHoweverLateAndTheCopyGoesOnlyAfterTheLast) {
  for (const Saving saving : {Saving::ByName, Saving::ThroughItsOpenFile}) {
    const bool byName = saving == Saving::ByName;
    SCOPED_TRACE(byName ? "saved by name" : "saved through its open file");
    const QString name = byName ? QStringLiteral("byname") : QStringLiteral("throughfile");
    registerStandIn(saving, name);
    const QString letter = letters + QLatin1Char('/') + name + QStringLiteral(".doc");
    {
      QFile f(letter);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("written");
    }
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);   // start the program the shared settings name
    const int watched = outsideedit::Watched();
    LaunchWordProcessor(letter, 6, 0, false);
    ASSERT_EQ(outsideedit::Watched(), watched + 1);
    ASSERT_EQ(handOffFolders().size(), 1);
    ui::testing::clearShownBoxes();   // the question asked before it started
    const QString folder = handOffFolders().first();
    const auto copyStays = [&] { return handOffFolders() == QStringList{folder}; };

    letTheWatchLook(2);
    ASSERT_EQ(order("save at 2 s"), 0);
    EXPECT_TRUE(carriedBack(letter, "at 2 s"));
    letTheWatchLook(18);
    ASSERT_EQ(order("save at 20 s"), 0);
    EXPECT_TRUE(carriedBack(letter, "at 20 s"));
    letTheWatchLook(30);
    EXPECT_TRUE(copyStays());

    // The program closes: the word processor still has the copy, so it stays.
    EXPECT_EQ(outsideedit::EndWatch(), QStringList());
    EXPECT_TRUE(copyStays());
    ASSERT_EQ(order("save at 90 s"), 0);
    EXPECT_EQ(contentOf(letter), "at 20 s");

    // The next start: watched again, and the save goes back.
    EXPECT_EQ(outsideedit::FinishEndedEdits(), QStringList());
    EXPECT_EQ(outsideedit::Watched(), 1);
    EXPECT_TRUE(carriedBack(letter, "at 90 s"));
    EXPECT_TRUE(copyStays());

    // It closes again; the word processor saves once more and ends.
    EXPECT_EQ(outsideedit::EndWatch(), QStringList());
    ASSERT_EQ(order("save after the second close"), 0);
    ASSERT_EQ(order("end"), 0);
    ASSERT_TRUE(standInEnded());
    EXPECT_TRUE(copyStays());
    EXPECT_EQ(contentOf(letter), "at 90 s");

    // The start after: that save goes back, said, and the copy goes.
    EXPECT_EQ(outsideedit::FinishEndedEdits(),
              QStringList{QStringLiteral("The last save your word processor made of %1 had not been saved there yet; "
                                         "it is saved there now.")
                              .arg(letter)});
    EXPECT_EQ(contentOf(letter), "after the second close");
    EXPECT_TRUE(handOffFolders().isEmpty());
    EXPECT_EQ(outsideedit::Watched(), 0);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('|')).toStdString();
  }
}
