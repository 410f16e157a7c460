#pragma once
// Free space of the volume a path lies on, asked before the import program
// writes: the .IMP file and each imported contact are refused or
// stopped when the data folder's volume runs low.
#include <QString>

#include <functional>

namespace obimport {

// Free and total bytes of the volume holding `path` (a folder or file; a path
// not yet made is answered for its nearest existing parent). False, with both
// 0, when the volume cannot be asked.
bool GetDiskSpace(const QString& path, double& freeBytes, double& totalBytes);

// Free bytes of the volume holding `path`. A network volume (judged by its
// file-system type) and a volume that cannot be asked give 100000000, so the
// callers' low-space tests never stop work they cannot judge.
double FreeBytesOnDrive(const QString& path);

// For tests: answers FreeBytesOnDrive in place of the volume; an empty
// function restores the real query.
void SetFreeBytesQueryForTesting(std::function<double(const QString&)> query);

}  // namespace obimport
