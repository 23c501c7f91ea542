// The core keeps UTF-8 std::string; Qt keeps QString.
#pragma once

#include <QString>
#include <string>

namespace tovrak {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace tovrak
