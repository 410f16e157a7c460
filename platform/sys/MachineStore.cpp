/*
 * Reads machine-wide values from machine.ini and win.ini in machineConfigDir, opening the file
 * anew on each call.
 */
#include "platform/sys/MachineStore.h"

#include "platform/sys/Paths.h"
#include "platform/sys/UserStore.h"
#include "platform/sys/WinIniFile.h"

namespace sys {

QString readMachineString(const QString& keyPath, const QString& valueName) {
  const WinIniFile ini(joinPath(machineConfigDir(), QStringLiteral("machine.ini")));
  const QStringList wanted = UserStore::splitKeyPath(keyPath);
  const QString name = valueName.isEmpty() ? QStringLiteral("@") : valueName;
  // The first section whose key-path segments equal the wanted ones, ignoring case, and that holds
  // the value wins; a matching section without the value does not stop the search.
  for (const QString& section : ini.sectionNames()) {
    const QStringList segments = UserStore::splitKeyPath(section);
    if (segments.size() != wanted.size()) continue;
    bool same = true;
    for (int i = 0; same && i < segments.size(); ++i) same = segments[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
    if (same && ini.valueExists(section, name)) return ini.readString(section, name);
  }
  return QString();
}

QString readWinIniString(const QString& section, const QString& key, const QString& defaultValue) {
  const WinIniFile ini(joinPath(machineConfigDir(), QStringLiteral("win.ini")));
  return ini.readString(section, key, defaultValue);
}

}  // namespace sys
