// The table engine's writes between programs: what a single post costs
// (every commit synced, the folder included), and how long another
// program's single post waits while a bulk writer (an import) runs.
//
//   build/bench/bench_sharing [folder]
//
// The bulk writer is a forked child that posts contact-like rows in one bulk
// scope until the parent has made at least 1,000 single posts, one every
// 10 ms, and reports the waits' median, 99th percentile and maximum.
#include "bench/Target.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

dbe::TableSchema schema() {
  using dbe::FieldType;
  dbe::TableSchema s;
  s.fields = {{"Recno", FieldType::Alpha, 21},    {"DB", FieldType::Alpha, 8},        {"LastName", FieldType::Alpha, 30},
              {"FirstName", FieldType::Alpha, 30}, {"Company", FieldType::Alpha, 40}, {"City", FieldType::Alpha, 30},
              {"Notes", FieldType::Memo, 240}};
  s.keyFieldCount = 1;
  dbe::IndexDef ix;
  ix.name = "LastFirst";
  ix.fields = {"DB", "LastName", "FirstName"};
  ix.caseInsensitive = true;
  s.indexes = {ix};
  return s;
}

void post(dbe::Cursor& c, const std::string& key) {
  c.insert();
  c.fieldByName("Recno").setAsString(key);
  c.fieldByName("DB").setAsString("MAIN");
  c.fieldByName("LastName").setAsString("Name" + key);
  c.fieldByName("FirstName").setAsString("Ann");
  c.fieldByName("Company").setAsString("Company of " + key);
  c.fieldByName("City").setAsString("Boston");
  c.fieldByName("Notes").setAsString(std::string(120, 'n'));
  c.post();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? std::string(argv[1]) : bench::defaultWork("sharing");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // Made in a child, so that the children below start from a clean slate.
    const pid_t p = ::fork();
    if (p == 0) {
      dbe::Session::instance().databaseAt(dir).createTable("CONTACT", schema());
      ::_exit(0);
    }
    ::waitpid(p, nullptr, 0);
  }

  // 1. Single posts, each its own synced transaction.
  {
    const pid_t p = ::fork();
    if (p == 0) {
      auto c = dbe::Session::instance().databaseAt(dir).table("contact");
      c->open();
      const int n = 300;
      const auto start = Clock::now();
      for (int i = 0; i < n; ++i) post(*c, "S" + std::to_string(100000 + i));
      std::printf("single post: %.2f ms (mean of %d)\n", ms(Clock::now() - start) / n, n);
      std::fflush(stdout);
      ::_exit(0);
    }
    ::waitpid(p, nullptr, 0);
  }

  // 2. Another program's single posts while a bulk writer runs: the writer
  // tells when it has started (`started`) and goes on until told to stop
  // (`stop`, read between its rows).
  constexpr int kSamples = 1000;
  int started[2], stop[2];
  if (::pipe(started) != 0 || ::pipe(stop) != 0) return 1;
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(started[0]);
    ::close(stop[1]);
    auto c = dbe::Session::instance().databaseAt(dir).table("contact");
    c->open();
    const auto start = Clock::now();
    int rows = 0;
    {
      auto bulk = c->database().bulk("contact");
      for (;; ++rows) {
        post(*c, "B" + std::to_string(10000000 + rows));
        if (rows == 100 && ::write(started[1], "x", 1) != 1) ::_exit(1);
        pollfd told{stop[0], POLLIN, 0};
        if (rows % 32 == 0 && ::poll(&told, 1, 0) > 0) break;
      }
      bulk.end();
    }
    const double seconds = ms(Clock::now() - start) / 1000;
    std::printf("bulk writer: %d rows in %.2f s = %.0f rows/s\n", rows, seconds, rows / seconds);
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(started[1]);
  ::close(stop[0]);
  char ch;
  if (::read(started[0], &ch, 1) != 1) return 1;
  std::vector<double> waits;
  int failed = 0;
  {
    auto c = dbe::Session::instance().databaseAt(dir).table("contact");
    c->open();
    for (int i = 0; static_cast<int>(waits.size()) < kSamples; ++i) {
      int status = 0;
      if (::waitpid(writer, &status, WNOHANG) == writer) {
        std::fprintf(stderr, "the bulk writer ended early\n");
        return 1;
      }
      const auto start = Clock::now();
      try {
        post(*c, "W" + std::to_string(100000 + i));
        waits.push_back(ms(Clock::now() - start));
      } catch (const dbe::Error& e) {
        ++failed;
        c->cancel();
      }
      ::usleep(10000);
    }
  }
  if (::write(stop[1], "x", 1) != 1) return 1;
  ::waitpid(writer, nullptr, 0);
  std::sort(waits.begin(), waits.end());
  if (waits.empty()) return 1;
  auto at = [&](double q) { return waits[std::min(waits.size() - 1, static_cast<size_t>(q * waits.size()))]; };
  std::printf("single posts during the bulk writer: %zu done, %d failed; wait median %.1f ms, 99th percentile %.1f ms, "
              "max %.1f ms\n",
              waits.size(), failed, at(0.5), at(0.99), waits.back());
  bench::atMost("99th percentile of another program's post during a bulk writer", at(0.99), 250, " ms");
  return bench::exitStatus();
}
