#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

/// The folder that holds the program (the executable's directory), where the
/// settings file, the songs and the card sound lie. Tests point it elsewhere.
QString programFolder();
void setProgramFolder(const QString& folder);

/// Sequential text files: the whole file as text, or nothing when it cannot be read.
std::optional<QByteArray> readFile(const QString& path);

/// Writes a file whole: a new file renamed over the old one, so that a failed
/// write never leaves it truncated. Returns false when it could not be written.
bool writeFileAtomically(const QString& path, const QByteArray& content);

/// A file in dir whose name matches name without regard to letter case; the
/// exact path when there is none.
QString findFileNoCase(const QString& dir, const QString& name);

}  // namespace platform
