#pragma once
// The per-user store of keys and text values that stands in for the
// registry's HKEY_CURRENT_USER branch (window placements, grid selections).
//
// - A key path names nested keys separated by '\' or '/'; empty segments are
//   ignored, so "a\\b", "/a/b/" and "a/b" are the same key, and the empty path
//   is the root. Key and value names are matched without regard to case and
//   keep the spelling they were created with. The empty value name is the
//   key's default value.
// - Values are texts of any content (line breaks and surrounding blanks are
//   kept); readInteger/writeInteger store decimal text.
// - Reads never fail: a missing key or value gives an empty text (or the
//   default). A write creates the keys on its path.
// - The store is one JSON file, by default userstore.json in
//   sys::userConfigDir(). Every write re-reads the file under a lock file,
//   applies the change and replaces the file atomically, so the programs of
//   the system share it. A write that cannot be saved raises RegistryError and
//   leaves the file as it was; a folder that cannot be written is named as
//   the reason at once, and only a lock file another program holds is
//   reported as a lock.
// - A store that others could have written (a file of another user's, or
//   one the group or others may write, or in a folder they may change: see
//   sys::readUserConfigFile) is not used: it reads as empty and a write
//   raises RegistryError naming the file and what is wrong with it.
// - A damaged file reads as an empty store; the first write moves it aside to
//   <file>.damaged before saving, so nothing in it is lost.
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace sys {

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UserStore {
 public:
  // An empty file name uses userConfigDir()/userstore.json.
  explicit UserStore(const QString& fileName = QString());
  ~UserStore();
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;

  QString fileName() const;

  bool keyExists(const QString& keyPath) const;
  // True when the key exists; with `canCreate` a missing key (and the keys
  // above it) is created first.
  bool openKey(const QString& keyPath, bool canCreate);
  bool valueExists(const QString& keyPath, const QString& valueName) const;

  QString readString(const QString& keyPath, const QString& valueName) const;
  int readInteger(const QString& keyPath, const QString& valueName, int defaultValue) const;
  void writeString(const QString& keyPath, const QString& valueName, const QString& value);
  void writeInteger(const QString& keyPath, const QString& valueName, int value);

  // False when there was nothing to delete. Deleting a key deletes its subkeys.
  bool deleteValue(const QString& keyPath, const QString& valueName);
  bool deleteKey(const QString& keyPath);

  QStringList subKeyNames(const QString& keyPath) const;
  QStringList valueNames(const QString& keyPath) const;

  // The segments of a key path, as described above.
  static QStringList splitKeyPath(const QString& keyPath);

 private:
  struct Data;
  std::unique_ptr<Data> d;
};

}  // namespace sys
