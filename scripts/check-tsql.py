#!/usr/bin/env python3
"""Parses every statement of a corpus file with a T-SQL parser, and finds
those that leave a session option changed.

Usage: check-tsql.py <corpus.jsonl>

The corpus holds one JSON object per line, {"kind": ..., "sql": ...}: the
statements the program would send to a SQL Server (written by the test
tsql_collect). Each is parsed with sqlglot's T-SQL dialect; a statement that
does not parse, or that the parser only keeps as an opaque command, fails the
check with its kind, its text and the parser's message. KNOWN lists the
valid T-SQL the parser cannot read, each with the reason; a listed statement
that parses after all fails too, so that the list stays true.

Every connection of the program stays open and serves the statements that
come later, and a SET of a session option sent in a batch stays in force for
the whole session (only a procedure, a trigger or sp_executesql puts it back
when it returns). So a text that changes a session option (SET NOCOUNT,
SET XACT_ABORT, SET TRANSACTION ISOLATION LEVEL, ...) without setting that
option again to another value later in the same text fails the check too.
Better still is no session SET at all: a batch cut short by an error or a
cancel never reaches its restoring SET.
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
    {"kind": "transfer day locked", "match": r"EXEC @r = sp_getapplock ", "rewrite": None,
     "reason": "as for the lease: EXEC of a stored procedure in a batch with DECLARE and IF, "
               "here with RAISERROR when the lock is not granted"},
    {"kind": "transfer day owed", "match": r"^MERGE TovrakTransfer WITH \(HOLDLOCK\) AS t ",
     "rewrite": (r" WITH \(HOLDLOCK\)", ""),
     "reason": "sqlglot 10.6 does not read a table hint on the target of MERGE (T-SQL: MERGE "
               "target WITH ( <merge_hint> ) AS alias); the rest of the statement is parsed"},
    {"kind": "transfer day done", "match": r"^MERGE TovrakTransfer WITH \(HOLDLOCK\) AS t ",
     "rewrite": (r" WITH \(HOLDLOCK\)", ""),
     "reason": "as for the day owed"},
    {"kind": "lease silent holder ended", "match": r"EXEC \(@kill\)", "rewrite": None,
     "reason": "sqlglot 10.6 reads neither a batch with DECLARE and IF ... BEGIN ... END nor "
               "EXEC of a text (T-SQL: EXEC ( @string_variable ), here N'KILL ' and a "
               "session number), nor DECLARE ... CURSOR with OPEN, FETCH and WHILE, nor "
               "BEGIN TRY ... END TRY BEGIN CATCH END CATCH (an empty CATCH block is allowed: "
               "BEGIN CATCH [ { sql_statement | statement_block } ] END CATCH)"},
    {"kind": "lease own earlier session ended", "match": r"EXEC \(@kill\)", "rewrite": None,
     "reason": "as for the silent holder: a batch with DECLARE and IF ... BEGIN ... END and "
               "EXEC of a text"},
]


def known_entry(kind, sql):
    for entry in KNOWN:
        if entry["kind"] == kind and re.search(entry["match"], sql.strip()):
            return entry
    return None


# What the program sends: queries, inserts, updates, deletes, merges, tables and indexes.
STATEMENTS = (exp.Select, exp.Union, exp.Insert, exp.Update, exp.Delete, exp.Merge, exp.Create)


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


# The words and symbols of a T-SQL text; strings, quoted names and comments
# are single tokens, so that a SET inside them is never taken for a statement.
TOKEN = re.compile(r"""
    \s+ | --[^\n]* | /\*.*?\*/
  | (?P<tok> N?'(?:[^']|'')*' | \[(?:[^\]]|\]\])*\] | "(?:[^"]|"")*"
           | @@?[\w$#@]+ | [^\W\d][\w$#@]* | 0x[0-9A-Fa-f]* | \d+(?:\.\d*)?
           | <> | != | <= | >= | [-+*/%&|^]?= | . )
""", re.S | re.X)

# The values that end an ON/OFF option's name or list of names.
ON_OFF = {"ON", "OFF"}
# What follows the column in the SET clause of an UPDATE.
ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "."}


def is_word(tok):
    return bool(tok) and re.fullmatch(r"[^\W\d][\w$#@]*", tok) is not None


def session_sets(sql):
    """The session options `sql` sets, in order: (option, value) pairs.

    SET @variable = ... sets a variable, and SET name = ... (or name.x, or
    name += ...) is the SET clause of an UPDATE: neither is a session option.
    SET A, B ON sets the two options A and B.
    """
    toks = [m.group("tok") for m in TOKEN.finditer(sql) if m.group("tok")]
    at = lambda i: toks[i] if i < len(toks) else ""
    found = []
    for i, tok in enumerate(toks):
        if tok.upper() != "SET" or not is_word(at(i + 1)):
            continue
        if at(i + 2) in ASSIGNMENTS:
            continue  # a column of an UPDATE
        first = at(i + 1).upper()
        if first == "TRANSACTION":  # SET TRANSACTION ISOLATION LEVEL READ COMMITTED
            k = i + 2
            while at(k).upper() in ("ISOLATION", "LEVEL"):
                k += 1
            value = at(k).upper()
            if value in ("READ", "REPEATABLE"):
                value += " " + at(k + 1).upper()
            found.append(("TRANSACTION ISOLATION LEVEL", value))
        elif first in ("STATISTICS", "IDENTITY_INSERT"):
            # SET STATISTICS IO ON, SET IDENTITY_INSERT dbo.t ON
            k = i + 2
            while at(k) and at(k).upper() not in ON_OFF:
                k += 1
            found.append((first + " " + "".join(toks[i + 2:k]).upper(), at(k).upper()))
        else:
            names, k = [first], i + 2
            while at(k) == "," and is_word(at(k + 1)):
                names.append(at(k + 1).upper())
                k += 2
            value = at(k).upper()
            if value in ("-", "+"):  # SET LOCK_TIMEOUT -1
                value += at(k + 1)
            found.extend((name, value) for name in names)
    return found


def unrestored_sets(sql):
    """The session options `sql` changes and does not set back: each option
    set that is not set again, later in the text, to another value."""
    sets = session_sets(sql)
    left = []
    for i, (name, value) in enumerate(sets):
        if any(n == name for n, _ in sets[:i]):
            continue  # judged from its first SET
        if not any(n == name and v != value for n, v in sets[i + 1:]):
            left.append(f"SET {name} {value}")
    return left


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
        for left in unrestored_sets(sql):
            failures.append(f"[{kind}] {sql}\n    {left} stays in force for the session: "
                            "set it back in the same text, or leave it alone")
    print(f"check-tsql: {len(statements)} statements, {known} known exceptions, "
          f"{len(failures)} failures (sqlglot {sqlglot.__version__})")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
