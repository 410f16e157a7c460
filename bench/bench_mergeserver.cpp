// The main window's merge server driven as a word processor's merge macros
// drive it, against a bare local-socket echo of the same bytes in the same
// run.
//
//   bench_mergeserver [folder] [contacts]
//
// A peer thread merges `contacts` contacts (default 1,000) with ten merge
// fields each: per field it executes the field's name on DDESERVEDB and
// requests DDEALL; per contact it executes a move on DDEServeMove. The
// baseline sends frames of the same sizes to a QLocalServer on the main
// thread that writes every byte straight back, and waits for them. Target:
// one field (its two exchanges) at most 3 times the echo of the same two
// frames. Rounds of both alternate, because the machine's speed drifts.
//
// Works in `folder` (default /tmp/ombrex-bench-merge): `small` is the data
// folder of the delivered rows, `large` the same with twice `contacts` more
// contacts (half in each sample logical database, so the window's FITNESS
// database holds at least `contacts`).
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "contacts/Main.h"
#include "contacts/MergeServer.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/ipc/Conversation.h"
#include "platform/ipc/Service.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

const char* const kFieldNames[] = {"FirstName", "LastName", "Company", "Addr1", "City",
                                   "State",     "Zip",      "Phone1",  "Category", "User1"};
constexpr int kFieldCount = 10;

// A blocking peer of its own thread.
class Peer {
 public:
  bool open(const QString& path) {
    socket_.connectToServer(path);
    return socket_.waitForConnected(5000);
  }
  // Sends the frame and waits for `answerBytes` bytes back (an echo), or for
  // one whole answer frame when `answerBytes` is 0.
  bool exchange(const QByteArray& frame, qsizetype answerBytes, ipc::Message* answer = nullptr) {
    socket_.write(frame);
    if (!socket_.waitForBytesWritten(5000) && socket_.bytesToWrite() > 0) return false;
    if (answerBytes > 0) {
      qsizetype got = 0;
      while (got < answerBytes) {
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(5000)) return false;
        got += socket_.readAll().size();
      }
      return true;
    }
    ipc::Message m;
    for (;;) {
      reader_.append(socket_.readAll());
      const auto status = reader_.next(m);
      if (status == ipc::FrameReader::Ready) break;
      if (status == ipc::FrameReader::Bad || !socket_.waitForReadyRead(5000)) return false;
    }
    if (answer) *answer = m;
    return m.verb == ipc::Verb::Ack;
  }

 private:
  QLocalSocket socket_;
  ipc::FrameReader reader_;
};

// Runs the peer on a thread of its own while this thread serves.
void onPeerThread(const std::function<void()>& peer) {
  std::unique_ptr<QThread> t(QThread::create(peer));
  QEventLoop loop;
  QObject::connect(t.get(), &QThread::finished, &loop, &QEventLoop::quit);
  t->start();
  loop.exec();
  t->wait();
}

struct Round {
  double perField = 0;   // ms, execute + request
  bool ok = false;
};

// The merge: `contacts` contacts, ten fields each.
Round mergeRound(const QString& service, int contacts) {
  Round r;
  onPeerThread([&] {
    Peer fields, move;
    const QString path = ipc::servicePath(service);
    if (!fields.open(path) || !move.open(path)) return;
    if (!fields.exchange(ipc::encodeFrame({ipc::Verb::Connect, {QStringLiteral("DDESERVEDB")}}), 0) ||
        !move.exchange(ipc::encodeFrame({ipc::Verb::Connect, {QStringLiteral("DDEServeMove")}}), 0))
      return;
    const QByteArray request = ipc::encodeFrame({ipc::Verb::Request, {QStringLiteral("DDEALL")}});
    const QByteArray next = ipc::encodeFrame({ipc::Verb::Execute, {QStringLiteral("next")}});
    double fieldMs = 0;
    for (int c = 0; c < contacts; ++c) {
      for (const char* name : kFieldNames) {
        const QByteArray execute = ipc::encodeFrame({ipc::Verb::Execute, {QString::fromLatin1(name)}});
        const auto t0 = Clock::now();
        ipc::Message value;
        if (!fields.exchange(execute, 0) || !fields.exchange(request, 0, &value)) return;
        fieldMs += msSince(t0);
      }
      if (!move.exchange(next, 0)) return;
    }
    r.perField = fieldMs / (contacts * kFieldCount);
    r.ok = true;
  });
  return r;
}

// The same frames echoed by a bare local socket.
Round echoRound(int contacts) {
  const QString path = ipc::servicePath(QStringLiteral("bench-echo"));
  QLocalServer server;
  QLocalServer::removeServer(path);
  if (!server.listen(path)) return {};
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
    while (QLocalSocket* s = server.nextPendingConnection())
      QObject::connect(s, &QLocalSocket::readyRead, s, [s] { s->write(s->readAll()); });
  });
  Round r;
  onPeerThread([&] {
    Peer peer;
    if (!peer.open(path)) return;
    const QByteArray request = ipc::encodeFrame({ipc::Verb::Request, {QStringLiteral("DDEALL")}});
    double fieldMs = 0;
    for (int c = 0; c < contacts; ++c) {
      for (const char* name : kFieldNames) {
        const QByteArray execute = ipc::encodeFrame({ipc::Verb::Execute, {QString::fromLatin1(name)}});
        const auto t0 = Clock::now();
        if (!peer.exchange(execute, execute.size()) || !peer.exchange(request, request.size())) return;
        fieldMs += msSince(t0);
      }
    }
    r.perField = fieldMs / (contacts * kFieldCount);
    r.ok = true;
  });
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromStdString(bench::defaultWork("merge"));
  const int contacts = argc > 2 ? std::atoi(argv[2]) : 1000;
  bench::useWorkFolders(work);
  ui::Application app(argc, argv);

  const QString small = work + QStringLiteral("/small"), large = work + QStringLiteral("/large");
  if (!bench::prepareFromDelivered(argv[0], small, large, 2 * contacts, 0)) return 1;
  QFile ini(work + QStringLiteral("/home/obwin97.ini"));
  if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) ini.write("[Exit]\nAlways=0\nNever=1\n");
  ini.close();
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

  dbe::AliasRegistry::add("OMBRX", "PARADOX", large.toStdString());
  auto w = std::make_unique<TfrmMain>();
  w->show();
  QCoreApplication::processEvents();
  if (!w->mergeServer || !w->mergeServer->isListening()) {
    std::fprintf(stderr, "the merge server is not listening\n");
    return 1;
  }
  const int64_t inDatabase = w->tblContact->recordCount();
  std::printf("merging %d of the %lld contacts of the window's logical database, %d fields each\n", contacts,
              static_cast<long long>(inDatabase), kFieldCount);

  constexpr int kRounds = 5;
  std::vector<double> merge, echo;
  for (int r = 0; r < kRounds; ++r) {
    w->tblContact->first();
    const Round e = echoRound(contacts);
    const Round m = mergeRound(mergeserver::ServiceName(), contacts);
    if (!e.ok || !m.ok) {
      std::fprintf(stderr, "round %d failed (echo %d, merge %d)\n", r + 1, e.ok, m.ok);
      return 1;
    }
    echo.push_back(e.perField * 1000);
    merge.push_back(m.perField * 1000);
    std::printf("  round %d: field %.1f us, echo %.1f us\n", r + 1, merge.back(), echo.back());
  }
  const double me = median(merge), ec = median(echo);
  std::printf("per field (execute + request): merge server %.1f us, bare echo %.1f us\n", me, ec);
  bench::atMost("merge server field against the bare echo", me / ec, 3, "x");
  w->close();
  return bench::exitStatus();
}
