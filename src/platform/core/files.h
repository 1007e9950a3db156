#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

/// The folder that holds the program (the executable's directory), where the
/// settings file, the songs and the card sound lie; empty when it cannot be
/// found. Tests point it elsewhere.
QString programFolder();
void setProgramFolder(const QString& folder);

/// What readRegularFile found: the bytes, or why there are none.
struct FileRead {
  std::optional<QByteArray> bytes;
  QString fault;     ///< set when bytes is empty: "no such file", "not a regular file", ...
  bool cut = false;  ///< the file was longer than asked for; bytes hold its start
};

/// Reads at most maxBytes of a regular file. A FIFO, a device, a directory or a
/// link to one is refused at once, judged on the opened descriptor so that
/// nothing can be swapped in between the check and the read; the open never
/// blocks. A file longer than maxBytes gives its start with cut set, or nothing
/// with refuseLonger.
FileRead readRegularFile(const QString& path, qint64 maxBytes, bool refuseLonger = true);

/// Writes a file whole: a new file renamed over the old one, so that a failed
/// write never leaves it truncated. Only a regular file is replaced, or a
/// file made where nothing lies: never a link, a device, a FIFO, a socket or
/// a folder. Where no new file can be made beside it (a read-only folder) a
/// writable file that no other name leads to is rewritten in place, its old
/// content put back should that fail. A read-only file is not written.
/// Returns false when the file does not hold the new content.
bool writeFileAtomically(const QString& path, const QByteArray& content);

/// A path as a fault line names it: in double quotes, with a quote, a
/// backslash and every control character escaped, so that whatever a name
/// holds the line stays one line and says where the fault lies.
QString quotedPath(const QString& path);

}  // namespace platform
