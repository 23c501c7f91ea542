/*
 * Defines the headquarters dialect globals and the shared statement buffer; each starts as empty
 * text.
 */
#include "base/sql_globals.h"

namespace tovrak {

std::string gDBType;
std::string gDBNow;
std::string gDBDateQuote;
std::string gDBNewIDSQL;
std::string gSQL;

}  // namespace tovrak
