#pragma once
// Identity of a file's current content on disk (device, inode, size, change
// time), used to notice that another program has rewritten a shared file.
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace sys {

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;

  static FileStamp of(const QString& path) {
    FileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
      s.exists = true;
      s.dev = st.st_dev;
      s.ino = st.st_ino;
      s.size = st.st_size;
      s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
  }
};

}  // namespace sys
