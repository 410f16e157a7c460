/*
 * Keeps the per-user store as a tree of Node built from the JSON file and writes changes back to
 * that file. Readers call Data::refresh, which reloads only when the file's FileStamp differs from
 * the one last loaded. Writers go through Data::update, which in order checks the file and its
 * folder, takes the lock file, reloads, applies the change, moves a damaged file aside, saves the
 * whole file and records the new stamp. The fields root, stamp, damaged and refused are shared by
 * every method and are reset together by load.
 */
#include "platform/sys/UserStore.h"

#include "platform/sys/FileStamp.h"
#include "platform/sys/Paths.h"
#include "platform/sys/SaveFile.h"
#include "platform/sys/UserConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLockFile>
#include <QRegularExpression>

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

namespace sys {

namespace {

// Used for both key and value names, so "Width" and "width" are the same entry.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// One key: its values as (name, text) pairs in the order they were added, and its subkeys.
struct Node {
  QString name;
  QList<std::pair<QString, QString>> values;
  std::vector<Node> keys;

  // Returns the first match. The pointer points into `keys`, so a push_back on this node's `keys`
  // can invalidate it.
  Node* child(const QString& n) {
    for (Node& k : keys) {
      if (sameName(k.name, n)) return &k;
    }
    return nullptr;
  }
  // The const_cast only reuses the search; nothing is modified.
  const Node* child(const QString& n) const { return const_cast<Node*>(this)->child(n); }

  int valueIndex(const QString& n) const {
    for (int i = 0; i < values.size(); ++i) {
      if (sameName(values[i].first, n)) return i;
    }
    return -1;
  }
};

// Only scalars become text. A double uses 17 significant digits, so 42.0 gives "42". A bool gives
// "1" or "0". Null, arrays and objects set `*ok` false, and the caller drops them.
QString valueText(const QJsonValue& v, bool* ok) {
  *ok = true;
  switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: *ok = false; return QString();
  }
}

// Merges into `node` rather than replacing it. A value whose name already exists in another case
// is skipped, so the first one kept wins. Subkeys whose names differ only by case merge into one
// Node. Empty key names and non-object entries are ignored.
void fromJson(const QJsonObject& obj, Node& node) {
  const QJsonObject values = obj.value(QLatin1String("values")).toObject();
  for (auto it = values.begin(); it != values.end(); ++it) {
    bool ok = false;
    const QString text = valueText(it.value(), &ok);
    if (ok && node.valueIndex(it.key()) < 0) node.values.append({it.key(), text});
  }
  const QJsonObject keys = obj.value(QLatin1String("keys")).toObject();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (!it.value().isObject() || it.key().isEmpty()) continue;
    Node* existing = node.child(it.key());
    if (!existing) {
      // push_back may reallocate, so the pointer is taken from back() only after the push.
      node.keys.push_back(Node{it.key(), {}, {}});
      existing = &node.keys.back();
    }
    fromJson(it.value().toObject(), *existing);
  }
}

// Every value is written as a JSON string, so a number read in is saved back as text. A node with
// neither values nor keys becomes {}.
QJsonObject toJson(const Node& node) {
  QJsonObject obj;
  if (!node.values.isEmpty()) {
    QJsonObject values;
    for (const auto& [name, text] : node.values) values.insert(name, text);
    obj.insert(QLatin1String("values"), values);
  }
  if (!node.keys.empty()) {
    QJsonObject keys;
    for (const Node& k : node.keys) keys.insert(k.name, toJson(k));
    obj.insert(QLatin1String("keys"), keys);
  }
  return obj;
}

}  // namespace

struct UserStore::Data {
  QString path;
  Node root;
  bool damaged = false;
  QString refused;   // why the file is not used, when it is not
  FileStamp stamp;

