// The plain road: for the differential test and scripts/differential.sh
// only, never for the service. With it on, every statement reaches the
// server in a round trip of its own and every look-up is asked of the
// server where the import's steps ask it, so that a whole pass can be run
// once as built and once without any of the ways an import saves round
// trips, and the two compared:
//
//   - a batch (Connection::ExecuteBatch, ExecuteGuardedBatch) runs its
//     statements one by one, as Execute runs each;
//   - BEGIN and savepoint commands are sent on their own when asked for,
//     and every statement goes as its text, never prepared;
//   - an order file's import commits before its delivery plan is written,
//     the plan in a transaction of its own, its log row after both;
//   - a daily data row goes as its row statement, never through BulkLoad,
//     and the file is read on the caller's thread, line by line;
//   - an order's rows go to headquarters and the store statement by
//     statement; an order's look-ups and a delivery plan's factories and
//     planned items are asked one at a time, when each is needed.
//
// What is stored and reported must be the same on both roads.
#pragma once

namespace tovrak {

// Turns the plain road on or off for the whole process. Set it only while
// no statement runs and no file is being read.
void SetPlainRoad(bool on);
bool PlainRoad();

}  // namespace tovrak
