#!/usr/bin/env python3
"""Parses every statement of a corpus file with a T-SQL parser.

Usage: check-tsql.py <corpus.jsonl>

The corpus holds one JSON object per line, {"kind": ..., "sql": ...}: the
statements the program would send to a SQL Server (written by the test
tsql_collect). Each is parsed with sqlglot's T-SQL dialect; a statement that
does not parse, or that the parser only keeps as an opaque command, fails the
check with its kind, its text and the parser's message. KNOWN lists the
valid T-SQL the parser cannot read, each with the reason; a listed statement
that parses after all fails too, so that the list stays true.
"""
import json
import re
import sys

try:
    import sqlglot
    from sqlglot import exp
except ImportError:
    sys.exit("check-tsql: the Python module sqlglot is missing "
             "(Debian: apt-get install python3-sqlglot)")

# Valid T-SQL that sqlglot 10.6 cannot read. Each entry: the kind and a
# pattern of the statements it covers, the reason, and where only one
# construct is beyond the parser, a rewrite (pattern, replacement) that takes
# that construct out so that the rest of the statement is still parsed;
# without a rewrite the statement is not parsed at all.
KNOWN = [
    {"kind": "savepoint", "match": r"^SAVE TRANSACTION \w+$", "rewrite": None,
     "reason": "sqlglot 10.6 does not know SAVE TRANSACTION "
               "(T-SQL: SAVE { TRAN | TRANSACTION } savepoint_name)"},
    {"kind": "rollback to savepoint", "match": r"^ROLLBACK TRANSACTION \w+$", "rewrite": None,
     "reason": "sqlglot 10.6 does not know ROLLBACK TRANSACTION with a savepoint name "
               "(T-SQL: ROLLBACK { TRAN | TRANSACTION } savepoint_name)"},
    {"kind": "order header table created", "match": r"\bIDENTITY \(1, 1\)",
     "rewrite": (r" IDENTITY \(1, 1\)", ""),
     "reason": "sqlglot 10.6 does not read a column's IDENTITY (seed, increment) "
               "(T-SQL: IDENTITY [ (seed, increment) ]); the rest of the statement is parsed"},
    {"kind": "order items table created", "match": r"\bIDENTITY \(1, 1\)",
     "rewrite": (r" IDENTITY \(1, 1\)", ""),
     "reason": "as for the order header table"},
    {"kind": "lease taken", "match": r"EXEC @r = sp_getapplock ", "rewrite": None,
     "reason": "sqlglot 10.6 reads neither EXEC of a stored procedure nor a batch with "
               "DECLARE and IF ... ELSE BEGIN ... END (T-SQL: EXECUTE @return = procedure "
               "@name = value, ...)"},
    {"kind": "lease released", "match": r"^EXEC sp_releaseapplock ", "rewrite": None,
     "reason": "sqlglot 10.6 does not read EXEC of a stored procedure"},
]


def known_entry(kind, sql):
    for entry in KNOWN:
        if entry["kind"] == kind and re.search(entry["match"], sql.strip()):
            return entry
    return None


# What the program sends: queries, inserts, updates, deletes, tables and indexes.
STATEMENTS = (exp.Select, exp.Union, exp.Insert, exp.Update, exp.Delete, exp.Create)


def parse_error(sql):
    """None when sqlglot reads `sql` as one T-SQL statement, else why not."""
    try:
        trees = [t for t in sqlglot.parse(sql, read="tsql") if t is not None]
    except Exception as e:  # sqlglot's ParseError and TokenError
        return f"{type(e).__name__}: " + re.sub(r"\x1b\[[0-9;]*m", "", str(e))
    if len(trees) != 1:
        return f"{len(trees)} statements instead of one"
    if isinstance(trees[0], exp.Command):
        return "not parsed: kept as an opaque command"
    # The parser also takes a bare expression ("SAVEPOINT x" reads as a
    # column alias): only a whole statement counts.
    if not isinstance(trees[0], STATEMENTS):
        return f"not a statement: read as {type(trees[0]).__name__}"
    return None


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        statements = [json.loads(line) for line in f if line.strip()]
    if not statements:
        sys.exit(f"check-tsql: no statements in {argv[1]}")
    failures, known = [], 0
    for s in statements:
        kind, sql = s["kind"], s["sql"]
        error = parse_error(sql)
        entry = known_entry(kind, sql)
        if entry and not error:
            failures.append(f"[{kind}] parses now, remove it from KNOWN: {sql}")
        elif entry:
            known += 1
            if entry["rewrite"]:
                pattern, replacement = entry["rewrite"]
                rest_error = parse_error(re.sub(pattern, replacement, sql))
                if rest_error:
                    failures.append(f"[{kind}] {sql}\n    without the known construct: {rest_error}")
        elif error:
            failures.append(f"[{kind}] {sql}\n    {error}")
    print(f"check-tsql: {len(statements)} statements, {known} known exceptions, "
          f"{len(failures)} failures (sqlglot {sqlglot.__version__})")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