  // All state is reset first, so every early return leaves an empty tree. A missing file is
  // neither refused nor damaged.
  void load() {
    root = Node{};
    damaged = false;
    refused.clear();
    stamp = FileStamp::of(path);
    if (!stamp.exists) return;
    // A store others could have written (an approval of their program, say)
    // is not used at all: it reads as empty and is not written over.
    std::string bytes, problem;
    // Any result other than Read, including Missing from a file removed since the stamp was taken,
    // goes to `refused`. A refusal therefore reads as empty and makes update throw.
    if (readUserConfigFile(QFile::encodeName(path).toStdString(), bytes, problem) != ConfigRead::Read) {
      refused = QString::fromLocal8Bit(problem);
      return;
    }
    // A file holding only blanks is an empty store, not a damaged one.
    if (QByteArray::fromStdString(bytes).trimmed().isEmpty()) return;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
      damaged = true;
      return;
    }
    fromJson(doc.object(), root);
  }

  // This is called from const readers; `d` is a pointer, so Data can still change.
  void refresh() {
    if (!(FileStamp::of(path) == stamp)) load();
  }

  // An empty path has no segments and yields the root.
  const Node* find(const QString& keyPath) const {
    const Node* node = &root;
    for (const QString& segment : splitKeyPath(keyPath)) {
      node = node->child(segment);
      if (!node) return nullptr;
    }
    return node;
  }

  // Missing segments are created with the spelling given here.
  Node* make(const QString& keyPath) {
    Node* node = &root;
    for (const QString& segment : splitKeyPath(keyPath)) {
      Node* next = node->child(segment);
      if (!next) {
        node->keys.push_back(Node{segment, {}, {}});
        next = &node->keys.back();
      }
      node = next;
    }
    return node;
  }

  // Runs `change` on the current content of the file under the lock and saves
  // the result when `change` returns true.
  bool update(const std::function<bool(Node&)>& change) {
    // The message is built with the store's path and the reason given.
    const auto unwritable = [&](const QString& why) {
      return RegistryError(QStringLiteral("Unable to write the user store %1: %2").arg(path, why).toStdString());
    };
    // A folder that takes no file takes no lock file either: that is the
    // reason to give, at once, rather than wait for a lock nobody holds.
    if (const std::string problem = userConfigFileProblem(QFile::encodeName(path).toStdString()); !problem.empty())
      throw unwritable(QString::fromLocal8Bit(problem));
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
      throw unwritable(QStringLiteral("its folder %1 cannot be written (%2)").arg(folder, qt_error_string(errno)));
    }
    // A lock older than 10 s counts as stale, and the wait for the lock lasts at most 5 s.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) {
      // errno is saved before lock.error() and the message building can change it.
      const int err = errno;
      // Only LockFailedError means another holder. Any other error means the lock file itself
      // could not be made.
      if (lock.error() != QLockFile::LockFailedError) {
        throw unwritable(QStringLiteral("its lock file %1 cannot be made (%2)").arg(path + QStringLiteral(".lock"), qt_error_string(err)));
      }
      throw RegistryError(QStringLiteral("The user store %1 is locked by another program").arg(path).toStdString());
    }
    // The reload under the lock makes `change` act on what other programs last saved, not on an
    // older copy.
    load();
    if (!refused.isEmpty()) throw unwritable(refused);
    // When `change` finds nothing to do, the file is not rewritten.
    if (!change(root)) return false;

    if (damaged) {
      const QString aside = path + QStringLiteral(".damaged");
      // The old .damaged file is removed first because QFile::rename does not overwrite an
      // existing file.
      QFile::remove(aside);
      if (!QFile::rename(path, aside)) {
        // Reloading drops the change from memory, so memory matches the unchanged file.
        load();
        throw RegistryError(QStringLiteral("The damaged user store %1 could not be moved aside").arg(path).toStdString());
      }
      damaged = false;
    }
    const QByteArray bytes = QJsonDocument(toJson(root)).toJson(QJsonDocument::Indented);
    QString why;
    if (!saveWhole(path, bytes, &why)) {
      load();
      throw RegistryError(QStringLiteral("Unable to write the user store %1: %2").arg(path, why).toStdString());
    }
    // Recording the stamp here stops the next refresh from reloading this program's own write.
    stamp = FileStamp::of(path);
    return true;
  }
};

// A refused or damaged file does not throw here; it only reads as empty.
UserStore::UserStore(const QString& fileName) : d(std::make_unique<Data>()) {
  d->path = fileName.isEmpty() ? joinPath(userConfigDir(), QStringLiteral("userstore.json")) : fileName;
  d->load();
}

