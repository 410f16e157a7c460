#pragma once
// Small file helpers for the foreign-table tests.
#include "TestEnv.h"
#include "platform/dbe/Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace foreigntest {

inline std::string scratch(const std::string& name) { return testenv::scratchDir().toStdString() + "/" + name; }

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void put16le(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void put32le(std::string& b, size_t at, uint32_t v) {
  put16le(b, at, v & 0xFFFF);
  put16le(b, at + 2, v >> 16);
}

// Runs body and returns the code of the engine error it raised (raised is
// set), or Code::Unknown when it raised none.
inline dbe::Code errorCode(const std::function<void()>& body, bool& raised, std::string& message) {
  raised = false;
  try {
    body();
  } catch (const dbe::Error& e) {
    raised = true;
    message = e.what();
    return e.code();
  }
  return dbe::Code::Unknown;
}

// One way of damaging a table: `edit` changes the bytes of the table file and
// of its memo file; a memo file set to "<none>" is left out altogether.
struct Damage {
  const char* what;
  std::function<void(std::string& table, std::string& memo)> edit;
  dbe::Code want;
};

// For every damage: writes the edited copies of `table0` and `memo0` as the
// scratch files `brokenTable` and `brokenMemo`, runs `read` on the table's
// path and expects the engine error `want`, with a message that names the
// file (the names contain "BROKEN").
inline void expectDamageErrors(const std::vector<Damage>& damages, const std::string& table0, const std::string& memo0,
                               const std::string& brokenTable, const std::string& brokenMemo,
                               const std::function<void(const std::string& path)>& read) {
  for (const auto& c : damages) {
    std::string table = table0, memo = memo0;
    c.edit(table, memo);
    const std::string path = scratch(brokenTable);
    writeAll(path, table);
    std::filesystem::remove(scratch(brokenMemo));
    if (memo != "<none>") writeAll(scratch(brokenMemo), memo);
    bool raised;
    std::string message;
    const dbe::Code code = errorCode([&] { read(path); }, raised, message);
    EXPECT_TRUE(raised) << c.what;
    EXPECT_EQ(code, c.want) << c.what << ": " << message;
    EXPECT_NE(message.find("BROKEN"), std::string::npos) << c.what << ": " << message;
  }
}

}  // namespace foreigntest
