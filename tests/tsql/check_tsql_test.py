#!/usr/bin/env python3
"""The rule of check-tsql.py on session options, on texts of every form it
has to tell apart, and on the lease statement the program sends.

Usage: check_tsql_test.py <check-tsql.py> <corpus.jsonl>
"""
import importlib.machinery
import json
import sys
import types
import unittest

CHECK, CORPUS = sys.argv[1], sys.argv[2]
# check-tsql.py is a script, not a module by name: loaded from its file.
loader = importlib.machinery.SourceFileLoader("check_tsql", CHECK)
check = types.ModuleType(loader.name)
loader.exec_module(check)

# The lease statement as it was once sent: its SET NOCOUNT ON stayed in force
# for the headquarters session, and every later UPDATE reported 0 rows.
OLD_LEASE = (
    "SET NOCOUNT ON; DECLARE @r int; "
    "IF APPLOCK_MODE('public', N'Tovrak:0123456789abcdef', 'Session') = 'Exclusive' "
    "SET @r = 1 ELSE BEGIN EXEC @r = sp_getapplock @Resource = "
    "N'Tovrak:0123456789abcdef', @LockMode = 'Exclusive', @LockOwner = 'Session', "
    "@LockTimeout = 0; SET @r = CASE WHEN @r >= 0 THEN 2 ELSE 0 END END; "
    "SELECT @r AS lease")


class SessionOptions(unittest.TestCase):
    def test_texts(self):
        cases = [
            # what is left changed: a session option set and never set back
            (OLD_LEASE, ["SET NOCOUNT ON"]),
            ("set xact_abort on\nUPDATE t SET a = 1", ["SET XACT_ABORT ON"]),
            ("SET NOCOUNT ON; SELECT 1; SET NOCOUNT ON", ["SET NOCOUNT ON"]),
            ("SET ANSI_NULLS, QUOTED_IDENTIFIER OFF; SELECT 1; SET ANSI_NULLS ON",
             ["SET QUOTED_IDENTIFIER OFF"]),
            ("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED; SELECT 1",
             ["SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"]),
            ("SET LOCK_TIMEOUT 0; SELECT 1", ["SET LOCK_TIMEOUT 0"]),
            ("SET DATEFORMAT ymd; SET LANGUAGE us_english; SELECT 1",
             ["SET DATEFORMAT YMD", "SET LANGUAGE US_ENGLISH"]),
            ("IF @@TRANCOUNT = 0 SET IMPLICIT_TRANSACTIONS ON", ["SET IMPLICIT_TRANSACTIONS ON"]),
            ("SET ARITHABORT ON SELECT 1", ["SET ARITHABORT ON"]),
            # set back in the same text
            ("DECLARE @nc int = @@OPTIONS & 512; SET NOCOUNT ON; SELECT 1; "
             "IF @nc = 0 SET NOCOUNT OFF", []),
            ("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE; SELECT 1; "
             "SET TRANSACTION ISOLATION LEVEL READ COMMITTED", []),
            ("SET LOCK_TIMEOUT 0; SELECT 1; SET LOCK_TIMEOUT -1", []),
            # no session option at all
            ("DECLARE @r int; SET @r = 1; SET @r += 1; SELECT @r", []),
            ("UPDATE PO_H SET NOCOUNT = 1, t.LANGUAGE = 'x', Qty -= 1 WHERE a = 'SET NOCOUNT ON'",
             []),
            ("SELECT 1 -- SET NOCOUNT ON\n/* SET XACT_ABORT ON */", []),
            ("UPDATE t SET [NOCOUNT] = 1", []),
        ]
        for sql, left in cases:
            with self.subTest(sql=sql):
                self.assertEqual(check.unrestored_sets(sql), left)

    def test_the_lease_the_program_sends_leaves_the_session_as_it_found_it(self):
        with open(CORPUS, encoding="utf-8") as f:
            rows = [json.loads(line) for line in f if line.strip()]
        lease = [r["sql"] for r in rows if r["kind"] == "lease taken"]
        self.assertEqual(len(lease), 1)
        self.assertEqual(check.unrestored_sets(lease[0]), [])
        self.assertIn("sp_getapplock", lease[0])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
