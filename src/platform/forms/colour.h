#pragma once
#include <QColor>

namespace platform {

/// The game keeps colours as &HBBGGRR values (red in the low byte).
using Colour = long;

inline QColor toQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline Colour fromQColor(QColor q) {
  return static_cast<Colour>(q.red()) | (static_cast<Colour>(q.green()) << 8) | (static_cast<Colour>(q.blue()) << 16);
}

}  // namespace platform
