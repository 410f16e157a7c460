#pragma once
// The fuzz input is a table file and, after a marker line, its memo file.
// Both are written to a private folder in shared memory for the reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fuzzfiles {

inline const std::string& folder() {
  static const std::string dir = [] {
    char templ[] = "/dev/shm/ombrex-fuzz-XXXXXX";
    const char* made = ::mkdtemp(templ);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

inline void write(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// Writes table and memo files named base.tableExt and base.memoExt; the
// memo file is left out when the input has no marker.
inline std::string place(const uint8_t* data, size_t size, const char* tableExt, const char* memoExt,
                         std::string_view marker) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find(marker);
  const std::string table = folder() + "/T." + tableExt;
  const std::string memo = folder() + "/T." + memoExt;
  write(table, in.substr(0, cut));
  if (cut == std::string_view::npos) {
    ::unlink(memo.c_str());
  } else {
    write(memo, in.substr(cut + marker.size()));
  }
  return table;
}

}  // namespace fuzzfiles
