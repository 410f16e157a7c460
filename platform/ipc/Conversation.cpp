/*
 * Carries messages between programs of the same user over a local socket. Each frame is a 4-byte
 * big-endian payload length, then a payload of one verb byte and fields, each a 4-byte length
 * followed by UTF-8 text. FrameReader turns buffered bytes into messages one frame at a time.
 * ConversationServer holds a lock file and a QLocalServer for its service, accepts peers with the
 * same user id, and answers Connect, Execute, Request and Poke from its topics and handlers with
 * Ack or Nak. ConversationClient connects, names its topic with Connect, then sends one message at
 * a time and runs events until the answer comes.
 */
#include "platform/ipc/Conversation.h"

#include "platform/ipc/Service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipc {

namespace {

// Used both for the length before a frame and for the length before each field.
constexpr qsizetype kLengthBytes = 4;
// Answers a peer has not read yet; a peer that sends on without reading its
// answers is disconnected past this.
constexpr qint64 kMaxUnread = 4 * (kMaxPayload + kLengthBytes);

// When set through testing::setPeerUid, this replaces the peer's real user id in peerIsThisUser.
std::optional<unsigned> g_peerUid;

// The caller must make sure four bytes are readable at p.
quint32 readLength(const char* p) { return qFromBigEndian<quint32>(p); }

void appendLength(QByteArray& out, qsizetype n) {
  char b[kLengthBytes];
  // The size is cut to 32 bits; callers keep it within kMaxPayload.
  qToBigEndian<quint32>(static_cast<quint32>(n), b);
  out.append(b, kLengthBytes);
}

// The number of fields a verb carries.
int fieldCount(Verb verb) {
  // -1 means Ack may carry zero fields or one. -2 is reached only by a byte that matches no listed
  // verb.
  switch (verb) {
    case Verb::Connect:
    case Verb::Execute:
    case Verb::Request:
    case Verb::Nak:
      return 1;
    case Verb::Poke:
      return 2;
    case Verb::Ack:
      return -1;   // none, or the requested text
  }
  return -2;
}

bool knownVerb(quint8 v) {
  // The byte is cast to Verb before it is known to be one; the switch lets through only the listed
  // values.
  switch (static_cast<Verb>(v)) {
    case Verb::Connect:
    case Verb::Execute:
    case Verb::Request:
    case Verb::Poke:
    case Verb::Ack:
    case Verb::Nak:
      return true;
  }
  return false;
}

// The payload as a message; false when it is malformed.
bool parsePayload(const char* p, qsizetype size, Message& out) {
  // An empty payload has no verb byte and is rejected.
  if (size < 1 || !knownVerb(static_cast<quint8>(p[0]))) return false;
  out.verb = static_cast<Verb>(p[0]);
  out.fields.clear();
  qsizetype at = 1;
  while (at < size) {
    if (size - at < kLengthBytes) return false;
    const quint32 n = readLength(p + at);
    at += kLengthBytes;
    // The length is compared with the bytes left, so a huge stated length fails here and `at`
    // cannot run past the payload.
    if (n > static_cast<quint32>(size - at)) return false;
    // A new decoder for each field: invalid UTF-8 in one field sets hasError and rejects the whole
    // message.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(p + at, n));
    if (utf8.hasError()) return false;
    out.fields << text;
    at += n;
  }
  // For example, a Poke with one field or an Execute with two is rejected, and so is an Ack with
  // two.
  const int want = fieldCount(out.verb);
  if (want == -1) return out.fields.size() <= 1;
  return out.fields.size() == want;
}

// The text, cut at a whole character where its UTF-8 form is over `bytes`.
QString fitted(const QString& text, qsizetype bytes) {
  QByteArray utf8 = text.toUtf8();
  if (utf8.size() <= bytes) return text;
  // Example: "abcdé" is 6 UTF-8 bytes (é takes 2). With bytes = 5, utf8[5] is é's continuation
  // byte, so end steps back to 4 and the result is "abcd".
  qsizetype end = bytes;
  while (end > 0 && (static_cast<quint8>(utf8[end]) & 0xC0) == 0x80) --end;   // not inside a character
  utf8.truncate(end);
  return QString::fromUtf8(utf8);
}

// Topic, item and poke names are all stored and looked up through this, so they match regardless
// of case.
QString key(const QString& name) { return name.toLower(); }

QStringList commandLines(const QString& text) {
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(lineEnd);
  // Drops only the one empty piece left by a final line end: "a\nb\n" gives ["a", "b"]. An empty
  // text still gives one empty line.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// ---- framing -----------------------------------------------------------------------------

QByteArray encodeFrame(const Message& message) {
  QByteArray payload;
  payload.append(static_cast<char>(message.verb));
  for (const QString& field : message.fields) {
    const QByteArray bytes = field.toUtf8();
    // The verb byte counts toward the limit. An empty result tells the caller that the message
    // does not fit.
    if (payload.size() + kLengthBytes + bytes.size() > kMaxPayload) return {};
    appendLength(payload, bytes.size());
    payload.append(bytes);
  }
  QByteArray frame;
  frame.reserve(kLengthBytes + payload.size());
  // The length before the frame counts the payload only, not its own four bytes.
  appendLength(frame, payload.size());
  frame.append(payload);
  return frame;
}

FrameReader::Status FrameReader::next(Message& out) {
  // Once bad, a reader stays bad and keeps nothing more in its buffer.
  if (bad_) return Bad;
  if (buffer_.size() < kLengthBytes) return NeedMore;
  const quint32 length = readLength(buffer_.constData());
  // A zero length cannot hold a verb byte. An oversized length is refused as soon as its header
  // arrives, without waiting for the rest.
  if (length == 0 || length > static_cast<quint32>(kMaxPayload)) {
    bad_ = true;
    buffer_.clear();
    return Bad;
  }
  if (buffer_.size() < kLengthBytes + qsizetype(length)) return NeedMore;
  if (!parsePayload(buffer_.constData() + kLengthBytes, length, out)) {
    bad_ = true;
    buffer_.clear();
    return Bad;
  }
  // Only the frame just read is removed; any bytes after it stay for the next call.
  buffer_.remove(0, kLengthBytes + length);
  return Ready;
}

// Bytes the current frame still needs: first the header, then the payload. For example, a length
// of 10 with 6 bytes buffered gives 4 + 10 - 6 = 8. Returns 0 when bad, when the header is
// invalid, or when a whole frame is buffered; callers stop reading at 0.
qsizetype FrameReader::missing() const {
  if (bad_) return 0;
  if (buffer_.size() < kLengthBytes) return kLengthBytes - buffer_.size();
  const quint32 length = readLength(buffer_.constData());
  if (length == 0 || length > static_cast<quint32>(kMaxPayload)) return 0;
  return std::max<qsizetype>(0, kLengthBytes + qsizetype(length) - buffer_.size());
}

bool peerIsThisUser(qintptr socketDescriptor) {
  ucred cred{};
  socklen_t size = sizeof cred;
  // A failed query or an unexpected size counts as a different user.
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
      size != sizeof cred)
    return false;
  const unsigned uid = g_peerUid ? *g_peerUid : static_cast<unsigned>(cred.uid);
  return uid == static_cast<unsigned>(::geteuid());
}

void testing::setPeerUid(std::optional<unsigned> uid) { g_peerUid = uid; }

// ---- server ------------------------------------------------------------------------------

struct ConversationServer::Topic {
  // Keeps the case of the first addTopic call; topics_ is keyed by key(name).
  QString name;
  QHash<QString, QString> items;   // by lower-case name
  // May be empty; Execute is then refused.
  ExecuteHandler execute;
  QHash<QString, PokeHandler> pokes;   // by lower-case item name
};

// Owned by peers_ through shared_ptr; socket lambdas hold only weak_ptr, so a dropped peer is
// freed once serve() lets go of it.
struct ConversationServer::Peer {
  QPointer<QLocalSocket> socket;
  FrameReader reader;
  QString topic;   // lower-case; empty until Connect
  bool busy = false;      // a message of its is being answered
  bool dropped = false;   // disconnected; a busy peer's socket goes when its answer is done
  QPointer<QTimer> frameClock;   // runs from a frame's first byte to its last (owned by the socket)
};

ConversationServer::ConversationServer(const QString& service, QObject* parent)
    : QObject(parent), service_(service) {}

// Drops every peer, removes the socket file and releases the lock.
ConversationServer::~ConversationServer() {
  close();
}

ConversationServer::Topic* ConversationServer::findTopic(const QString& name) {
  auto it = topics_.find(key(name));
  return it == topics_.end() ? nullptr : it->get();
}

const ConversationServer::Topic* ConversationServer::findTopic(const QString& name) const {
  auto it = topics_.find(key(name));
  return it == topics_.end() ? nullptr : it->get();
}

// Adding a topic that exists already changes nothing.
void ConversationServer::addTopic(const QString& topic) {
  if (findTopic(topic)) return;
  auto t = std::make_shared<Topic>();
  t->name = topic;
  topics_.insert(key(topic), t);
}

void ConversationServer::addItem(const QString& topic, const QString& item) {
  addTopic(topic);
  Topic* t = findTopic(topic);
  // Re-adding an item keeps its current text.
  if (!t->items.contains(key(item))) t->items.insert(key(item), QString());
}

// Does not create topics or items: an unknown one is ignored.
void ConversationServer::setItem(const QString& topic, const QString& item, const QString& text) {
  Topic* t = findTopic(topic);
  if (!t) return;
  auto it = t->items.find(key(item));
  if (it != t->items.end()) *it = text;
}

QString ConversationServer::item(const QString& topic, const QString& item) const {
  const Topic* t = findTopic(topic);
  return t ? t->items.value(key(item)) : QString();
}

// Creates the topic if needed and replaces any earlier handler.
void ConversationServer::onExecute(const QString& topic, ExecuteHandler handler) {
  addTopic(topic);
  findTopic(topic)->execute = std::move(handler);
}

// Also creates the item, since Poke is refused for unknown items.
void ConversationServer::onPoke(const QString& topic, const QString& item, PokeHandler handler) {
  addItem(topic, item);
  findTopic(topic)->pokes.insert(key(item), std::move(handler));
}

ConversationServer::Start ConversationServer::listen() {
  if (isListening()) return Start::Listening;
  error_.clear();
  // serviceFolder fills error_ itself when it fails.
  if (serviceFolder(&error_).isEmpty()) return Start::Failed;
  const QString path = servicePath(service_);
  if (path.isEmpty()) {
    error_ = QStringLiteral("No socket can be named for the service \"%1\".").arg(service_);
    return Start::Failed;
  }

  // One program serves a service: it holds the lock beside the socket for as
  // long as it serves (the system lets go of it when the program ends).
  const int fd = ::open(QFile::encodeName(path + QStringLiteral(".LOCK")).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = QStringLiteral("Cannot open %1.LOCK: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return Start::Failed;
  }
  // LOCK_NB: when another program holds the lock, this returns at once instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Start::ServedElsewhere;
  }
  // A program that serves without the lock keeps its socket too.
  if (peerServes(service_, 200)) {
    ::close(fd);
    return Start::ServedElsewhere;
  }
  auto* server = new QLocalServer(this);
  // Limits who may open the socket file to this user.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->setMaxPendingConnections(kMaxPeers);
  QLocalServer::removeServer(path);   // left by a program that ended
  if (!server->listen(path)) {
    error_ = QStringLiteral("Cannot listen on %1: %2.").arg(path, server->errorString());
    delete server;
    ::close(fd);
    return Start::Failed;
  }
  server_ = server;
  // The descriptor stays open so the lock is held until close().
  lockFd_ = fd;
  connect(server_, &QLocalServer::newConnection, this, &ConversationServer::acceptPeers);
  return Start::Listening;
}

bool ConversationServer::isListening() const { return server_ && server_->isListening(); }

void ConversationServer::close() {
  // Loops over a copy because drop() erases from peers_.
  for (const std::shared_ptr<Peer>& peer : std::vector<std::shared_ptr<Peer>>(peers_)) drop(peer);
  peers_.clear();
  if (server_) {
    server_->close();   // removes the socket file
    delete server_;
    server_ = nullptr;
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

// Each pending socket is refused when its user id differs or kMaxPeers peers are already
// connected.
void ConversationServer::acceptPeers() {
  while (server_ && server_->hasPendingConnections()) {
    QLocalSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    if (!peerIsThisUser(socket->socketDescriptor()) || int(peers_.size()) >= kMaxPeers) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto peer = std::make_shared<Peer>();
    peer->socket = socket;
    peers_.push_back(peer);
    std::weak_ptr<Peer> weak = peer;
    connect(socket, &QLocalSocket::readyRead, this, [this, weak] {
      if (auto p = weak.lock()) serve(p);
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, weak] {
      if (auto p = weak.lock()) drop(p);
    });
    // A child of the socket, so it is freed with it and frameClock then reads as null.
    peer->frameClock = new QTimer(socket);
    peer->frameClock->setSingleShot(true);
    connect(peer->frameClock, &QTimer::timeout, this, [this, weak] {
      // Drops the peer only if it is not being served and still holds part of a frame when the
      // clock runs out.
      if (auto p = weak.lock(); p && !p->busy && p->reader.holdsPart()) drop(p);
    });
    // Bytes that arrived before readyRead was connected are served now.
    if (socket->bytesAvailable() > 0) serve(peer);
  }
}

// The clock runs only while a partial frame is held. It is restarted after a completed frame, but
// not while a frame goes on, so a peer sending a byte at a time cannot keep it alive.
void ConversationServer::watchFrame(const std::shared_ptr<Peer>& peer, bool frameDone) {
  if (peer->dropped || !peer->frameClock) return;
  if (!peer->reader.holdsPart())
    peer->frameClock->stop();
  else if (frameDone || !peer->frameClock->isActive())
    peer->frameClock->start(frameTimeoutMs_);   // a new frame has begun
}

// Removes the peer from peers_ even when it was dropped already; a second call changes nothing
// else.
void ConversationServer::drop(const std::shared_ptr<Peer>& peer) {
  peers_.erase(std::remove(peers_.begin(), peers_.end(), peer), peers_.end());
  if (peer->dropped) return;
  peer->dropped = true;
  if (QLocalSocket* socket = peer->socket) {
    // Stops the readyRead and disconnected lambdas from calling serve() or drop() again.
    socket->disconnect(this);
    socket->setParent(nullptr);   // not freed with the listening socket
    socket->abort();
    // A socket is never freed inside its own signal: a busy peer's goes
    // when serve() is done with it.
    if (!peer->busy) socket->deleteLater();
  }
}

void ConversationServer::serve(const std::shared_ptr<Peer>& peer) {
  // A handler that lets events run brings this peer's next bytes here again:
  // they wait until its answer is written.
  if (peer->busy || peer->dropped) return;
  peer->busy = true;
  bool frameDone = false;
  // One call may answer several frames that are already buffered.
  while (!peer->dropped && peer->socket) {
    QLocalSocket* socket = peer->socket;
    // Never more than the frame under way can still need.
    while (socket->bytesAvailable() > 0) {
      const qsizetype want = peer->reader.missing();
      // Zero means a whole frame or a bad header is buffered; next() decides which.
      if (want == 0) break;
      peer->reader.append(socket->read(want));
    }
    Message message;
    const FrameReader::Status status = peer->reader.next(message);
    if (status == FrameReader::NeedMore) break;
    // Peers only ask; an Ack or Nak from one breaks the protocol and drops it.
    if (status == FrameReader::Bad || message.verb == Verb::Ack || message.verb == Verb::Nak) {
      drop(peer);
      break;
    }
    frameDone = true;
    if (peer->frameClock) peer->frameClock->stop();
    const Message reply = answer(*peer, message);
    // The peer, or the whole server, may have gone while a handler ran (the
    // server drops every peer as it goes).
    if (peer->dropped || !peer->socket) break;
    peer->socket->write(encodeFrame(reply));
    // A peer that leaves more than kMaxUnread bytes of answers unread is dropped.
    if (peer->socket->bytesToWrite() > kMaxUnread) drop(peer);
  }
  peer->busy = false;
  // drop() skipped deleting the socket of a busy peer; it goes here.
  if (peer->dropped && peer->socket) peer->socket->deleteLater();
  watchFrame(peer, frameDone);
}

Message ConversationServer::answer(Peer& peer, const Message& message) {
  const auto refuse = [](const QString& reason) { return Message{Verb::Nak, {reason}}; };
  // Connect may come again to switch topics; an unknown topic is refused and the peer keeps its
  // earlier one.
  if (message.verb == Verb::Connect) {
    if (!findTopic(message.fields[0])) return refuse(QStringLiteral("unknown topic"));
    peer.topic = key(message.fields[0]);
    return Message{Verb::Ack, {}};
  }
  Topic* topic = peer.topic.isEmpty() ? nullptr : findTopic(peer.topic);
  if (!topic) return refuse(QStringLiteral("no topic"));
  // Handlers are copied before they run: one may close or free the server.
  const std::shared_ptr<Topic> keep = topics_.value(peer.topic);
  // An exception from a handler becomes a Nak carrying its message.
  try {
    switch (message.verb) {
      case Verb::Execute: {
        if (!keep->execute) return refuse(QStringLiteral("no command handler"));
        const ExecuteHandler handler = keep->execute;
        // The handler gets the command split into lines.
        handler(commandLines(message.fields[0]));
        return Message{Verb::Ack, {}};
      }
      case Verb::Request: {
        // The cut leaves room for the verb byte and the field's length.
        auto it = keep->items.constFind(key(message.fields[0]));
        if (it == keep->items.constEnd()) return refuse(QStringLiteral("unknown item"));
        // An answer must fit its frame: a longer text is cut.
        return Message{Verb::Ack, {fitted(*it, kMaxPayload - 1 - kLengthBytes)}};
      }
      case Verb::Poke: {
        const QString item = key(message.fields[0]);
        if (!keep->items.contains(item)) return refuse(QStringLiteral("unknown item"));
        // With a handler the stored item text is left as it is; without one the poked text is
        // stored.
        const PokeHandler handler = keep->pokes.value(item);
        if (handler)
          handler(message.fields[1]);
        else
          keep->items[item] = message.fields[1];
        return Message{Verb::Ack, {}};
      }
      default:
        break;
    }
  } catch (const std::exception& e) {
    return refuse(QString::fromLocal8Bit(e.what()));
  }
  return refuse(QStringLiteral("unknown verb"));
}

// ---- client ------------------------------------------------------------------------------

ConversationClient::ConversationClient() = default;

ConversationClient::~ConversationClient() { close(); }

bool ConversationClient::isOpen() const {
  return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

// Signals are disconnected before abort so disconnected reaches no one. The reader is reset so a
// partial frame is not carried into the next connection.
void ConversationClient::close() {
  if (!socket_) return;
  socket_->disconnect();
  socket_->abort();
  socket_.reset();
  reader_ = FrameReader();
}

// Closes any earlier connection first.
bool ConversationClient::open() {
  close();
  error_.clear();
  const QString path = servicePath(service_);
  if (path.isEmpty()) {
    error_ = QStringLiteral("no service folder");
    return false;
  }
  socket_ = std::make_unique<QLocalSocket>();
  socket_->connectToServer(path);
  // The server may be this program: let its events run while connecting.
  QDeadlineTimer deadline(timeoutMs_);
  while (socket_->state() == QLocalSocket::ConnectingState && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Still connecting when timeoutMs_ runs out also counts as failure.
  if (socket_->state() != QLocalSocket::ConnectedState) {
    error_ = QStringLiteral("nobody serves ") + service_;
    close();
    return false;
  }
  // The first message names the topic; a Nak leaves the server's reason in error_.
  if (!acked(Message{Verb::Connect, {topic_}})) {
    close();
    return false;
  }
  return true;
}

// Waits for the answer to this one message. Any failure closes the connection, so later calls
// report "not connected" until open() succeeds.
std::optional<Message> ConversationClient::call(const Message& message) {
  if (!isOpen()) {
    error_ = QStringLiteral("not connected");
    return std::nullopt;
  }
  const QByteArray frame = encodeFrame(message);
  if (frame.isEmpty()) {
    error_ = QStringLiteral("message too long");
    return std::nullopt;
  }
  socket_->write(frame);
  socket_->flush();
  QDeadlineTimer deadline(timeoutMs_);
  for (;;) {
    while (socket_->bytesAvailable() > 0) {
      const qsizetype want = reader_.missing();
      if (want == 0) break;
      reader_.append(socket_->read(want));
    }
    Message answer;
    const FrameReader::Status status = reader_.next(answer);
    // A complete frame with any other verb falls through to the malformed case.
    if (status == FrameReader::Ready && (answer.verb == Verb::Ack || answer.verb == Verb::Nak)) return answer;
    if (status != FrameReader::NeedMore) {
      error_ = QStringLiteral("malformed answer");
      close();
      return std::nullopt;
    }
    if (socket_->state() != QLocalSocket::ConnectedState) {
      error_ = QStringLiteral("connection closed");
      close();
      return std::nullopt;
    }
    if (deadline.hasExpired()) {
      error_ = QStringLiteral("no answer");
      close();
      return std::nullopt;
    }
    // Wakes on new bytes, on disconnect, or after at most 50 ms to check the deadline again.
    QEventLoop loop;
    QTimer::singleShot(std::min<qint64>(50, deadline.remainingTime()), &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

bool ConversationClient::acked(const Message& message) {
  const std::optional<Message> answer = call(message);
  if (!answer) return false;
  if (answer->verb != Verb::Ack) {
    // A Nak without fields leaves error_ empty.
    error_ = answer->fields.value(0);
    return false;
  }
  return true;
}

bool ConversationClient::execute(const QString& command) { return acked(Message{Verb::Execute, {command}}); }

std::optional<QString> ConversationClient::request(const QString& item) {
  const std::optional<Message> answer = call(Message{Verb::Request, {item}});
  if (!answer) return std::nullopt;
  if (answer->verb != Verb::Ack) {
    error_ = answer->fields.value(0);
    return std::nullopt;
  }
  // An Ack without a field gives an empty text.
  return answer->fields.value(0);
}

bool ConversationClient::poke(const QString& item, const QString& data) {
  return acked(Message{Verb::Poke, {item, data}});
}

}  // namespace ipc
