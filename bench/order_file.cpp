/*
 * Builds the text lines of one store order file. The output is the PO_H marker and column list,
 * then one header line, then the PO_I marker and column list, then one line per item. Fields are
 * comma-separated, with text in quotes, dates between # signs and absent values left empty.
 */
#include "order_file.h"

#include "bench_env.h"

namespace tovrak::bench {

namespace {

// The header line built below fills these columns in this order, so a column added here needs a
// field there.
const char kPO_H[] =
    "SourceID,OrderType,OrderNo,OrderDate,AreaCode,CustName,VIPNo,Addr,TEL1,TEL2,UBNo,INVCustName,"
    "INVType,"
    "PayType,ShipDate,ShipTime,ShipCustName,ShipAddr,ShipTerm,ShipTEL1,ShipTEL2,Discount,MiscAmt,"
    "PayedAmt,Amt,"
    "INVMark,ClearMark,Status,Remark,POSID,UserID,UpdUserID,StoreID,FileDate,UpdDate";
// Each item line fills these columns in this order, ending with StoreID, FileDate and an empty
// UpdDate.
const char kPO_I[] =
    "SourceID,OrderType,OrderNo,OrderDate,AreaCode,ShipDate,ShipTime,PayType,ListNo,TypeNo,"
    "TypeName,ItemName,"
    "Price,PriceType,PriceCap,Qty,Amt,KPType,ItemType,ItemCode,DelMark,Remark,POSID,UserID,"
    "UpdUserID,StoreID,"
    "FileDate,UpdDate";

}  // namespace

std::vector<std::string> OrderFileLines(const std::string& orderNo, const std::string& store,
                                        const std::string& day, const std::string& ship,
                                        const std::string& stamp,
                                        const std::vector<OrderItem>& items) {
  std::vector<std::string> itemLines;
  itemLines.reserve(items.size());
  // The order total, written into both the header's PayedAmt and Amt fields.
  long amt = 0;
  int listNo = 0;
  for (const OrderItem& m : items) {
    // The price is widened to long before multiplying, while the item's own Amt field uses int;
    // e.g. 450 x 2 plus 35 x 3 gives a total of 1005.
    amt += long(m.price) * m.qty;
    // ListNo counts from 1 in the order the items are given.
    itemLines.push_back(Fmt(
        "'POS','1','%s',#%s#,'N',#%s#,'1400','現金',%d,%d,'%s','%s',%d,'1','單價',%d,%d,'K1','1',"
        "'%s',,'','POS01','U01',,'%s','%s',",
        orderNo.c_str(), day.c_str(), ship.c_str(), ++listNo, m.typeNo, m.typeName.c_str(),
        m.name.c_str(), m.price, m.qty, m.price * m.qty, m.code.c_str(), store.c_str(),
        stamp.c_str()));
  }
  std::vector<std::string> lines = {
      "TABLECSV_PO_H", kPO_H,
      Fmt("'POS','1','%s',#%s#,'N','陳大文','','新竹市東區光復路12號','0912345678',,,,'2','現金',#%"
          "s#,'1400',"
          "'陳大文','新竹市東區光復路12號','2','0912345678',,'',0,%ld,%ld,,'N','新訂單','"
          "生日蛋糕請寫字','POS01',"
          "'U01',,'%s','%s',",
          orderNo.c_str(), day.c_str(), ship.c_str(), amt, amt, store.c_str(), stamp.c_str()),
      "TABLECSV_PO_I", kPO_I};
  // Item lines must follow the PO_I column list, so they are appended only after both sections'
  // headings.
  lines.insert(lines.end(), itemLines.begin(), itemLines.end());
  return lines;
}

}  // namespace tovrak::bench
