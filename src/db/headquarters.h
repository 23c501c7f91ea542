// The headquarters connection and what is loaded with it: one object owns
// it for the life of the service and hands it down to every routine that
// works on the headquarters database.
#pragma once

#include <memory>

#include "base/grid.h"
#include "db/connection.h"

namespace tovrak {

// The query of Answers: no rows, only whether the server answers.
inline constexpr char kHeadquartersProbe[] = "select * from xxcode  where 1 <> 1 ";

class Headquarters {
 public:
  Headquarters();
  Headquarters(const Headquarters&) = delete;
  Headquarters& operator=(const Headquarters&) = delete;

  // The connection: null until the first ConnectServer reaches its open
  // step, then replaced by every later one. Borrowers must not keep it
  // across a ConnectServer.
  Connection* get() const { return conn_.get(); }
  // The connection, or NoObject() (Error 91) when there is none yet.
  Connection& Require() const;
  // The slot ConnectServer opens into.
  std::unique_ptr<Connection>& slot() { return conn_; }

  // True when the connection answers a query that returns no rows.
  bool Answers() const;

  // The factory list "代號|工廠別" (code, store), reloaded by every
  // ConnectServer; the delivery plan reads it for factory "F0".
  Grid factories;

 private:
  std::unique_ptr<Connection> conn_;
};

}  // namespace tovrak
