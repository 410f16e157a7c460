#include "platform/zip/Archive.h"

#include "platform/sys/Disk.h"
#include "platform/sys/TestPoint.h"

#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace archive {
namespace {

qint64 g_failAfter = -1;
qint64 g_freeBytes = -1;

// One run's shared state: the byte counts behind the percentages, the first
// failure seen, and the cancel answer of the last report.
class Run {
 public:
  Run(const Progress& progress, qint64 total, bool writing)
      : progress_(progress), total_(total), failAfter_(writing ? g_failAfter : -1) {}

  // Counts `bytes` of the member; false when the run must stop.
  bool advance(const QString& member, qint64 done, qint64 size, qint64 bytes) {
    done_ += bytes;
    if (failAfter_ >= 0 && done_ > failAfter_) return fail(Status::WriteError, QStringLiteral("simulated write failure"));
    const int minor = size > 0 ? static_cast<int>(done * 100 / size) : 100;
    const int major = total_ > 0 ? static_cast<int>(done_ * 100 / total_) : 100;
    if (member == member_ && minor == minor_ && major == major_) return true;
    member_ = member;
    minor_ = minor;
    major_ = major;
    if (progress_.minor && !progress_.minor(member, minor)) return fail(Status::Cancelled, QString());
    if (progress_.major && !progress_.major(major)) return fail(Status::Cancelled, QString());
    return true;
  }

  // Notes the first failure of the run; always false.
  bool fail(Status status, const QString& detail) {
    if (result_.ok()) result_ = Result{status, detail};
    return false;
  }

  const Result& result() const { return result_; }

