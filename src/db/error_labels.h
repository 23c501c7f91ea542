// Error-log labels of the database layer written from more than one place
// (see base/error_labels.h): they stay exactly as they are.
#pragma once

namespace tovrak {

// Opening a connection: the headquarters' or a store's.
inline constexpr char kConnectADOLabel[] = "ConnectADO";
// Writing a row of the application log.
inline constexpr char kWriteAPLogLabel[] = "WriteAPLog";

}  // namespace tovrak
