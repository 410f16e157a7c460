// Service sockets: where they live, how names map to them, and the probe
// whether a program serves a service.
#include "ConvPeer.h"
#include "TestEnv.h"
#include "platform/ipc/Service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>

#include <gtest/gtest.h>



// These tests check where service sockets are kept and how a service name becomes a socket path.
// They also check the probe that tells whether a program is listening on a service. The socket
// folder must sit inside the runtime folder and give no rights to the group or to others. The
// probe reports only a live listener, so a leftover socket file does not count. The last tests
// change XDG_RUNTIME_DIR, TMPDIR and XDG_CACHE_HOME and put them back at the end: a folder that
// others can enter is not used, a runtime entry that is a link is refused and named in the error,
// and with no runtime folder the sockets go to the cache folder.
TEST(IpcService, SocketsLiveInAPrivateFolderUnderTheRuntimeFolder) {
  const QString folder = ipc::serviceFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(folder.startsWith(testenv::runtimeDir() + QLatin1Char('/')));
  // Masking out every group and other bit must leave nothing, so only the owner can list or enter
  // the folder.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup |
                                                QFile::ExeOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  struct Case {
    const char* service;
    const char* file;
  };
  // The table shows names lowercased, and slashes, spaces and a leading dot turned into
  // underscores, while a dot that is not first stays: "../x y" becomes "_._x_y".
  const Case cases[] = {{"WinWord", "winword"}, {"WPWin60_Macros", "wpwin60_macros"}, {"../x y", "_._x_y"},
                        {".hidden", "_hidden"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ipc::servicePath(QLatin1String(c.service)), folder + QLatin1Char('/') + QLatin1String(c.file))
        << c.service;
  }
  // An empty service name gives no path at all, not the bare folder.
  EXPECT_EQ(ipc::servicePath(QString()), QString());
}

TEST(IpcService, PeerServesWhileAProgramListens) {
  // Nothing listens yet, so the probe is false.
  EXPECT_FALSE(ipc::peerServes(QStringLiteral("WinWord")));
  {
    QLocalServer server;
    ASSERT_TRUE(server.listen(ipc::servicePath(QStringLiteral("WinWord"))));
    EXPECT_TRUE(ipc::peerServes(QStringLiteral("WinWord")));
    EXPECT_TRUE(ipc::peerServes(QStringLiteral("WINWORD")));   // names compare without regard to case
    EXPECT_FALSE(ipc::peerServes(QStringLiteral("WPWin9_Macros")));
  }
  // The server was destroyed at the end of the block above, so the same name no longer serves.
  EXPECT_FALSE(ipc::peerServes(QStringLiteral("WinWord")));

  // A socket left behind by a program that ended serves nothing.
  const QString stale = ipc::servicePath(QStringLiteral("WPWin9_Macros"));
  ASSERT_TRUE(testenv::leaveDeadSocket(stale));
  ASSERT_TRUE(QFileInfo::exists(stale));
  // The socket file exists but nothing accepts on it, so the probe must do more than check for the
  // file.
  EXPECT_FALSE(ipc::peerServes(QStringLiteral("WPWin9_Macros")));
}

TEST(IpcService, AFolderOthersCanEnterIsNotUsed) {
  const QString folder = ipc::serviceFolder();
  ASSERT_FALSE(folder.isEmpty());
  QLocalServer server;
  ASSERT_TRUE(server.listen(ipc::servicePath(QStringLiteral("WinWord"))));
  // Others get read and enter rights on the folder after the server already listens there.
  QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
  // Once the folder is open to others it is given up entirely: no folder and no path, and the
  // running server is no longer found.
  EXPECT_EQ(ipc::serviceFolder(), QString());
  EXPECT_EQ(ipc::servicePath(QStringLiteral("WinWord")), QString());
  EXPECT_FALSE(ipc::peerServes(QStringLiteral("WinWord")));
}

TEST(IpcService, ARuntimeFolderThatIsALinkIsRefusedWithItsName) {
  // Another user's link planted where the runtime folder would be made.
  const QString runtime = testenv::scratchDir() + QStringLiteral("/run");
  const QString elsewhere = testenv::scratchDir() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(runtime));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // The link's target is open to others, and its rights are saved next so that the end of the test
  // can show they were not tightened through the link.
  QFile::setPermissions(elsewhere, QFile::permissions(elsewhere) | QFile::ReadOther | QFile::ExeOther);
  const QFile::Permissions before = QFile::permissions(elsewhere);
  // The link takes the name the service folder would have inside the runtime folder.
  ASSERT_TRUE(QFile::link(elsewhere, runtime + QStringLiteral("/ombrex")));
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

  QString error;
  EXPECT_EQ(ipc::serviceFolder(&error), QString());
  EXPECT_TRUE(error.contains(runtime + QStringLiteral("/ombrex"))) << error.toStdString();
  ipc::ConversationServer server(QStringLiteral("Merge.Test"));
  // A conversation server refuses to start, and its error names both the link path and the reason.
  EXPECT_EQ(server.listen(), ipc::ConversationServer::Start::Failed);
  EXPECT_TRUE(server.errorString().contains(runtime + QStringLiteral("/ombrex")));
  EXPECT_TRUE(server.errorString().contains(QStringLiteral("it is a link")));
  // Nothing was made where the link points, nor its rights changed.
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  EXPECT_EQ(QFile::permissions(elsewhere), before);
  qputenv("XDG_RUNTIME_DIR", saved);
}

// Without XDG_RUNTIME_DIR the sockets live in the user's cache folder: a
// folder of the user's name that another user made first in the temporary
// folder neither takes them nor keeps the services from starting.
TEST(IpcService, WithoutARuntimeFolderServicesListenInTheUsersCache) {
  const QString tmp = testenv::scratchDir() + QStringLiteral("/tmp");
  // This is the folder name that would be used in the temporary folder for this user's effective
  // id, and it is made first as if by someone else.
  const QString theirs = tmp + QStringLiteral("/ombrex-") + QString::number(::geteuid());
  ASSERT_TRUE(QDir().mkpath(theirs));
  // 0x7777 as QFile::Permissions sets every read, write and execute flag.
  QFile::setPermissions(theirs, QFile::Permissions(0x7777));
  if (::geteuid() == 0) {
    // When running as root, the folder is handed to another uid so that it is not owned by the
    // test user.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
  }
  const QString cache = testenv::scratchDir() + QStringLiteral("/cache");
  const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("TMPDIR"), qgetenv("XDG_CACHE_HOME")};
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", QFile::encodeName(tmp));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));

  QString error;
  const QString folder = ipc::serviceFolder(&error);
  // The folder falls back to one under the cache folder, prefixed "ombrex-run-".
  EXPECT_TRUE(folder.startsWith(cache + QStringLiteral("/ombrex-run-"))) << error.toStdString();
  {
    ipc::ConversationServer server(QStringLiteral("Merge.Test"));
    EXPECT_EQ(server.listen(), ipc::ConversationServer::Start::Listening) << server.errorString().toStdString();
    EXPECT_TRUE(ipc::peerServes(QStringLiteral("Merge.Test")));
  }
  // The foreign folder in the temporary folder gets no socket.
  EXPECT_TRUE(QDir(theirs).isEmpty());

  qputenv("XDG_RUNTIME_DIR", saved[0]);
  // A saved value that is empty means the variable was unset, so it is unset again rather than set
  // to nothing.
  if (saved[1].isEmpty()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", saved[1]);
  if (saved[2].isEmpty()) qunsetenv("XDG_CACHE_HOME");
  else qputenv("XDG_CACHE_HOME", saved[2]);
}
