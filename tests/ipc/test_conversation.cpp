// Conversation services: the framing, the server's topics and items, who
// may talk to it, and one server per service.
#include "ConvPeer.h"
#include "TestEnv.h"
#include "platform/ipc/Conversation.h"
#include "platform/ipc/Service.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using ipc::Message;
using ipc::Verb;
using testenv::ConvPeer;

namespace {

QByteArray be32(quint32 n) {
  char b[4];
  qToBigEndian(n, b);
  return QByteArray(b, 4);
}
QByteArray field(const QByteArray& utf8) { return be32(quint32(utf8.size())) + utf8; }
QByteArray frame(const QByteArray& payload) { return be32(quint32(payload.size())) + payload; }

// A server with one topic of two items, the commands it was given recorded.
struct Served {
  ipc::ConversationServer server{QStringLiteral("Merge.Test")};
  QList<QStringList> commands;
  QStringList poked;
  Served() {
    server.addItem(QStringLiteral("Fields"), QStringLiteral("Value"));
    server.addItem(QStringLiteral("Fields"), QStringLiteral("Free"));
    server.addTopic(QStringLiteral("Move"));
    server.onExecute(QStringLiteral("Fields"), [this](const QStringList& lines) {
      commands << lines;
      server.setItem(QStringLiteral("Fields"), QStringLiteral("Value"), lines.value(0).toUpper());
    });
    server.onPoke(QStringLiteral("Fields"), QStringLiteral("Value"), [this](const QString& d) { poked << d; });
  }
};

}  // namespace

TEST(IpcFraming, MessagesRoundTripAndMalformedFramesAreRefused) {
  const Message sent{Verb::Poke, {QStringLiteral("DDEALL"), QStringLiteral("Zoë\r\nline two")}};
  ipc::FrameReader reader;
  const QByteArray bytes = ipc::encodeFrame(sent) + ipc::encodeFrame({Verb::Ack, {}});
  Message got;
  reader.append(bytes.left(7));   // a frame in pieces
  EXPECT_EQ(reader.next(got), ipc::FrameReader::NeedMore);
  EXPECT_EQ(reader.missing(), ipc::encodeFrame(sent).size() - 7);
  reader.append(bytes.mid(7));
  ASSERT_EQ(reader.next(got), ipc::FrameReader::Ready);
  EXPECT_EQ(got.verb, Verb::Poke);
  EXPECT_EQ(got.fields, sent.fields);
  ASSERT_EQ(reader.next(got), ipc::FrameReader::Ready);
  EXPECT_EQ(got.verb, Verb::Ack);
  EXPECT_TRUE(got.fields.isEmpty());
  EXPECT_EQ(reader.next(got), ipc::FrameReader::NeedMore);

  // The payload limit: 64 KiB fits, one byte more does not.
  const QString fits(ipc::kMaxPayload - 1 - 4, QLatin1Char('x'));
  EXPECT_EQ(ipc::encodeFrame({Verb::Execute, {fits}}).size(), 4 + ipc::kMaxPayload);
  EXPECT_TRUE(ipc::encodeFrame({Verb::Execute, {fits + QLatin1Char('x')}}).isEmpty());

  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case bad[] = {
      {"empty payload", be32(0)},
      {"over the limit", be32(quint32(ipc::kMaxPayload + 1))},
      {"unknown verb", frame("X" + field("a"))},
      {"field longer than the payload", frame("E" + be32(9) + "abc")},
      {"field size cut short", frame("E" + field("a") + QByteArray(2, '\0'))},
      {"too few fields", frame("P" + field("a"))},
      {"too many fields", frame("R" + field("a") + field("b"))},
      {"not UTF-8", frame("E" + field("\xff\xfe"))},
  };
  for (const Case& c : bad) {
    ipc::FrameReader r;
    r.append(c.bytes);
    EXPECT_EQ(r.next(got), ipc::FrameReader::Bad) << c.what;
    r.append(ipc::encodeFrame({Verb::Ack, {}}));
    EXPECT_EQ(r.next(got), ipc::FrameReader::Bad) << c.what << " (stays bad)";
  }
}