UserStore::~UserStore() = default;

QString UserStore::fileName() const { return d->path; }

// For example, "/a\\b//c/" gives ["a","b","c"], and "" gives [] (the root).
QStringList UserStore::splitKeyPath(const QString& keyPath) {
  static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
  return keyPath.split(separators, Qt::SkipEmptyParts);
}

bool UserStore::keyExists(const QString& keyPath) const {
  d->refresh();
  return d->find(keyPath) != nullptr;
}

bool UserStore::openKey(const QString& keyPath, bool canCreate) {
  if (keyExists(keyPath)) return true;
  if (!canCreate) return false;
  // The result of update is ignored. True is returned even when another program created the key
  // meanwhile, because `change` then returns false.
  d->update([&](Node&) {
    if (d->find(keyPath)) return false;
    d->make(keyPath);
    return true;
  });
  return true;
}

bool UserStore::valueExists(const QString& keyPath, const QString& valueName) const {
  d->refresh();
  const Node* node = d->find(keyPath);
  return node && node->valueIndex(valueName) >= 0;
}

QString UserStore::readString(const QString& keyPath, const QString& valueName) const {
  d->refresh();
  const Node* node = d->find(keyPath);
  if (!node) return QString();
  const int i = node->valueIndex(valueName);
  return i < 0 ? QString() : node->values[i].second;
}

int UserStore::readInteger(const QString& keyPath, const QString& valueName, int defaultValue) const {
  bool ok = false;
  // " 12 " gives 12, while "12.5" or an empty text gives `defaultValue`.
  const int v = readString(keyPath, valueName).trimmed().toInt(&ok);
  return ok ? v : defaultValue;
}

void UserStore::writeString(const QString& keyPath, const QString& valueName, const QString& value) {
  d->update([&](Node&) {
    Node* node = d->make(keyPath);
    const int i = node->valueIndex(valueName);
    if (i >= 0) {
      // An unchanged value returns false, so the file is not saved again.
      if (node->values[i].second == value) return false;
      node->values[i].second = value;
    } else {
      node->values.append({valueName, value});
    }
    return true;
  });
}

void UserStore::writeInteger(const QString& keyPath, const QString& valueName, int value) {
  writeString(keyPath, valueName, QString::number(value));
}

bool UserStore::deleteValue(const QString& keyPath, const QString& valueName) {
  // The check without the lock avoids taking a lock for a value that is absent. The lambda checks
  // again because the file may have changed before the lock was taken.
  if (!valueExists(keyPath, valueName)) return false;
  return d->update([&](Node&) {
    Node* node = const_cast<Node*>(d->find(keyPath));
    const int i = node ? node->valueIndex(valueName) : -1;
    if (i < 0) return false;
    node->values.removeAt(i);
    return true;
  });
}

bool UserStore::deleteKey(const QString& keyPath) {
  const QStringList segments = splitKeyPath(keyPath);
  // An empty path names the root, which cannot be deleted.
  if (segments.isEmpty() || !keyExists(keyPath)) return false;
  return d->update([&](Node&) {
    // The parent's path is rejoined with '/', which splitKeyPath splits back into the same
    // segments. Erasing the Node removes its whole subtree.
    Node* parent = const_cast<Node*>(d->find(segments.mid(0, segments.size() - 1).join(QLatin1Char('/'))));
    if (!parent) return false;
    for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
      if (sameName(it->name, segments.last())) {
        parent->keys.erase(it);
        return true;
      }
    }
    return false;
  });
}

// Names come in their stored spelling and in the stored order.
QStringList UserStore::subKeyNames(const QString& keyPath) const {
  d->refresh();
  QStringList names;
  if (const Node* node = d->find(keyPath)) {
    for (const Node& k : node->keys) names.append(k.name);
  }
  return names;
}

QStringList UserStore::valueNames(const QString& keyPath) const {
  d->refresh();
  QStringList names;
  if (const Node* node = d->find(keyPath)) {
    for (const auto& v : node->values) names.append(v.first);
  }
  return names;
}

}  // namespace sys
