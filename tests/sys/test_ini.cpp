#include "platform/sys/WinIniFile.h"
#include "Child.h"
#include "FullFolder.h"
#include "PlantedLink.h"
#include "SmallDisk.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// Gives up every capability of this process: root then meets files' and
// folders' modes as their owner does.
bool dropRightsOverModes() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capset, &header, none) == 0;
}

struct IniCase {
  const char* what;
  QByteArray before;  // file content; "<missing>" for no file
  std::function<QString(sys::WinIniFile&)> act;
  const char* read;      // what `act` returns
  QByteArray after;      // file content afterwards; empty: unchanged
};

}  // namespace

TEST(WinIniFile, ProfileRules) {
  const QByteArray lines = "[Main]\nDataPath = /srv/data \nCount=12\nCount=99\nBad=abc\nPart=12abc\nHex=$1F\n"
                           "Neg=-5\nEmpty=\nOn=2\nOff=0\nQuoted=\"a b\"\n"
                           "[lang]\nMacro=[ToolsMacro .Name = \"OBOpenFile\", .Run]\n[MAIN]\nDataPath=second\n";
  const QByteArray crlf = "; settings\r\n[Main]\r\nA=1\r\n\r\n; exit options\r\n[Exit]\r\nB=2\r\n";
  const IniCase cases[] = {
      {"key in another letter case", lines, [](auto& i) { return i.readString(s("MAIN"), s("datapath")); }, "/srv/data", {}},
      {"first of two equal keys", lines, [](auto& i) { return QString::number(i.readInteger(s("main"), s("count"), 0)); }, "12", {}},
      {"first of two equal sections", lines, [](auto& i) { return i.readString(s("Main"), s("DataPath")); }, "/srv/data", {}},
      {"value with quotes, commas and = read whole", lines, [](auto& i) { return i.readString(s("LANG"), s("macro")); },
       "[ToolsMacro .Name = \"OBOpenFile\", .Run]", {}},
      {"one pair of surrounding quotes dropped", lines, [](auto& i) { return i.readString(s("Main"), s("Quoted")); }, "a b", {}},
      {"absent key gives the default", lines, [](auto& i) { return i.readString(s("Main"), s("Nope"), s("dflt")); }, "dflt", {}},
      {"present empty value is empty", lines, [](auto& i) { return i.readString(s("Main"), s("Empty"), s("dflt")); }, "", {}},
      {"abc as integer gives the default", lines, [](auto& i) { return QString::number(i.readInteger(s("Main"), s("Bad"), 7)); }, "7", {}},
      {"12abc as integer gives the default", lines, [](auto& i) { return QString::number(i.readInteger(s("Main"), s("Part"), 7)); }, "7", {}},
      {"hex and negative integers", lines,
       [](auto& i) { return QString::number(i.readInteger(s("Main"), s("Hex"), 0) + i.readInteger(s("Main"), s("Neg"), 0)); }, "26", {}},
      {"booleans are integers != 0", lines,
       [](auto& i) {
         return QString::number(i.readBool(s("Main"), s("On"), false)) + QString::number(i.readBool(s("Main"), s("Off"), true)) +
                QString::number(i.readBool(s("Main"), s("Bad"), true));
       },
       "101", {}},
      {"section and key lists", lines,
       [](auto& i) { return i.sectionNames().join(QLatin1Char(',')) + QLatin1Char('|') + i.keyNames(s("lang")).join(QLatin1Char(',')); },
       "Main,lang|Macro", {}},
      {"write keeps comments, order and CR LF", crlf,
       [](auto& i) {
         i.writeString(s("exit"), s("C"), s("3"));
         i.writeInteger(s("MAIN"), s("a"), 5);
         i.writeBool(s("New"), s("Flag"), true);
         return QString();
       },
       "", "; settings\r\n[Main]\r\nA=5\r\n\r\n; exit options\r\n[Exit]\r\nB=2\r\nC=3\r\n\r\n[New]\r\nFlag=1\r\n"},
      {"new key after the last key, before the blank line", "[A]\nx=1\n\n[B]\ny=2",
       [](auto& i) { i.writeBool(s("a"), s("z"), false); i.writeString(s("B"), s("y"), s("3")); return QString(); },
       "", "[A]\nx=1\nz=0\n\n[B]\ny=3"},
      {"erase a key and a section", "[A]\nx=1\nX=2\ny=3\n[B]\nz=1\n[C]\n",
       [](auto& i) { i.eraseKey(s("a"), s("x")); i.eraseSection(s("b")); return QString::number(i.sectionExists(s("C"))); },
       "1", "[A]\ny=3\n[C]\n"},
      {"a write to a missing file creates it with LF", "<missing>",
       [](auto& i) { i.writeString(s("Drive"), s("Letter"), s("/mnt/backup")); return QString(); }, "",
       "[Drive]\nLetter=/mnt/backup\n"},
      {"Latin-1 file read and kept Latin-1", "[A]\nName=Caf\xe9\n",
       [](auto& i) { const QString v = i.readString(s("A"), s("Name")); i.writeString(s("A"), s("City"), s("K\xc3\xb6ln")); return v; },
       "Caf\xc3\xa9", "[A]\nName=Caf\xe9\nCity=K\xf6ln\n"},
      {"UTF-8 with BOM read and BOM kept", "\xEF\xBB\xBF[A]\nName=Caf\xc3\xa9\n",
       [](auto& i) { const QString v = i.readString(s("a"), s("name")); i.writeString(s("A"), s("N"), s("1")); return v; },
       "Caf\xc3\xa9", "\xEF\xBB\xBF[A]\nName=Caf\xc3\xa9\nN=1\n"},
      {"a value with a line break is refused, file unchanged", "[A]\nx=1\n",
       [](auto& i) {
         try {
           i.writeString(s("A"), s("x"), s("two\nlines"));
         } catch (const sys::IniFileError&) {
           return s("refused");
         }
         return QString();
       },
       "refused", {}},
  };

  const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("case.ini"));
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path);
    if (c.before != "<missing>") writeAll(path, c.before);
    sys::WinIniFile ini(path);
    EXPECT_EQ(c.act(ini), QString::fromUtf8(c.read));
    EXPECT_EQ(readAll(path), c.after.isEmpty() ? c.before : c.after);
  }
}