 private:
  const Progress& progress_;
  qint64 total_;
  qint64 failAfter_;
  qint64 done_ = 0;
  QString member_;
  int minor_ = -1;
  int major_ = -1;
  Result result_;
};

// A libzip source reading one file on disk and reporting to the run.
struct FileSource {
  std::string path;
  QString member;
  zip_uint64_t size = 0;
  time_t mtime = 0;
  Run* run = nullptr;
  FILE* file = nullptr;
  qint64 done = 0;
  zip_error_t error;
};

zip_int64_t fileSourceCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FileSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->file = std::fopen(s->path.c_str(), "rb");
      if (!s->file) {
        zip_error_set(&s->error, ZIP_ER_OPEN, errno);
        s->run->fail(Status::Failed, QStringLiteral("Cannot read %1: %2.")
                                         .arg(QString::fromStdString(s->path), QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
      }
      s->done = 0;
      if (!s->run->advance(s->member, 0, static_cast<qint64>(s->size), 0)) {
        zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      const size_t n = std::fread(data, 1, static_cast<size_t>(len), s->file);
      if (n == 0 && std::ferror(s->file)) {
        zip_error_set(&s->error, ZIP_ER_READ, errno);
        s->run->fail(Status::Failed, QStringLiteral("Cannot read %1.").arg(QString::fromStdString(s->path)));
        return -1;
      }
      s->done += static_cast<qint64>(n);
      testpoint::reach("archive.write");   // a piece of a member read into the new archive
      if (!s->run->advance(s->member, s->done, static_cast<qint64>(s->size), static_cast<qint64>(n))) {
        zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      if (s->file) std::fclose(s->file);
      s->file = nullptr;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      st->size = s->size;
      st->mtime = s->mtime;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      if (s->file) std::fclose(s->file);
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

QString libzipText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
  zip_error_fini(&e);
  return text;
}

// Replaces `to` by `from` (same folder).
bool renameOver(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

Result writeEmptyArchive(const QString& tmp) {
  // An archive without members is its end-of-central-directory record alone.
  static const char kEmpty[22] = {'P', 'K', 5, 6};
  QFile f(tmp);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(kEmpty, sizeof kEmpty) != sizeof kEmpty ||
      !f.flush()) {
    f.close();
    QFile::remove(tmp);
    return {Status::WriteError, f.errorString()};
  }
  return {};
}

// A zip opened for reading; errors mapped to the run's statuses.
struct Reader {
  zip_t* za = nullptr;
  ~Reader() {
    if (za) zip_discard(za);
  }
  Result open(const QString& archive) {
    if (!QFileInfo(archive).isFile()) return {Status::OpenError, archive};
    int err = 0;
    za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (za) return {};
    if (err == ZIP_ER_NOENT || err == ZIP_ER_OPEN) return {Status::OpenError, libzipText(err)};
    return {Status::ReadError, libzipText(err)};
  }
  bool member(zip_int64_t index, Member& m) const {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0) return false;
    m.name = QString::fromUtf8(st.name);
    m.size = static_cast<qint64>(st.size);
    m.folder = m.name.endsWith(QLatin1Char('/'));
    return true;
  }
};

Result readError(zip_t* za) { return {Status::ReadError, QString::fromLocal8Bit(zip_strerror(za))}; }

}  // namespace

bool isSafeMemberName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return false;
  QStringList parts = name.split(QLatin1Char('/'));
  if (name.endsWith(QLatin1Char('/'))) parts.removeLast();
  for (const QString& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  }
  return true;
}

Result writeArchive(const QString& archive, const std::vector<Item>& items, const Progress& progress) {
  const QFileInfo info(archive);
  const QString tmp = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                      QStringLiteral(".part-") + QString::number(::getpid());
  QFile::remove(tmp);

  Result result;
  if (items.empty()) {
    result = writeEmptyArchive(tmp);
  } else {
    qint64 total = 0;
    std::vector<FileSource*> sources;
    for (const Item& item : items) {
      struct stat sb {};
      const QByteArray path = QFile::encodeName(item.source);
      if (::stat(path.constData(), &sb) != 0 || !S_ISREG(sb.st_mode))
        return {Status::Failed, QStringLiteral("Cannot read %1.").arg(item.source)};
      total += sb.st_size;
      auto* s = new FileSource;
      s->path = path.toStdString();
      s->member = item.member;
      s->size = static_cast<zip_uint64_t>(sb.st_size);
      s->mtime = sb.st_mtime;
      zip_error_init(&s->error);
      sources.push_back(s);
    }
    Run run(progress, total, true);
    for (FileSource* s : sources) s->run = &run;

    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
      for (FileSource* s : sources) delete s;
      return {Status::WriteError, libzipText(err)};
    }
    size_t added = 0;
    for (; added < sources.size(); ++added) {
      FileSource* s = sources[added];
      const QByteArray member = s->member.toUtf8();
      zip_source_t* src = zip_source_function(za, fileSourceCallback, s);
      if (!src) break;
      const zip_int64_t index = zip_file_add(za, member.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index < 0) {
        zip_source_free(src);   // frees s
        ++added;
        break;
      }
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFREG | 0644) << 16);
    }
    if (added < sources.size()) {
      result = {Status::Failed, QString::fromLocal8Bit(zip_strerror(za))};
      zip_discard(za);
      for (size_t i = added; i < sources.size(); ++i) delete sources[i];
      QFile::remove(tmp);
      return result;
    }
    if (zip_close(za) != 0) {
      result = run.result();
      if (result.ok()) result = {Status::WriteError, QString::fromLocal8Bit(zip_strerror(za))};
      zip_discard(za);
      QFile::remove(tmp);
      return result;
    }
  }
  if (result.ok() && !renameOver(tmp, archive)) {
    result = {Status::WriteError, QString::fromLocal8Bit(std::strerror(errno))};
    QFile::remove(tmp);
  }
  return result;
}

Result listMembers(const QString& archive, std::vector<Member>& members) {
  members.clear();
  Reader r;
  if (Result res = r.open(archive); !res.ok()) return res;
  const zip_int64_t n = zip_get_num_entries(r.za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    Member m;
    if (!r.member(i, m)) return readError(r.za);
    members.push_back(m);
  }
  return {};
}