TEST(IpcConversation, PeersExecuteRequestAndPokeOnTheirTopic) {
  Served s;
  ASSERT_EQ(s.server.listen(), ipc::ConversationServer::Start::Listening);
  // The socket is in the user's own folder.
  const QString path = ipc::servicePath(QStringLiteral("Merge.Test"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  ConvPeer peer;
  ASSERT_TRUE(peer.open(QStringLiteral("merge.test")));
  EXPECT_EQ(peer.request(QStringLiteral("Value")), QStringLiteral("<refused>"));   // no topic yet
  EXPECT_FALSE(ConvPeer::ok(peer.call({Verb::Connect, {QStringLiteral("Nothing")}})));
  ASSERT_TRUE(ConvPeer::ok(peer.call({Verb::Connect, {QStringLiteral("FIELDS")}})));

  EXPECT_TRUE(peer.execute(QStringLiteral("first\r\nsecond\nthird\r")));
  ASSERT_EQ(s.commands.size(), 1);
  EXPECT_EQ(s.commands[0], (QStringList{"first", "second", "third"}));
  EXPECT_EQ(peer.request(QStringLiteral("value")), QStringLiteral("FIRST"));
  EXPECT_EQ(peer.request(QStringLiteral("Other")), QStringLiteral("<refused>"));

  // A poke goes to the item's handler, or else becomes the item's text.
  EXPECT_TRUE(peer.poke(QStringLiteral("Value"), QStringLiteral("dropped")));
  EXPECT_EQ(s.poked, QStringList{QStringLiteral("dropped")});
  EXPECT_EQ(peer.request(QStringLiteral("Value")), QStringLiteral("FIRST"));
  EXPECT_TRUE(peer.poke(QStringLiteral("Free"), QStringLiteral("kept")));
  EXPECT_FALSE(peer.poke(QStringLiteral("Other"), QStringLiteral("x")));

  // A topic without a command handler refuses commands; items outlive peers.
  ASSERT_TRUE(ConvPeer::ok(peer.call({Verb::Connect, {QStringLiteral("Move")}})));
  EXPECT_FALSE(peer.execute(QStringLiteral("anything")));
  ConvPeer second;
  ASSERT_TRUE(second.open(QStringLiteral("Merge.Test"), QStringLiteral("Fields")));
  EXPECT_EQ(second.request(QStringLiteral("Free")), QStringLiteral("kept"));
  EXPECT_EQ(s.server.item(QStringLiteral("fields"), QStringLiteral("FREE")), QStringLiteral("kept"));

  // A text longer than a frame holds comes back cut at a whole character.
  s.server.setItem(QStringLiteral("Fields"), QStringLiteral("Free"), QString(40000, QChar(0x00e9)));
  const QString cut = second.request(QStringLiteral("Free"));
  EXPECT_EQ(cut.toUtf8().size(), ipc::kMaxPayload - 6);
  EXPECT_EQ(cut, QString(cut.size(), QChar(0x00e9)));

  s.server.close();
  EXPECT_TRUE(peer.closedByServer());
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IpcConversation, OnlyThisUsersWellFormedPeersAreAnswered) {
  Served s;
  ASSERT_EQ(s.server.listen(), ipc::ConversationServer::Start::Listening);

  // Credentials naming another user: disconnected, never answered.
  ipc::testing::setPeerUid(::geteuid() + 1);
  ConvPeer stranger;
  stranger.open(QStringLiteral("Merge.Test"));
  EXPECT_FALSE(stranger.call({Verb::Connect, {QStringLiteral("Fields")}}).has_value());
  EXPECT_FALSE(stranger.connected());
  ipc::testing::setPeerUid(std::nullopt);

  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case closing[] = {
      {"oversized frame", be32(quint32(ipc::kMaxPayload + 1)) + QByteArray(1000, 'x')},
      {"malformed frame", frame("E" + be32(100) + "abc")},
      {"an answer sent to the server", ipc::encodeFrame({Verb::Ack, {}})},
  };
  for (const Case& c : closing) {
    ConvPeer bad;
    ASSERT_TRUE(bad.open(QStringLiteral("Merge.Test"), QStringLiteral("Fields"))) << c.what;
    EXPECT_FALSE(bad.send(c.bytes).has_value()) << c.what;
    EXPECT_TRUE(bad.closedByServer()) << c.what;
    // ... and the server serves the next peer.
    ConvPeer next;
    ASSERT_TRUE(next.open(QStringLiteral("Merge.Test"), QStringLiteral("Fields"))) << c.what;
    EXPECT_TRUE(next.execute(QStringLiteral("after"))) << c.what;
    EXPECT_EQ(next.request(QStringLiteral("Value")), QStringLiteral("AFTER")) << c.what;
  }
  EXPECT_EQ(s.commands.size(), 3);
}

TEST(IpcConversation, AHandlerThatLetsEventsRunLetsOtherPeersIn) {
  Served s;
  ConvPeer other;
  bool released = false;
  QStringList order;
  s.server.onExecute(QStringLiteral("Move"), [&](const QStringList& lines) {
    order << lines.value(0);
    // Another peer talks while this handler lets events run.
    if (!released) other.socket().write(ipc::encodeFrame({Verb::Poke, {QStringLiteral("Free"), QStringLiteral("go")}}));
    ConvPeer::pumpUntil([&] { return released; });
  });
  s.server.onPoke(QStringLiteral("Fields"), QStringLiteral("Free"), [&](const QString&) {
    order << QStringLiteral("poke");
    released = true;
  });
  ASSERT_EQ(s.server.listen(), ipc::ConversationServer::Start::Listening);

  ConvPeer waiting;
  ASSERT_TRUE(waiting.open(QStringLiteral("Merge.Test"), QStringLiteral("Move")));
  ASSERT_TRUE(other.open(QStringLiteral("Merge.Test"), QStringLiteral("Fields")));
  waiting.socket().write(ipc::encodeFrame({Verb::Execute, {QStringLiteral("one")}}));
  waiting.socket().write(ipc::encodeFrame({Verb::Execute, {QStringLiteral("two")}}));
  // Both commands are answered, in order, the poke served in between.
  EXPECT_TRUE(ConvPeer::ok(waiting.send(QByteArray())));
  EXPECT_TRUE(ConvPeer::ok(waiting.send(QByteArray())));
  EXPECT_TRUE(ConvPeer::ok(other.send(QByteArray())));
  EXPECT_EQ(order, (QStringList{"one", "poke", "two"}));
  s.server.close();

  // A handler may free its own server: its peer is disconnected unanswered.
  auto owned = std::make_unique<ipc::ConversationServer>(QStringLiteral("Merge.Test"));
  owned->onExecute(QStringLiteral("Move"), [&](const QStringList&) {
    ConvPeer::pumpUntil([] { return false; }, 100);
    owned.reset();
  });
  ASSERT_EQ(owned->listen(), ipc::ConversationServer::Start::Listening);
  ConvPeer last;
  ASSERT_TRUE(last.open(QStringLiteral("Merge.Test"), QStringLiteral("Move")));
  EXPECT_FALSE(last.call({Verb::Execute, {QStringLiteral("close")}}).has_value());
  EXPECT_FALSE(owned);
  EXPECT_TRUE(last.closedByServer());
}

TEST(IpcConversation, OneServerPerServiceAndALeftSocketIsReplaced) {
  // The socket of a program that was killed: a file nobody listens on.
  const QString path = ipc::servicePath(QStringLiteral("Merge.Test"));
  ASSERT_TRUE(testenv::leaveDeadSocket(path));
  Served first;
  ASSERT_EQ(first.server.listen(), ipc::ConversationServer::Start::Listening);
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                               QFile::WriteGroup),
            QFile::Permissions());

  // A second copy leaves the first one's socket alone.
  Served second;
  EXPECT_EQ(second.server.listen(), ipc::ConversationServer::Start::ServedElsewhere);
  EXPECT_FALSE(second.server.isListening());
  ConvPeer peer;
  ASSERT_TRUE(peer.open(QStringLiteral("Merge.Test"), QStringLiteral("Fields")));
  EXPECT_TRUE(peer.execute(QStringLiteral("one")));
  EXPECT_EQ(first.commands.size(), 1);
  EXPECT_TRUE(second.commands.isEmpty());

  // Once the first copy has stopped, the second may serve.
  first.server.close();
  EXPECT_EQ(second.server.listen(), ipc::ConversationServer::Start::Listening);
  EXPECT_TRUE(ipc::peerServes(QStringLiteral("Merge.Test")));
}

