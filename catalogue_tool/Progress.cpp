// SPDX-License-Identifier: MIT
#include "catalogue_tool/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <streambuf>

#include "catalogue_tool/Figures.h"

namespace tp::catalogue_tool {
namespace {

using namespace std::chrono_literals;

// A command that ends within this time shows no line at all.
constexpr auto kFirstUpdate = 500ms;
// At most ten updates a second.
constexpr auto kUpdateInterval = 100ms;
// The time left is estimated once a phase has run this long.
constexpr auto kEstimateAfter = 1s;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// "0:08", "12:34", "1:02:03".
std::string ClockText(std::chrono::seconds time) {
  const long long total = time.count();
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

// The columns of the terminal on descriptor fd; 80 when it does not say.
std::size_t Columns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string ProgressText(std::string_view phase, std::int64_t done, std::int64_t total,
                         std::string_view unit, std::optional<std::chrono::seconds> left) {
  std::string text = std::string(phase) + ": " + Grouped(done);
  if (total >= 0) text += " of " + Grouped(total);
  text += ' ';
  text += unit;
  if (total > 0) {
    // 100% only once all is done.
    const std::int64_t percent =
        done >= total ? 100 : std::min<std::int64_t>(done * 100 / total, 99);
    text += ", " + std::to_string(percent) + '%';
  }
  if (left) text += ", " + ClockText(*left) + " left";
  return text;
}

// Passes everything on to target, after erasing the progress line: a note on standard error,
// or output on the same terminal, stands on a line of its own.
class Progress::ClearingBuffer : public std::streambuf {
 public:
  ClearingBuffer(std::streambuf* target, Progress& progress)
      : target_(target), progress_(progress) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    progress_.Clear();
    return target_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    progress_.Clear();
    return target_->sputn(s, n);
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
  Progress& progress_;
};

Progress::Progress(const CommandLine& line, std::ostream& out, std::ostream& err)
    : out_(out), err_(err), next_look_(kNever) {
  const bool forced = line.Has("progress");
  // The tool's own standard error; an in-process run's stream is no terminal.
  terminal_ = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  on_ = forced || (terminal_ && !line.Has("no-progress"));
  if (!on_) return;
  const Clock::time_point now = Clock::now();
  phase_start_ = now;
  next_update_ = now + kFirstUpdate;
  next_look_ = look_every_;
  if (!terminal_) return;
  // Updates come only from Advance, between records, so the lines written meanwhile are whole
  // when the progress line is drawn.
  err_target_ = err.rdbuf();
  err_buffer_ = std::make_unique<ClearingBuffer>(err_target_, *this);
  if (&out == &std::cout && ::isatty(STDOUT_FILENO) == 1) {
    out_target_ = out.rdbuf();
    out_buffer_ = std::make_unique<ClearingBuffer>(out_target_, *this);
    out.rdbuf(out_buffer_.get());
  }
  err.rdbuf(err_buffer_.get());
}

Progress::~Progress() {
  End();
}

void Progress::Phase(std::string name, std::int64_t total, std::string unit,
                     std::int64_t look_every) {
  phase_ = std::move(name);
  unit_ = std::move(unit);
  total_ = total;
  done_ = 0;
  look_every_ = look_every > 0 ? look_every : 1;
  if (!on_) return;
  phase_start_ = Clock::now();
  next_look_ = look_every_;
}

void Progress::End() {
  if (!on_) return;
  Clear();
  on_ = false;
  next_look_ = kNever;
  if (err_buffer_) err_.rdbuf(err_target_);
  if (out_buffer_) out_.rdbuf(out_target_);
}

void Progress::Clear() {
  if (shown_ == 0) return;
  const std::string blank = '\r' + std::string(shown_, ' ') + '\r';
  shown_ = 0;
  err_target_->sputn(blank.data(), static_cast<std::streamsize>(blank.size()));
  err_target_->pubsync();
}

void Progress::Look() {
  next_look_ = done_ + look_every_;
  const Clock::time_point now = Clock::now();
  if (now < next_update_) return;
  next_update_ = now + kUpdateInterval;
  Show(now);
}

void Progress::Show(Clock::time_point now) {
  std::optional<std::chrono::seconds> left;
  const auto elapsed = now - phase_start_;
  if (total_ > 0 && done_ > 0 && done_ < total_ && elapsed >= kEstimateAfter) {
    // The rest at the pace of the phase so far.
    const double rest = static_cast<double>(total_ - done_) / static_cast<double>(done_);
    const double seconds = std::chrono::duration<double>(elapsed).count() * rest;
    left = std::chrono::seconds(static_cast<long long>(std::ceil(seconds)));
  }
  std::string text = ProgressText(phase_, done_, total_, unit_, left);
  if (!terminal_) {
    err_ << text << '\n';
    err_.flush();
    return;
  }
  // Output on the same terminal first, so that none of it lands on the line; and the line
  // within the width, so that it never wraps and "\r" finds its start.
  if (out_target_ != nullptr) out_target_->pubsync();
  const std::size_t width = Columns(STDERR_FILENO) - 1;
  if (text.size() > width) text.resize(width);
  std::string shown = '\r' + text;
  if (text.size() < shown_) shown.append(shown_ - text.size(), ' ');  // the longer line's end
  shown_ = text.size();
  err_target_->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
  err_target_->pubsync();
}

}  // namespace tp::catalogue_tool
