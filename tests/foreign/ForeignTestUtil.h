#pragma once
// Small file helpers for the foreign-table tests.
#include "TestEnv.h"
#include "platform/dbe/Types.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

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

}  // namespace foreigntest
