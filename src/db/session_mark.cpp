/*
 * Gives this process one lease holder name for its whole life, and lets a test lend another name
 * for a while. The lent name is a function-local static that is read and written only under one
 * mutex, and an empty lent name stands for the process's own.
 */
#include "db/session_mark.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <random>

namespace tovrak {

namespace {

std::mutex& Guard() {
  static std::mutex m;
  return m;
}

// Empty: this process's own name.
std::string& Lent() {
  static std::string lent;
  return lent;
}

}  // namespace

std::string NewLeaseHolderName() {
  char host[256] = {};
  // Passing one byte less than the buffer keeps the zeroed last byte as the terminator when a long
  // host name is cut; on failure the host part is empty.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  // application_name takes printable ASCII only; the mark is compared as written.
  std::string name;
  // At most 24 characters, and any other byte becomes '_': the host "db01 (old)" gives
  // "db01__old_".
  for (const char* c = host; *c && name.size() < 24; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '.' || *c == '-' || *c == '_';
    name += plain ? *c : '_';
  }
  std::random_device random;
  char text[80];
  std::snprintf(text, sizeof text, "%s:%ld:%08x", name.c_str(), static_cast<long>(getpid()),
                static_cast<unsigned>(random()));
  return text;
}

std::string SessionMark(const std::string& holder) { return "Tovrak " + holder; }

std::string CurrentHolderName() {
  static const std::string own = NewLeaseHolderName();
  const std::lock_guard<std::mutex> lock(Guard());
  return Lent().empty() ? own : Lent();
}

HolderNameOverride::HolderNameOverride(std::string holder) {
  const std::lock_guard<std::mutex> lock(Guard());
  saved_ = Lent();
  Lent() = std::move(holder);
}

HolderNameOverride::~HolderNameOverride() {
  const std::lock_guard<std::mutex> lock(Guard());
  Lent() = saved_;
}

}  // namespace tovrak