TEST(IpcConversation, AClientTalksToAServerOfThisProgramAndSaysWhyItFailed) {
  ipc::ConversationClient client;
  client.setService(QStringLiteral("Merge.Test"));
  client.setTopic(QStringLiteral("fields"));
  client.setTimeout(1000);
  EXPECT_FALSE(client.open());   // nobody serves it yet
  EXPECT_FALSE(client.lastError().isEmpty());
  EXPECT_FALSE(client.execute(QStringLiteral("x")));

  Served s;
  ASSERT_EQ(s.server.listen(), ipc::ConversationServer::Start::Listening);
  ASSERT_TRUE(client.open());
  EXPECT_TRUE(client.execute(QStringLiteral("company\r\nrest")));
  EXPECT_EQ(s.commands, (QList<QStringList>{{"company", "rest"}}));
  EXPECT_EQ(client.request(QStringLiteral("Value")), std::optional<QString>(QStringLiteral("COMPANY")));
  EXPECT_EQ(client.request(QStringLiteral("Other")), std::nullopt);
  EXPECT_EQ(client.lastError(), QStringLiteral("unknown item"));
  EXPECT_TRUE(client.poke(QStringLiteral("Free"), QStringLiteral("kept")));
  EXPECT_EQ(s.server.item(QStringLiteral("Fields"), QStringLiteral("Free")), QStringLiteral("kept"));
  // A command larger than a frame is refused before anything is sent.
  EXPECT_FALSE(client.execute(QString(ipc::kMaxPayload, QLatin1Char('x'))));
  EXPECT_EQ(s.commands.size(), 1);

  // A topic the server does not have refuses the conversation.
  ipc::ConversationClient other;
  other.setService(QStringLiteral("Merge.Test"));
  other.setTopic(QStringLiteral("Nothing"));
  EXPECT_FALSE(other.open());
  EXPECT_FALSE(other.isOpen());
  EXPECT_EQ(other.lastError(), QStringLiteral("unknown topic"));

  // The server going away ends the conversation.
  s.server.close();
  EXPECT_FALSE(client.execute(QStringLiteral("again")));
  EXPECT_FALSE(client.isOpen());
}

