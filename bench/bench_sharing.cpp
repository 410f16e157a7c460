// The table engine's writes between programs: what a single post costs
// (every commit synced, the folder included), and how long another
// program's single post waits while a bulk writer (an import) runs.
//
//   build/bench/bench_sharing [folder]
//
// The bulk writer is a forked child that posts 100,000 contact-like rows in
// one bulk scope; the parent makes one single post every 20 ms meanwhile and
// reports the waits' median, 99th percentile and maximum.
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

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
  const std::string dir = argc > 1 ? argv[1] : "/tmp/ombrex-bench-sharing";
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

  // 2. Another program's single posts while a bulk writer runs.
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(fds[0]);
    auto c = dbe::Session::instance().databaseAt(dir).table("contact");
    c->open();
    const auto start = Clock::now();
    {
      auto bulk = c->database().bulk("contact");
      for (int i = 0; i < 100000; ++i) {
        post(*c, "B" + std::to_string(1000000 + i));
        if (i == 100 && ::write(fds[1], "x", 1) != 1) ::_exit(1);
      }
      bulk.end();
    }
    std::printf("bulk writer: 100000 rows in %.2f s = %.0f rows/s\n", ms(Clock::now() - start) / 1000,
                100000 / (ms(Clock::now() - start) / 1000));
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(fds[1]);
  char ch;
  if (::read(fds[0], &ch, 1) != 1) return 1;
  std::vector<double> waits;
  int failed = 0;
  {
    auto c = dbe::Session::instance().databaseAt(dir).table("contact");
    c->open();
    for (int i = 0;; ++i) {
      int status = 0;
      if (::waitpid(writer, &status, WNOHANG) == writer) break;
      const auto start = Clock::now();
      try {
        post(*c, "W" + std::to_string(100000 + i));
        waits.push_back(ms(Clock::now() - start));
      } catch (const dbe::Error& e) {
        ++failed;
        c->cancel();
      }
      ::usleep(20000);
    }
  }
  std::sort(waits.begin(), waits.end());
  if (waits.empty()) return 1;
  auto at = [&](double q) { return waits[std::min(waits.size() - 1, static_cast<size_t>(q * waits.size()))]; };
  std::printf("single posts during the bulk writer: %zu done, %d failed; wait median %.1f ms, 99th percentile %.1f ms, "
              "max %.1f ms\n",
              waits.size(), failed, at(0.5), at(0.99), waits.back());
  return 0;
}