TEST(WinIniFile, SeesWritesOfAnotherObject) {
  const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("shared.ini"));
  sys::WinIniFile a(path), b(path);
  EXPECT_FALSE(b.valueExists(QStringLiteral("Main"), QStringLiteral("K")));
  a.writeString(QStringLiteral("Main"), QStringLiteral("K"), QStringLiteral("one"));
  EXPECT_EQ(b.readString(QStringLiteral("main"), QStringLiteral("k")), QStringLiteral("one"));
  b.writeString(QStringLiteral("Main"), QStringLiteral("L"), QStringLiteral("two"));
  EXPECT_EQ(readAll(path), QByteArray("[Main]\nK=one\nL=two\n"));
}

TEST(WinIniFile, FailedSaveRaises) {
  sys::WinIniFile ini(QDir(testenv::scratchDir()).filePath(QStringLiteral("no-such-folder/x.ini")));
  EXPECT_THROW(ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")), sys::IniFileError);
  EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
}

// The settings file's folder takes no new file from the saving user, the file
// itself may be written, and the disk is full: the save cannot be made safely
// and must leave every section of the file where it was.
// A small file's new text sits in the write buffer until the file closes:
// on a full disk that last write fails, and the old file must stay.
TEST(WinIniFile, ASaveOnAFullDiskLeavesTheFileAsItWas) {
  testenv::SmallDisk disk;
  if (!disk.ok()) GTEST_SKIP() << qPrintable(disk.why());
  const QString path = QDir(disk.path()).filePath(QStringLiteral("obwin97.ini"));
  const QByteArray before = "[Exit]\nShowExit=1\n\n[Backup]\nDrive=/media/backup\n";
  writeAll(path, before);
  ASSERT_TRUE(disk.fill());
  sys::WinIniFile ini(path);
  try {
    ini.writeString(QStringLiteral("Exit"), QStringLiteral("ShowExit"), QStringLiteral("0"));
    ADD_FAILURE() << "the save did not report its failure";
  } catch (const sys::IniFileError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("No space left on device"))) << e.what();
  }
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);   // the file and the filler
}

