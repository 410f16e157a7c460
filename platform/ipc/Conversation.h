#pragma once
// Conversations with other programs over a service's local socket, in place
// of dynamic data exchange: a service has topics, a topic has items; a peer
// connects to the service on one topic, executes command text there,
// requests an item's text and pokes data into an item. Items keep their last
// values between conversations.
//
// Framing (both directions, the same for every conversation):
//
//   frame   := length payload
//   length  := 4 bytes, unsigned, big-endian: the payload's size in bytes,
//              1 to kMaxPayload (64 KiB)
//   payload := verb field*
//   verb    := 1 byte, one of the Verb values below
//   field   := 4 bytes, unsigned, big-endian size, then that many bytes of
//              UTF-8 text; the fields fill the payload exactly
//
// A peer sends (fields in brackets) and gets exactly one answer to each, in
// the order sent:
//
//   Connect [topic]        chooses the conversation's topic (again to change it)
//   Execute [command]      the topic's command handler runs on the text's lines
//   Request [item]         the answer carries the item's text
//   Poke    [item, data]   the item's poke handler gets the data, or, without
//                          one, the item takes it as its text
//
//   Ack [] or Ack [text]   done (a Request's answer carries the text)
//   Nak [reason]           refused: unknown topic or item, no topic chosen yet,
//                          or the handler failed
//
// Topic and item names compare without regard to case. A frame whose length
// is 0 or over kMaxPayload, a verb the direction does not use, a wrong number
// of fields, fields that do not fill the payload or text that is not UTF-8
// close the connection at once, without an answer; so does a frame that is
// not complete within a few seconds of its first byte. The server never reads
// command text itself: it only hands the lines to the topic's handler.
//
// Who may talk: the socket lives in the user's private service folder
// (platform/ipc/Service.h), and a connecting peer whose credentials name
// another user than the server's is disconnected without an answer.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace ipc {

// ---- framing -----------------------------------------------------------------------------

constexpr qsizetype kMaxPayload = 64 * 1024;

enum class Verb : quint8 {
  Connect = 'C',
  Execute = 'E',
  Request = 'R',
  Poke = 'P',
  Ack = 'A',
  Nak = 'N',
};

struct Message {
  Verb verb = Verb::Nak;
  QStringList fields;
};

// The frame of a message; empty when the payload would be over kMaxPayload.
QByteArray encodeFrame(const Message& message);

// Cuts complete frames out of the bytes a socket delivers. Holds at most one
// frame's bytes beyond what was taken out.
class FrameReader {
 public:
  enum Status { NeedMore, Ready, Bad };
  void append(const QByteArray& bytes) { buffer_.append(bytes); }
  // The next complete message in `out` (Ready); NeedMore while its bytes are
  // still coming; Bad for a malformed frame (the reader stays Bad).
  Status next(Message& out);
  // Bytes the next frame still needs before next() can tell (0 when it can).
  qsizetype missing() const;
  // True while part of a frame has come and the rest has not.
  bool holdsPart() const { return !bad_ && !buffer_.isEmpty(); }

 private:
  QByteArray buffer_;
  bool bad_ = false;
};

// True when the peer side of a connected local socket runs as this user
// (its credentials, SO_PEERCRED). A refused peer is never answered.
bool peerIsThisUser(qintptr socketDescriptor);

namespace testing {
// Makes every peer look as if it ran as `uid` (nullopt: the real credentials).
void setPeerUid(std::optional<unsigned> uid);
}  // namespace testing

// ---- server ------------------------------------------------------------------------------

class ConversationServer : public QObject {
  Q_OBJECT

 public:
  using ExecuteHandler = std::function<void(const QStringList& lines)>;
  using PokeHandler = std::function<void(const QString& data)>;

  // Listening starts with listen(); until then the topics and items exist
  // but no peer can reach them.
  explicit ConversationServer(const QString& service, QObject* parent = nullptr);
  ~ConversationServer() override;

  QString service() const { return service_; }

  void addTopic(const QString& topic);
  // Adds the topic as well when it is missing. A new item's text is empty.
  void addItem(const QString& topic, const QString& item);
  // Sets an item's text; an unknown topic or item is ignored.
  void setItem(const QString& topic, const QString& item, const QString& text);
  QString item(const QString& topic, const QString& item) const;
  // Runs for every Execute on the topic, with the command's lines (split at
  // CR LF, LF or CR). It may let pending events run; other peers are served
  // meanwhile, the same peer's next message waits for it.
  void onExecute(const QString& topic, ExecuteHandler handler);
  void onPoke(const QString& topic, const QString& item, PokeHandler handler);

  enum class Start { Listening, ServedElsewhere, Failed };
  // Serves the service on its socket. A socket left behind by a program that
  // ended is replaced; a service another running program serves is left to
  // it (ServedElsewhere). Failed without a usable service folder or when the
  // socket cannot be made.
  Start listen();
  bool isListening() const;
  // Why the last listen() failed, naming the folder or socket.
  QString errorString() const { return error_; }
  // Stops serving: every peer is disconnected and the socket removed.
  void close();

  // At most this many peers at a time; one more is disconnected at once.
  static constexpr int kMaxPeers = 16;
  // A frame a peer has begun must be complete within this time (5 s), or the
  // peer is disconnected: a peer that stops halfway holds no place.
  void setFrameTimeout(int ms) { frameTimeoutMs_ = ms; }

 private:
  struct Topic;
  struct Peer;
  Topic* findTopic(const QString& name);
  const Topic* findTopic(const QString& name) const;
  void acceptPeers();
  void serve(const std::shared_ptr<Peer>& peer);
  Message answer(Peer& peer, const Message& message);
  void drop(const std::shared_ptr<Peer>& peer);
  void watchFrame(const std::shared_ptr<Peer>& peer, bool frameDone);

  QString service_, error_;
  QHash<QString, std::shared_ptr<Topic>> topics_;   // by lower-case name
  QLocalServer* server_ = nullptr;
  std::vector<std::shared_ptr<Peer>> peers_;
  int lockFd_ = -1;
  int frameTimeoutMs_ = 5000;
};

// ---- client ------------------------------------------------------------------------------

// One conversation with a service, as its peer: open on a topic, then
// execute, request and poke, each waiting for its answer while the
// program's events run (the server may be this very program), at most the
// timeout. A refused or unanswered call gives false (or nullopt) and leaves
// the reason in lastError().
class ConversationClient {
 public:
  ConversationClient();
  ~ConversationClient();
  ConversationClient(const ConversationClient&) = delete;
  ConversationClient& operator=(const ConversationClient&) = delete;

  void setService(const QString& service) { service_ = service; }
  void setTopic(const QString& topic) { topic_ = topic; }
  QString service() const { return service_; }
  QString topic() const { return topic_; }
  // How long a call waits for its answer (connecting included).
  void setTimeout(int ms) { timeoutMs_ = ms; }

  // Connects to the service's socket and chooses the topic; false when
  // nobody serves the service or the topic is refused.
  bool open();
  bool isOpen() const;
  void close();

  bool execute(const QString& command);
  std::optional<QString> request(const QString& item);
  bool poke(const QString& item, const QString& data);

  QString lastError() const { return error_; }

 private:
  std::optional<Message> call(const Message& message);
  bool acked(const Message& message);

  QString service_, topic_, error_;
  int timeoutMs_ = 5000;
  std::unique_ptr<QLocalSocket> socket_;
  FrameReader reader_;
};

}  // namespace ipc