TEST(IpcConversation, APeerThatStopsHalfwayThroughAFrameIsDisconnected) {
  Served s;
  s.server.setFrameTimeout(300);
  ASSERT_EQ(s.server.listen(), ipc::ConversationServer::Start::Listening);
  const QByteArray whole = ipc::encodeFrame({Verb::Execute, {QStringLiteral("company")}});

  // As many peers as the server takes, each stopped inside a frame: its
  // length only, or part of its payload.
  std::vector<std::unique_ptr<ConvPeer>> stalled;
  for (int i = 0; i < ipc::ConversationServer::kMaxPeers; ++i) {
    auto peer = std::make_unique<ConvPeer>();
    ASSERT_TRUE(peer->open(QStringLiteral("Merge.Test"), QStringLiteral("Fields")));
    peer->socket().write(whole.left(i % 2 ? 2 : 7));
    peer->socket().flush();
    stalled.push_back(std::move(peer));
  }
  // An idle peer between frames keeps its conversation.
  ConvPeer idle;
  // Every stalled peer is let go, so the server takes new peers again.
  for (auto& peer : stalled) EXPECT_TRUE(peer->closedByServer());
  ASSERT_TRUE(idle.open(QStringLiteral("Merge.Test"), QStringLiteral("Fields")));
  ConvPeer::pumpUntil([] { return false; }, 600);
  EXPECT_TRUE(idle.connected());
  EXPECT_TRUE(idle.execute(QStringLiteral("later")));

  // A peer that sends its frame a little at a time within the limit is served.
  ConvPeer slow;
  ASSERT_TRUE(slow.open(QStringLiteral("Merge.Test"), QStringLiteral("Fields")));
  slow.socket().write(whole.left(5));
  slow.socket().flush();
  ConvPeer::pumpUntil([] { return false; }, 100);
  EXPECT_TRUE(ConvPeer::ok(slow.send(whole.mid(5))));
  EXPECT_EQ(s.commands.size(), 2);
}
