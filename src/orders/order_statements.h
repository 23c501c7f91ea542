// The statement texts of the order routines (order and pick-up import, the
// delivery plan, the transfer of orders into the sales summary), built for
// the dialect of the connection that runs them. In one place so that the
// texts a SQL Server would receive can be checked where none runs.
#pragma once

#include <optional>
#include <string>

#include "db/sql_dialect.h"
#include "orders/delivery_plan.h"
#include "orders/orders_to_sales.h"

namespace tovrak {

// Order import.
std::string StoreCompNoQuery(const std::string& storeID);
std::string OrderStatusQuery(const std::string& orderNo);
std::string DeleteOrderItems(const std::string& orderNo);
std::string DeleteOrderHeader(const std::string& orderNo);
// Stamps the rows of `orderNo` in `table` (a plain name, quoted for the
// server as QuoteName does) with the server's time.
std::string StampOrderRows(const SqlDialect& dialect, bool sqlServer, const std::string& table,
                           const std::string& orderNo);
std::string MarkChangedAfterShipping(const std::string& orderNo);
std::string MarkPickedUp(const SqlDialect& dialect, const std::string& orderNo);
// The probe that tells whether order table `table` can be queried.
std::string OrderTableProbe(const std::string& table);

// Delivery plan.
std::string ProdPlanInsert(const SqlDialect& dialect, const ProdPlanRow& row);
std::string FactoryQuery(const std::string& storeID, const std::string& itemName, long typeNo);
std::string OrderHeaderQuery(const std::string& orderNo);
std::string OrderItemsQuery(const std::string& orderNo);
// The plan of one ship date, store and batch: its deletion, and its row of one item.
std::string DeletePlan(const SqlDialect& dialect, const std::string& shipDate,
                       const std::string& storeID, const std::string& batch);
std::string PlanItemQuery(const SqlDialect& dialect, const std::string& shipDate,
                          const std::string& storeID, const std::string& batch,
                          const std::string& itemName);

// Orders to sales.
// A number as the database gave it, kept exact; NULL (or empty) counts as 0.
std::string PlainNumber(const std::optional<std::string>& value);
inline constexpr char kShipTermsQuery[] =
    "select code , dscp from xxcode  where upper( codeType ) =  'SHIPTERM'  ORDER BY CODE ";
std::string OrderSumInsert(const SqlDialect& dialect, const OrderSumRow& row);
std::string DeleteOrderSum(const SqlDialect& dialect, const std::string& day);
// The day's delivered orders summed per store and item; `codes` the
// quoted ship-term codes, separated by ",".
std::string GroupingQuery(const SqlDialect& dialect, const std::string& day,
                          const std::string& codes);

}  // namespace tovrak
