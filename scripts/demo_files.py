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
import re
import sys


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The demo day's store files, as templates (see tests/fixtures/README.md).
TEMPLATES = os.path.join(ROOT, "tests", "fixtures", "templates", "demo_day")

# The files of the day in the order they are written: orders of three stores
# for tomorrow's delivery (one of them changed and sent again later in the
# day, same order number), pick-up notices of two of yesterday's orders (the
# demo database has them), yesterday's daily data of each store, the shared
# store menu dated today, the customer file and a price change.
DAY_FILES = [
    ("PO{DAY_YYMMDD}S012-1.txt", {}),
    ("PO{DAY_YYMMDD}S001-2.txt", {}),
    ("PO{DAY_YYMMDD}S020-1.txt", {}),
    ("PT{YESTERDAY_YYMMDD}S{STORE}-1.txt", {"STORE": "012"}),
    ("PT{YESTERDAY_YYMMDD}S{STORE}-1.txt", {"STORE": "001"}),
    ("SE{YESTERDAY_YYYYMMDD}_{STORE}.txt", {"STORE": "001"}),
    ("SE{YESTERDAY_YYYYMMDD}_{STORE}.txt", {"STORE": "012"}),
    ("SE{YESTERDAY_YYYYMMDD}_{STORE}.txt", {"STORE": "020"}),
    ("StoreMenu.txt", {}),
    ("Cust.txt", {}),
    ("PC{DAY_YYYYMMDD}.txt", {}),
]

PLACEHOLDER = re.compile(r"\{([A-Z0-9_]+)\}")


def fill(line, values):
    """The placeholder rule of tests/fixtures/README.md: {NAME} takes its
    value; a name given a list writes the line once per list entry."""
    names = PLACEHOLDER.findall(line)
    for name in names:
        if name not in values:
            sys.exit(f"no value for {{{name}}} in: {line}")
    lists = {len(values[n]) for n in names if isinstance(values[n], list)}
    if len(lists) > 1:
        sys.exit(f"row values of different lengths in: {line}")
    count = lists.pop() if lists else 1

    def value(match, row):
        v = values[match.group(1)]
        return v[row] if isinstance(v, list) else v

    return [PLACEHOLDER.sub(lambda m: value(m, row), line) for row in range(count)]


def write_template(incoming, template, values):
    # The text is filled as text, never as bytes: the second byte of a CP950
    # character can be "{" or "}".
    with open(os.path.join(TEMPLATES, template), "rb") as f:
        lines = f.read().decode("cp950").split("\r\n")
    if lines.pop() != "":
        sys.exit(f"template lines not ended by CR LF: {template}")
    filled = [out for line in lines for out in fill(line, values)]
    write(os.path.join(incoming, fill(template, values)[0]), filled)


def write(path, lines):
    # Written under a temporary name and renamed, like an FTP upload that
    # appears whole; the service would drop a file still growing anyway.
    tmp = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".part")
    with open(tmp, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp950"))
    os.replace(tmp, path)


# The demo menu (templates/demo_day/StoreMenu.txt holds the same), for yesterday's orders.
MENU = [  # TypeNo, TypeName, ItemCode, ItemName, Price, KPType, ItemType
    (1, "蛋糕", "C001", "鮮奶油蛋糕", 450, "K1", "1"),
    (1, "蛋糕", "C002", "芋泥蛋糕", 520, "K1", "1"),
    (2, "喜餅", "W001", "綠豆椪", 60, "K2", "2"),
    (2, "喜餅", "W002", "鳳梨酥", 35, "K2", "2"),
]


def day_values(day):
    values = {}
    for name, d in (("DAY", day), ("YESTERDAY", day - datetime.timedelta(days=1)),
                    ("TOMORROW", day + datetime.timedelta(days=1))):
        values[name] = f"{d:%Y/%m/%d}"
        values[name + "_YYYYMMDD"] = f"{d:%Y%m%d}"
        values[name + "_YYMMDD"] = f"{d:%y%m%d}"
    return values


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
    for template, stores in DAY_FILES:
        write_template(incoming, template, {**day_values(day), **stores})
    print(f"demo files for {day:%Y/%m/%d} written to {incoming}")


if __name__ == "__main__":
    main()
