// SPDX-License-Identifier: MIT
#include "run/FailureLog.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace tp::run {
namespace {

constexpr std::size_t kNamedAtMost = 8;  // an operation uses three files at most

}  // namespace

std::string FailureLine(const FailureEntry& entry) {
  std::string line = "tradepal: ";
  if (!entry.doing.empty()) line += Shown(entry.doing, true) + ": ";
  if (!entry.dos_name.empty()) {
    line += Shown(entry.dos_name, true);
    line += entry.host_path.empty() ? ": " : " (" + Shown(entry.host_path, false) + "): ";
  } else if (!entry.host_path.empty()) {
    line += Shown(entry.host_path, false) + ": ";
  }
  line += Shown(entry.reason, false);
  return line;
}

FailureLog::~FailureLog() {
  if (log_ != nullptr) std::fclose(log_);
}

void FailureLog::Doing(std::string what) {
  doing_ = std::move(what);
  named_.clear();
}

void FailureLog::Naming(std::string_view dos_name, std::string_view host_path) {
  if (!named_.empty() && named_.back().dos_name == dos_name && named_.back().host_path.empty()) {
    named_.back().host_path = host_path;
    return;
  }
  if (named_.size() == kNamedAtMost) named_.erase(named_.begin());
  named_.push_back({std::string(dos_name), std::string(host_path)});
}

void FailureLog::Record(const FailureDetail& detail, std::int64_t record) {
  FailureEntry entry{doing_, {}, detail.subject, detail.reason};
  const Named* file = nullptr;
  for (const Named& named : named_) {
    if (!detail.subject.empty() &&
        (named.host_path == detail.subject || named.dos_name == detail.subject)) {
      file = &named;
    }
  }
  if (detail.subject.empty() && named_.size() == 1) file = &named_.front();
  if (file != nullptr) {
    entry.dos_name = file->dos_name;
    entry.host_path = file->host_path;
  }
  if (record > 0) entry.reason += " at record " + std::to_string(record);

  Append(FailureLine(entry));
  if (entries_.size() < kKept) {
    entries_.push_back(std::move(entry));
  } else {
    ++dropped_;
  }
}

void FailureLog::Ending(std::string_view message) {
  Append("tradepal: " + Shown(message));
}

void FailureLog::Append(const std::string& line) {
  if (log_ == nullptr) return;
  char when[40];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S%z", &local);
  // The line whole, in one write: another program appending to the same log cannot come
  // between its parts. One that a full disk cut short is ended first, so that the next line
  // starts on a line of its own. A log that cannot be written does not stop the run.
  std::string text = torn_ ? "\n" : "";
  text += when;
  text += ' ';
  text += line;
  text += '\n';
  const int fd = ::fileno(log_);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written == text.size()) {
    torn_ = false;
  } else if (written > 0) {
    torn_ = true;
  }
}

void FailureLog::WriteAll(std::FILE* out) const {
  for (const FailureEntry& entry : entries_) std::fprintf(out, "%s\n", FailureLine(entry).c_str());
  if (dropped_ > 0) {
    std::fprintf(out, "tradepal: %lld more failures are not shown\n",
                 static_cast<long long>(dropped_));
  }
  std::fflush(out);
}

}  // namespace tp::run
