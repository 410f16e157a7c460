#pragma once
// The engine session: one per process. It knows the registered table
// passwords, the date formats used for text conversions and filter literals,
// the databases (data folders) in use and the open table files, which all
// cursors of the process on one table share.
//
// The engine is used from one thread (the program's UI thread).
#include "platform/dbe/Types.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace dbe {

class Cursor;
class Database;
struct DateFormats;
enum class OpenMode;
namespace detail {
class TableHandle;
}

struct EngineVersion {
  int engineVersion = 0;
  int interfaceLevel = 0;
  Date date;
  Time time;
};

class Session {
 public:
  static Session& instance();

  // Registers a table password; never fails. Protected tables open only when
  // one of the registered passwords is theirs.
  void addPassword(std::string_view password);
  void removeAllPasswords();
  bool knowsPasswordHash(std::string_view hash) const;

  EngineVersion version() const;

  // The folder of the lock file (the first data folder the session used) and
  // the user's private folder for temporary files (empty when it is refused;
  // scratch copies of tables go into private folders beside the tables).
  std::string netDir() const;
  std::string privateDir() const;

  // Formats for text conversions of dates, times and numbers (fields, filter
  // literals, range values given as text).
  void setDateFormats(std::string shortDate, std::string longTime, char dateSep, char decimalSep);
  const DateFormats& dateFormats() const;

  // How long a write waits for another program's write or read before it
  // fails with TableBusy (5 s).
  void setBusyTimeout(int ms);
  int busyTimeout() const { return busyTimeoutMs_; }
  // How long the commit of rows already written keeps trying while other
  // programs read the table (2 minutes); only then are the rows given up.
  void setCommitWait(int ms);
  int commitWait() const { return commitWaitMs_; }
  // Called between the attempts of a waiting commit, so that a program can
  // keep its window alive; the engine refuses writes to the table from
  // inside it (TableBusy).
  void setWaitHook(std::function<void()> hook);
  void callWaitHook() const;

  // The database an alias points at (AliasNotFound), or the one of a folder.
  Database& database(std::string_view alias);
  Database& databaseAt(std::string_view folder);

  // Opens a table file by its path (resolved without regard to case).
  std::unique_ptr<Cursor> openFile(std::string_view path, OpenMode mode);

  // The process's open table file at `path`, opened on first use. Engine internal.
  std::shared_ptr<detail::TableHandle> handle(const std::string& path);
  std::shared_ptr<detail::TableHandle> findHandle(const std::string& path) const;
  // Commits the pending bulk rows of every open table in `folder` (all when empty).
  void saveChanges(const std::string& folder);

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  Session();
  ~Session();

  std::set<std::string> passwordHashes_;
  std::unique_ptr<DateFormats> formats_;
  std::map<std::string, std::unique_ptr<Database>> databases_;   // by real folder path
  std::map<std::string, std::weak_ptr<detail::TableHandle>> handles_;
  int handlesPid_ = 0;   // the process the open table files belong to
  std::string netDir_;
  int busyTimeoutMs_ = 5000;
  int commitWaitMs_ = 120000;
  std::function<void()> waitHook_;
};

// The hash under which a table keeps its password.
std::string tablePasswordHash(std::string_view password);

}  // namespace dbe
