#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes in one step: either the whole of bytes
// stands there afterwards, or the old file (or none) does and *reason says
// why. QSaveFile alone does not promise that: its commit() keeps quiet when
// the last buffered bytes cannot be written (a full disk, a file size limit)
// and renames the cut-off file over the old one.
bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *reason);