// The disk takes part of the new text and then fills: the message names the
// full disk, and the file stays as it was with nothing beside it.
TEST(WinIniFile, ASaveTheDiskCutsShortNamesTheFullDisk) {
  testenv::FullFolder disk(QStringLiteral("obwin97.ini"), 8 * 1024);
  SKIP_WITHOUT_FULL_FOLDER(disk);
  const QString path = disk.file(QStringLiteral("obwin97.ini"));
  sys::WinIniFile ini(path);
  try {
    ini.writeString(QStringLiteral("Notes"), QStringLiteral("Long"), QString(40 * 1024, QLatin1Char('v')));
    ADD_FAILURE() << "the save did not report its failure";
  } catch (const sys::IniFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to " + path.toStdString() + ": No space left on device. The file was left unchanged.");
  }
  EXPECT_EQ(readAll(path), QByteArray("obwin97.ini"));
  EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("obwin97.ini")});
}

TEST(WinIniFile, ASaveThatCannotBeMadeSafelyLeavesTheFileAsItWas) {
  testenv::SmallDisk disk;
  if (!disk.ok()) GTEST_SKIP() << qPrintable(disk.why());
  const QString path = QDir(disk.path()).filePath(QStringLiteral("obwin97.ini"));
  QByteArray before;
  for (int i = 0; i < 400; ++i) before += "[Section" + QByteArray::number(i) + "]\nKey=some value of the settings\n\n";
  writeAll(path, before);
  ASSERT_EQ(::chmod(QFile::encodeName(disk.path()).constData(), 0555), 0);
  ASSERT_TRUE(disk.fill());

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const int rc = testenv::runInChild([&] {
    ::close(pipe[0]);
    // Root writes past a read-only mode bit: the save runs as the owner of
    // the file and of the folders above it (the test's temporary folder may
    // let no one else through), but without root's rights over modes.
    if (::geteuid() == 0 && !dropRightsOverModes()) return 2;
    sys::WinIniFile ini(path);
    try {
      ini.writeString(QStringLiteral("Section399"), QStringLiteral("Added"), QString(6000, QLatin1Char('v')));
    } catch (const sys::IniFileError& e) {
      (void)!::write(pipe[1], e.what(), std::strlen(e.what()));
      return 1;
    }
    return 0;
  });
  ::close(pipe[1]);
  QByteArray message(1024, '\0');
  message.truncate(std::max<ssize_t>(0, ::read(pipe[0], message.data(), message.size())));
  ::close(pipe[0]);
  EXPECT_EQ(rc, 1) << "the save did not report its failure";
  EXPECT_EQ(readAll(path), before);
  EXPECT_TRUE(message.contains(QFile::encodeName(path))) << message.constData();
  EXPECT_TRUE(message.contains("no new copy can be made in its folder")) << message.constData();
  EXPECT_TRUE(message.contains("Permission denied")) << message.constData();
}

// The settings file of a shared program folder: a link another user put
// under its name is replaced by the saved file, which holds only what the
// user saved (nothing is read through the link either); the user's own link
// is saved through.
TEST(WinIniFile, ALinkAnotherUserPutUnderTheNameIsReplacedNotWrittenThrough) {
  const QDir program(testenv::scratchDir() + QStringLiteral("/program"));
  ASSERT_TRUE(program.mkpath(QStringLiteral(".")));
  const QString path = program.filePath(QStringLiteral("obwin97.ini"));
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    const testenv::PlantedLink link(path, c.to, c.owner);
    ASSERT_TRUE(link.ok()) << link.what();
    SCOPED_TRACE(link.what());
    sys::WinIniFile ini(path);
    ini.writeString(QStringLiteral("Internet"), QStringLiteral("WebAddress"), QStringLiteral("http://example.com"));
    if (c.owner == testenv::LinkOf::AnotherUser) {
      EXPECT_TRUE(link.heldOff("[Internet]\nWebAddress=http://example.com\n"));
    } else {
      EXPECT_TRUE(link.savedThrough());
      EXPECT_TRUE(testenv::fileBytes(link.outside()).startsWith(testenv::PlantedLink::outsideText()));
    }
    EXPECT_EQ(sys::WinIniFile(path).readString(QStringLiteral("Internet"), QStringLiteral("WebAddress")),
              QStringLiteral("http://example.com"));
  }
}
