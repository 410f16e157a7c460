#include "platform/zip/Archive.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/SaveFile.h"
#include "platform/sys/TestPoint.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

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

  // Notes the first failure of the run (`err`: the system's error behind
  // it); always false.
  bool fail(Status status, const QString& detail, int err = 0) {
    if (result_.ok()) result_ = Result::failure(status, detail, err);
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

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The system's error number a libzip error holds; 0 when it holds none.
int systemError(const zip_error_t* error) {
  return zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
}

// Opens an item's source for reading: a regular file, never through a link
// at its last step (the folders above a plain path are the caller's).
int openSource(const Item& item) {
  if (item.folder) return item.folder->openRegular(QFile::encodeName(item.source).toStdString(), O_RDONLY);
  std::string folder, name;
  sys::splitPath(QFile::encodeName(item.source).toStdString(), folder, name);
  const sys::OpenFolder parent = sys::OpenFolder::openFollowing(folder);
  if (!parent.ok()) return -1;
  return parent.openRegular(name, O_RDONLY);
}

QString sourceText(const Item& item) {
  return item.folder ? QString::fromStdString(item.folder->pathOf(QFile::encodeName(item.source).toStdString()))
                     : item.source;
}

// A libzip source reading one file on disk and reporting to the run. The
// file is opened when libzip starts on the member, so a long list never
// holds more than one open.
struct FileSource {
  Item item;
  QString shown;   // its path, for messages
  zip_uint64_t size = 0;
  time_t mtime = 0;
  Run* run = nullptr;
  int fd = -1;
  qint64 done = 0;
  zip_error_t error;

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

zip_int64_t fileSourceCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FileSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->fd = openSource(s->item);
      if (s->fd < 0) {
        const int err = errno;
        zip_error_set(&s->error, ZIP_ER_OPEN, err);
        s->run->fail(Status::Failed, QStringLiteral("Cannot read %1: %2.").arg(s->shown, errnoText(err)), err);
        return -1;
      }
      s->done = 0;
      if (!s->run->advance(s->item.member, 0, static_cast<qint64>(s->size), 0)) {
        zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      ssize_t n;
      do {
        n = ::read(s->fd, data, static_cast<size_t>(std::min<zip_uint64_t>(len, 1 << 20)));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        const int err = errno;
        zip_error_set(&s->error, ZIP_ER_READ, err);
        s->run->fail(Status::Failed, QStringLiteral("Cannot read %1: %2.").arg(s->shown, errnoText(err)), err);
        return -1;
      }
      s->done += static_cast<qint64>(n);
      testpoint::reach("archive.write");   // a piece of a member read into the new archive
      if (!s->run->advance(s->item.member, s->done, static_cast<qint64>(s->size), static_cast<qint64>(n))) {
        zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      s->close();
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
      s->close();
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

// The new archive as libzip writes it: the work file already made and
// open, so libzip never makes, renames or removes a file by its path. It
// starts as a missing archive (nothing to read); writing goes to the start
// of the file.
struct OutputFile {
  int fd = -1;
  zip_error_t error;
};

zip_int64_t outputCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* o = static_cast<OutputFile*>(state);
  const auto failed = [o](int code) {
    zip_error_set(&o->error, code, errno);
    return zip_int64_t{-1};
  };
  switch (cmd) {
    case ZIP_SOURCE_STAT:
      // No archive there yet: libzip makes a new one.
      zip_error_set(&o->error, ZIP_ER_READ, ENOENT);
      return -1;
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      if (::ftruncate(o->fd, 0) != 0 || ::lseek(o->fd, 0, SEEK_SET) != 0) return failed(ZIP_ER_WRITE);
      return 0;
    case ZIP_SOURCE_WRITE: {
      if (!sys::writeAll(o->fd, data, static_cast<size_t>(len))) return failed(ZIP_ER_WRITE);
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &o->error);
      if (!args) return -1;
      if (::lseek(o->fd, static_cast<off_t>(args->offset), args->whence) < 0) return failed(ZIP_ER_SEEK);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      const off_t at = ::lseek(o->fd, 0, SEEK_CUR);
      if (at < 0) return failed(ZIP_ER_TELL);
      return static_cast<zip_int64_t>(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      if (::fsync(o->fd) != 0) return failed(ZIP_ER_WRITE);
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&o->error, data, len);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
      zip_error_set(&o->error, ZIP_ER_OPNOTSUPP, 0);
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

// The archive's work file: made new in the open folder under a name of
// this process (".NAME.part-<pid>.XXXXXX", so that the next start can tell
// one left by an ended run), removed again unless it was put in place.
class WorkFile {
 public:
  WorkFile(const sys::OpenFolder& folder, const QString& archiveName) : folder_(folder) {
    const std::string prefix = "." + QFile::encodeName(archiveName).toStdString() + ".part-" +
                               std::to_string(::getpid()) + ".";
    fd_ = folder_.createWorkFile(prefix, &name_, 0666);
    if (fd_ < 0) error_ = errno;
  }
  ~WorkFile() {
    if (fd_ >= 0) {
      if (stillOurs()) folder_.removeFile(name_);
      ::close(fd_);
    }
  }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }

  // Puts the finished file in place of `archiveName`: only while its name
  // still leads to this file (another user may rename entries of a shared
  // folder), and only through the open folder.
  Result commit(const QString& archiveName) {
    if (!stillOurs())
      return {Status::Failed, QStringLiteral("Cannot write %1: its work file %2 was moved or replaced while it was "
                                             "written.")
                                  .arg(pathOf(archiveName), QString::fromStdString(folder_.pathOf(name_)))};
    if (!folder_.rename(name_, folder_, QFile::encodeName(archiveName).toStdString())) {
      const int err = errno;
      return Result::failure(Status::WriteError, errnoText(err), err);
    }
    folder_.sync();
    ::close(fd_);
    fd_ = -1;
    return {};
  }

  QString pathOf(const QString& name) const {
    return QString::fromStdString(folder_.pathOf(QFile::encodeName(name).toStdString()));
  }

 private:
  bool stillOurs() const { return folder_.entryIs(name_, fd_); }

  const sys::OpenFolder& folder_;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
};


// A zip opened for reading; errors mapped to the run's statuses.
struct Reader {
  zip_t* za = nullptr;
  ~Reader() {
    if (za) zip_discard(za);
  }
  Result open(const QString& archive) {
    if (!QFileInfo(archive).isFile()) return {Status::OpenError, archive};
    // Opened through its folder: a backup folder may be shared, and another
    // user's link at an archive's name is not followed into a file of the
    // user's.
    const int fd = sys::openSavedFile(archive);
    if (fd < 0) return {Status::OpenError, QString::fromLocal8Bit(std::strerror(errno))};
    int err = 0;
    za = zip_fdopen(fd, ZIP_CHECKCONS, &err);
    if (!za) ::close(fd);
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

Result writeArchive(const sys::OpenFolder& folder, const QString& name, const std::vector<Item>& items,
                    const Progress& progress) {
  if (!folder.ok()) return {Status::WriteError, QString::fromStdString(folder.path())};
  // Every source is looked at first: a regular file, not a link.
  qint64 total = 0;
  std::vector<FileSource*> sources;
  const auto dropSources = [&sources](size_t from) {
    for (size_t i = from; i < sources.size(); ++i) delete sources[i];
  };
  for (const Item& item : items) {
    struct stat sb {};
    bool seen = false;
    if (item.folder) {
      seen = item.folder->entryStatus(QFile::encodeName(item.source).toStdString(), sb);
    } else {
      seen = ::lstat(QFile::encodeName(item.source).constData(), &sb) == 0;
    }
    if (!seen || !S_ISREG(sb.st_mode)) {
      dropSources(0);
      return {Status::Failed, QStringLiteral("Cannot read %1.").arg(sourceText(item))};
    }
    total += sb.st_size;
    auto* s = new FileSource;
    s->item = item;
    s->shown = sourceText(item);
    s->size = static_cast<zip_uint64_t>(sb.st_size);
    s->mtime = sb.st_mtime;
    zip_error_init(&s->error);
    sources.push_back(s);
  }

  WorkFile work(folder, name);
  if (work.fd() < 0) {
    dropSources(0);
    return Result::failure(Status::WriteError, errnoText(work.error()), work.error());
  }
  if (items.empty()) {
    // An archive without members is its end-of-central-directory record alone.
    static const char kEmpty[22] = {'P', 'K', 5, 6};
    if (!sys::writeAll(work.fd(), kEmpty, sizeof kEmpty) || ::fsync(work.fd()) != 0) {
      const int err = errno;
      return Result::failure(Status::WriteError, errnoText(err), err);
    }
    return work.commit(name);
  }

  Run run(progress, total, true);
  for (FileSource* s : sources) s->run = &run;
  OutputFile out;
  out.fd = work.fd();
  zip_error_init(&out.error);
  zip_error_t openError;
  zip_error_init(&openError);
  zip_source_t* target = zip_source_function_create(outputCallback, &out, &openError);
  zip_t* za = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
  if (!za) {
    if (target) zip_source_free(target);
    dropSources(0);
    const Result failed = Result::failure(Status::WriteError, QString::fromLocal8Bit(zip_error_strerror(&openError)),
                                         systemError(&openError));
    zip_error_fini(&openError);
    zip_error_fini(&out.error);
    return failed;
  }
  zip_error_fini(&openError);
  Result result;
  size_t added = 0;
  for (; added < sources.size(); ++added) {
    FileSource* s = sources[added];
    const QByteArray member = s->item.member.toUtf8();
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
    result = Result::failure(Status::Failed, QString::fromLocal8Bit(zip_strerror(za)), systemError(zip_get_error(za)));
    zip_discard(za);
    dropSources(added);
  } else if (zip_close(za) != 0) {
    result = run.result();
    if (result.ok())
      result = Result::failure(Status::WriteError, QString::fromLocal8Bit(zip_strerror(za)), systemError(zip_get_error(za)));
    zip_discard(za);
  }
  zip_error_fini(&out.error);
  if (!result.ok()) return result;
  return work.commit(name);
}

Result writeArchive(const QString& archive, const std::vector<Item>& items, const Progress& progress) {
  const QFileInfo info(archive);
  const sys::OpenFolder folder = sys::OpenFolder::openFollowing(QFile::encodeName(info.absolutePath()).toStdString());
  if (!folder.ok()) {
    const int err = errno;
    return Result::failure(Status::WriteError,
                           QStringLiteral("%1: %2").arg(info.absolutePath(),
                                                        QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(err))),
                           err);
  }
  return writeArchive(folder, info.fileName(), items, progress);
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

namespace {

// The folders of the members, opened once each below the destination:
// made when missing, never entered through a link.
class FolderTree {
 public:
  explicit FolderTree(const sys::OpenFolder& root) : root_(root) {}

  // The open folder `path` ("a/b", "" for the destination), or nullptr with
  // *problem set.
  const sys::OpenFolder* reach(const QString& path, Result* problem) {
    if (path.isEmpty()) return &root_;
    if (auto it = opened_.find(path); it != opened_.end()) return &it->second;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const sys::OpenFolder* parent = reach(slash < 0 ? QString() : path.left(slash), problem);
    if (!parent) return nullptr;
    const std::string name = QFile::encodeName(slash < 0 ? path : path.mid(slash + 1)).toStdString();
    sys::OpenFolder folder = parent->child(name);
    if (!folder.ok() && errno == ENOENT) {
      folder = parent->makeFolder(name, 0777);
      if (!folder.ok() && errno == EEXIST) folder = parent->child(name);
    }
    if (!folder.ok()) {
      const int err = errno;
      const QString where = QString::fromStdString(parent->pathOf(name));
      *problem = Result::failure(
          Status::Failed,
          QStringLiteral("Cannot write %1: %2.")
              .arg(where, err == ENOTDIR ? QStringLiteral("it is not a folder") : errnoText(err)),
          err, where);
      return nullptr;
    }
    return &opened_.emplace(path, std::move(folder)).first->second;
  }

 private:
  const sys::OpenFolder& root_;
  std::map<QString, sys::OpenFolder> opened_;
};

// A new file `name` in `folder` for a member; a regular file of that name
// is replaced, anything else stays and refuses.
int createMemberFile(const sys::OpenFolder& folder, const std::string& name) {
  int fd = folder.createFile(name, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  if (!folder.removeFile(name)) {
    errno = EEXIST;
    return -1;
  }
  return folder.createFile(name, 0666);
}

}  // namespace

Result extractAll(const QString& archive, const sys::OpenFolder& destination, const Progress& progress,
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
  if (!destination.ok()) return {Status::WriteError, QString::fromStdString(destination.path())};

  // Room for all of it first: nothing is written that cannot be finished.
  qint64 free = g_freeBytes;
  if (free < 0) {
    struct statvfs vs {};
    if (::fstatvfs(destination.fd(), &vs) == 0)
      free = static_cast<qint64>(vs.f_bavail) * static_cast<qint64>(vs.f_frsize ? vs.f_frsize : vs.f_bsize);
  }
  const qint64 margin = roomMargin(total);
  const qint64 need = total > std::numeric_limits<qint64>::max() - margin ? std::numeric_limits<qint64>::max()
                                                                          : total + margin;
  if (free >= 0 && total > 0 && need > free) return {Status::NoRoom, QString(), need, free};

  Run run(progress, total, false);
  FolderTree folders(destination);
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
    Result problem;
    if (m.folder) {
      if (!folders.reach(m.name.chopped(1), &problem)) return problem;
      continue;
    }
    const int slash = m.name.lastIndexOf(QLatin1Char('/'));
    const sys::OpenFolder* folder = folders.reach(slash < 0 ? QString() : m.name.left(slash), &problem);
    if (!folder) return problem;
    const std::string fileName = QFile::encodeName(m.name.mid(slash + 1)).toStdString();
    const QString target = QString::fromStdString(folder->pathOf(fileName));
    zip_stat_t st;
    if (zip_stat_index(r.za, static_cast<zip_uint64_t>(i), 0, &st) != 0) return readError(r.za);
    zip_file_t* zf = zip_fopen_index(r.za, static_cast<zip_uint64_t>(i), 0);
    if (!zf) return readError(r.za);
    const int out = createMemberFile(*folder, fileName);
    if (out < 0) {
      const int err = errno;
      zip_fclose(zf);
      return Result::failure(Status::Failed, QStringLiteral("Cannot write %1: %2.").arg(target, errnoText(err)), err,
                             target);
    }
    // The file as far as it was written goes again when the member fails.
    const auto fail = [&](Result res) {
      ::close(out);
      folder->removeFile(fileName);
      return res;
    };
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 done = 0;
    for (;;) {
      const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
      if (got < 0) {
        Result res{Status::ReadError, QString::fromLocal8Bit(zip_file_strerror(zf))};
        zip_fclose(zf);
        return fail(res);
      }
      if (got == 0) break;
      if (got > m.size - done) {
        zip_fclose(zf);
        return fail({Status::ReadError, m.name});
      }
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
      if (!sys::writeAll(out, buffer.data(), static_cast<size_t>(got))) {
        const int err = errno;
        zip_fclose(zf);
        return fail(Result::failure(Status::WriteError, errnoText(err), err));
      }
      done += got;
      testpoint::reach("archive.extract");   // a piece of a member written out
      if (!run.advance(m.name, done, m.size, got)) {
        zip_fclose(zf);
        return fail(run.result());
      }
    }
    const int closed = zip_fclose(zf);
    if (closed != 0) return fail({Status::ReadError, libzipText(closed)});
    // libzip does not check the data against the stored CRC itself.
    if (done != m.size || ((st.valid & ZIP_STAT_CRC) && crc != st.crc)) return fail({Status::ReadError, m.name});
    if (st.valid & ZIP_STAT_MTIME) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, {st.mtime, 0}};
      ::futimens(out, times);
    }
    if (::close(out) != 0) {
      const int err = errno;
      folder->removeFile(fileName);
      return Result::failure(Status::WriteError, errnoText(err), err);
    }
    if (progress.extracted) progress.extracted(m.name, target);
  }
  return {};
}

Result extractAll(const QString& archive, const QString& destination, const Progress& progress,
                  const std::function<bool(const QString& member)>& accept) {
  return extractAll(archive, sys::OpenFolder::openFollowing(QFile::encodeName(destination).toStdString()), progress,
                    accept);
}

qint64 roomMargin(qint64 bytes) { return bytes / 20 + (16 << 20); }

namespace testing {
void failWriteAfter(qint64 bytes) { g_failAfter = bytes; }
void setFreeBytes(qint64 bytes) { g_freeBytes = bytes; }
}  // namespace testing

}  // namespace archive