Result extractAll(const QString& archive, const QString& destination, const Progress& progress,
                  const std::function<bool(const QString& member)>& accept) {
  Reader r;
  if (Result res = r.open(archive); !res.ok()) return res;
  const zip_int64_t n = zip_get_num_entries(r.za, 0);

  // Every member is checked before anything is written.
  std::vector<Member> members;
  qint64 total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    Member m;
    if (!r.member(i, m)) return readError(r.za);
    if (!isSafeMemberName(m.name)) return {Status::Refused, m.name};
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(r.za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) != 0)
      return readError(r.za);
    if (opsys == ZIP_OPSYS_UNIX) {
      const unsigned type = (attributes >> 16) & S_IFMT;
      if (type != 0 && type != S_IFREG && type != S_IFDIR) return {Status::Refused, m.name};
    }
    if (accept && !accept(m.name)) return {Status::Refused, m.name};
    if (m.size < 0) return {Status::ReadError, m.name};
    total = m.size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + m.size;
    members.push_back(m);
  }

  // Room for all of it first: nothing is written that cannot be finished.
  const qint64 free = g_freeBytes >= 0 ? g_freeBytes : sys::freeBytes(destination);
  const qint64 margin = roomMargin(total);
  const qint64 need = total > std::numeric_limits<qint64>::max() - margin ? std::numeric_limits<qint64>::max()
                                                                          : total + margin;
  if (free >= 0 && total > 0 && need > free) return {Status::NoRoom, QString(), need, free};

  Run run(progress, total, false);
  const QDir dest(destination);
  std::vector<char> buffer(1 << 16);
  // Folders first, then the largest members: what a caller does with a
  // finished member (checking a table) runs beside the rest of the work.
  std::vector<zip_int64_t> order(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&members](zip_int64_t a, zip_int64_t b) {
    const Member& x = members[static_cast<size_t>(a)];
    const Member& y = members[static_cast<size_t>(b)];
    return x.folder != y.folder ? x.folder : x.size > y.size;
  });
  for (const zip_int64_t i : order) {
    const Member& m = members[static_cast<size_t>(i)];
    const QString target = dest.filePath(m.name);
    if (m.folder) {
      if (!QDir().mkpath(target)) return {Status::WriteError, target};
      continue;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) return {Status::WriteError, target};
    zip_file_t* zf = zip_fopen_index(r.za, static_cast<zip_uint64_t>(i), 0);
    if (!zf) return readError(r.za);
    QFile::remove(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      zip_fclose(zf);
      return {Status::WriteError, out.errorString()};
    }
    zip_stat_t st;
    if (zip_stat_index(r.za, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      zip_fclose(zf);
      return readError(r.za);
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 done = 0;
    for (;;) {
      const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
      if (got < 0) {
        Result res{Status::ReadError, QString::fromLocal8Bit(zip_file_strerror(zf))};
        zip_fclose(zf);
        return res;
      }
      if (got == 0) break;
      if (got > m.size - done) {
        zip_fclose(zf);
        out.close();
        QFile::remove(target);
        return {Status::ReadError, m.name};
      }
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
      if (out.write(buffer.data(), got) != got) {
        zip_fclose(zf);
        return {Status::WriteError, out.errorString()};
      }
      done += got;
      testpoint::reach("archive.extract");   // a piece of a member written out
      if (!run.advance(m.name, done, m.size, got)) {
        zip_fclose(zf);
        return run.result();
      }
    }
    const int closed = zip_fclose(zf);
    if (closed != 0) return {Status::ReadError, libzipText(closed)};
    // libzip does not check the data against the stored CRC itself.
    if (done != m.size || ((st.valid & ZIP_STAT_CRC) && crc != st.crc)) return {Status::ReadError, m.name};
    if (!out.flush()) return {Status::WriteError, out.errorString()};
    if (st.valid & ZIP_STAT_MTIME)
      out.setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime), QFileDevice::FileModificationTime);
    out.close();
    if (progress.extracted) progress.extracted(m.name, target);
  }
  return {};
}

qint64 roomMargin(qint64 bytes) { return bytes / 20 + (16 << 20); }

namespace testing {
void failWriteAfter(qint64 bytes) { g_failAfter = bytes; }
void setFreeBytes(qint64 bytes) { g_freeBytes = bytes; }
}  // namespace testing

}  // namespace archive
