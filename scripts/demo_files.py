#!/usr/bin/env python3
"""Writes a realistic day of store files into an incoming directory, in
CP950 with CR LF line ends, the way the stores' point-of-sale systems send
them: store orders and pick-up notices of several stores, their daily data
files, the shared store menu, the customer file and a price-change file.

usage: demo_files.py INCOMING_DIR [YYYY-MM-DD]   (default: today)
       demo_files.py --sql [YYYY-MM-DD]          SQL of yesterday's delivered orders
"""
import datetime
import os
import sys


def write(path, lines):
    # Written under a temporary name and renamed, like an FTP upload that
    # appears whole; the service would drop a file still growing anyway.
    tmp = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".part")
    with open(tmp, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp950"))
    os.replace(tmp, path)


def q(text):
    return "'" + text.replace("'", "''") + "'"


PO_H_COLUMNS = ("SourceID,OrderType,OrderNo,OrderDate,AreaCode,CustName,VIPNo,Addr,TEL1,TEL2,UBNo,"
                "INVCustName,INVType,PayType,ShipDate,ShipTime,ShipCustName,ShipAddr,ShipTerm,ShipTEL1,"
                "ShipTEL2,Discount,MiscAmt,PayedAmt,Amt,INVMark,ClearMark,Status,Remark,POSID,UserID,"
                "UpdUserID,StoreID,FileDate,UpdDate")
PO_I_COLUMNS = ("SourceID,OrderType,OrderNo,OrderDate,AreaCode,ShipDate,ShipTime,PayType,ListNo,TypeNo,"
                "TypeName,ItemName,Price,PriceType,PriceCap,Qty,Amt,KPType,ItemType,ItemCode,DelMark,"
                "Remark,POSID,UserID,UpdUserID,StoreID,FileDate,UpdDate")

MENU = [  # TypeNo, TypeName, ItemCode, ItemName, Price, KPType, ItemType
    (1, "蛋糕", "C001", "鮮奶油蛋糕", 450, "K1", "1"),
    (1, "蛋糕", "C002", "芋泥蛋糕", 520, "K1", "1"),
    (2, "喜餅", "W001", "綠豆椪", 60, "K2", "2"),
    (2, "喜餅", "W002", "鳳梨酥", 35, "K2", "2"),
]

CUSTOMERS = [
    ("陳", "大文", "0912345678", "台北市大安區和平東路1段10號"),
    ("林", "美玲", "0922333444", "新竹市北區中正路88號"),
    ("王", "小明", "0933555666", "台中市西區公益路200號"),
    ("張", "志豪", "0955111222", "桃園市中壢區中央西路5號"),
    ("黃", "淑芬", "0966777888", "台南市東區長榮路3段17號"),
]


def order_file(day, store, seq, batch, ship, items, ship_term, status="新訂單"):
    # The seventh character of the part after "PO" is "S" for a store order.
    order_no = f"{day:%y%m%d}S{store}-{batch}"
    cust = CUSTOMERS[(int(store) + seq) % len(CUSTOMERS)]
    amt = sum(MENU[i][4] * qty for i, qty in items)
    stamp = f"{day:%Y/%m/%d} 10:{seq:02d}:00"
    header = [q("POS"), q("1"), q(order_no), f"#{day:%Y/%m/%d}#", q("N"), q(cust[0] + cust[1]),
              q(""), q(cust[3]), q(cust[2]), "", "", "", q("2"), q("現金"), f"#{ship:%Y/%m/%d}#",
              q("1400"), q(cust[0] + cust[1]), q(cust[3]), q(ship_term), q(cust[2]), "", q(""), "0",
              str(amt), str(amt), "", q("N"), q(status), q("生日蛋糕請寫字"), q("POS01"), q("U01"),
              "", q(store), q(stamp), ""]
    lines = ["TABLECSV_PO_H", PO_H_COLUMNS, ",".join(header), "TABLECSV_PO_I", PO_I_COLUMNS]
    for n, (i, qty) in enumerate(items, 1):
        type_no, type_name, code, name, price, kp, kind = MENU[i]
        lines.append(",".join([q("POS"), q("1"), q(order_no), f"#{day:%Y/%m/%d}#", q("N"),
                               f"#{ship:%Y/%m/%d}#", q("1400"), q("現金"), str(n), str(type_no),
                               q(type_name), q(name), str(price), q("1"), q("單價"), str(qty),
                               str(price * qty), q(kp), q(kind), q(code), "", q(""), q("POS01"),
                               q("U01"), "", q(store), q(stamp), ""]))
    return "PO" + order_no + ".txt", lines


def daily_file(business_day, store):
    opdate = f"#{business_day:%Y/%m/%d}#"
    lines = ["TABLECSV_OCHECK", "storeid,opdate,CheckNo,POSID,CheckTime,Amt,PayType,UserID"]
    for n in range(1, 21):
        lines.append(",".join([q(store), opdate, q(f"{store}{n:05d}"), q("POS01"),
                               f"#{business_day:%Y/%m/%d} {9 + n % 10:02d}:{n * 2 % 60:02d}:00#",
                               str(100 + n * 15), q("現金" if n % 3 else "信用卡"), q("U01")]))
    lines += ["TABLECSV_MATORDER", "storeid,opdate,MatCode,MatName,Qty,Unit",
              ",".join([q(store), opdate, q("M001"), q("麵粉"), "20", q("公斤")])]
    lines += ["TABLECSV_VCARDLOG", "TxnDept,TxnDate,CardNo,TxnType,Amt,Points"]
    for n in range(1, 4):
        lines.append(",".join([q(store), opdate, q(f"V{store}{n:04d}"), q("S"), str(300 * n), str(3 * n)]))
    return f"SE{business_day:%Y%m%d}_{store}.txt", lines


def yesterday_orders_sql(day):
    """Orders delivered yesterday, for the daily transfer into the sales summary
    and for the pick-up notices of the demo files."""
    y = day - datetime.timedelta(days=1)
    out = []
    for store, term, items in (("012", "2", [(0, 2), (2, 10)]), ("001", "3", [(0, 1), (3, 20)]),
                               ("020", "1", [(1, 1)])):
        order_no = f"{y:%y%m%d}S{store}-1"
        amt = sum(MENU[i][4] * qty for i, qty in items)
        out.append("INSERT INTO PO_H (SourceID, OrderType, OrderNo, OrderDate, ShipDate, ShipTerm, "
                   f"Status, Amt, StoreID, FileDate) VALUES ('POS', '1', '{order_no}', '{y}', '{y}', "
                   f"'{term}', '已出貨', {amt}, '{store}', now());")
        for n, (i, qty) in enumerate(items, 1):
            type_no, _, code, name, price, kp, kind = MENU[i]
            out.append("INSERT INTO PO_I (SourceID, OrderType, OrderNo, OrderDate, ShipDate, ListNo, "
                       "TypeNo, ItemName, Price, PriceType, PriceCap, Qty, Amt, KPType, ItemType, "
                       f"ItemCode, StoreID, FileDate) VALUES ('POS', '1', '{order_no}', '{y}', '{y}', "
                       f"{n}, {type_no}, '{name}', {price}, '1', '單價', {qty}, {price * qty}, "
                       f"'{kp}', '{kind}', '{code}', '{store}', now());")
    return "\n".join(out)


def main():
    if sys.argv[1] == "--sql":
        day = datetime.date.fromisoformat(sys.argv[2]) if len(sys.argv) > 2 else datetime.date.today()
        print(yesterday_orders_sql(day))
        return
    incoming = sys.argv[1]
    day = datetime.date.fromisoformat(sys.argv[2]) if len(sys.argv) > 2 else datetime.date.today()
    os.makedirs(incoming, exist_ok=True)
    yesterday = day - datetime.timedelta(days=1)
    tomorrow = day + datetime.timedelta(days=1)

    files = []
    # Orders of three stores for tomorrow's delivery, one of them changed
    # and sent again later in the day (same order number).
    files.append(order_file(day, "012", 0, 1, tomorrow, [(0, 1), (2, 12)], "2"))
    files.append(order_file(day, "001", 1, 2, tomorrow, [(1, 2), (3, 24)], "3"))
    files.append(order_file(day, "020", 2, 1, tomorrow, [(0, 1), (2, 6), (3, 6)], "1"))
    for name, lines in files:
        write(os.path.join(incoming, name), lines)
    # Pick-up notices for two of yesterday's orders (the demo database has them).
    for store in ("012", "001"):
        write(os.path.join(incoming, f"PT{yesterday:%y%m%d}S{store}-1.txt"), ["picked up"])
    # Daily data of yesterday's business day.
    for store in ("001", "012", "020"):
        name, lines = daily_file(yesterday, store)
        write(os.path.join(incoming, name), lines)
    # The shared store menu, dated now.
    menu = [f"FILEDATE_{day:%Y/%m/%d} 06:00:00", "TABLECSV_MenuType", "TypeNo,TypeName,SortNo"]
    types = sorted({(m[0], m[1]) for m in MENU})
    menu += [f"{t},{q(n)},{t}" for t, n in types]
    menu += ["TABLECSV_MenuItem", "TypeNo,ItemCode,ItemName,Price,KPType,ItemType"]
    menu += [",".join([str(m[0]), q(m[2]), q(m[3]), str(m[4]), q(m[5]), q(m[6])]) for m in MENU]
    write(os.path.join(incoming, "StoreMenu.txt"), menu)
    # The customer file.
    cust = ['"CustNo","CustName",VIPNo,TEL1,Addr,Birthday,Points']
    for n, (family, given, tel, addr) in enumerate(CUSTOMERS, 1):
        cust.append(",".join([q(f"C{n:04d}"), q(family + given), q(f"V{n:06d}"), q(tel), q(addr),
                              f"#19{70 + n}/0{n}/1{n}#", str(n * 120)]))
    write(os.path.join(incoming, "Cust.txt"), cust)
    # A price change for the stores to download.
    write(os.path.join(incoming, f"PC{day:%Y%m%d}.txt"),
          ["ItemCode,Price,StartDate", f"'W002',38,'{tomorrow:%Y/%m/%d}'"])
    print(f"demo files for {day:%Y/%m/%d} written to {incoming}")


if __name__ == "__main__":
    main()
