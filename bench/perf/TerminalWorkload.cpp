// SPDX-License-Identifier: MIT
#include "TerminalWorkload.h"

#include <exception>
#include <fstream>

#include "HeadlessRig.h"
#include "Stopwatch.h"
#include "platform/terminal/Terminal.h"
#include "swap/Comparison.h"

namespace tp::bench {
namespace {

// Counts the frames the screen hands to the terminal.
class CountingPresenter final : public ui::Presenter {
 public:
  // Keeps only a reference, so the inner presenter must outlive this one.
  explicit CountingPresenter(ui::Presenter& inner) : inner_(inner) {}
  void Present(const ui::Screen& screen) override {
    ++frames;
    inner_.Present(screen);
  }
  // Passed on unchanged, so the terminal's own pacing decides when a frame is due.
  bool FrameDue() override { return inner_.FrameDue(); }
  long long frames = 0;

 private:
  ui::Presenter& inner_;
};

}  // namespace

int TerminalCompare(const std::filesystem::path& data_dir, const std::string& home,
                    const std::string& visitor, const std::filesystem::path& results) {
  std::ofstream out(results, std::ios::trunc);
  try {
    // Declared first and so destroyed last: the counter refers to the terminal, and the screen to
    // the counter.
    platform::terminal::Terminal terminal;
    CountingPresenter counter(terminal);
    HeadlessRig rig(std::filesystem::current_path(), data_dir, home, visitor, nullptr);
    rig.screen.SetPresenter(&counter);
    rig.screen.Present();  // the starting screen, before the clock starts
    counter.frames = 0;
    // Queued beforehand, so the comparison finds its closing key without anyone typing.
    rig.keys.Add("x");  // the closing key
    const Stopwatch watch;
    swap::CompareCollections(rig.ctx);
    // Both times are read before Restore, which keeps the terminal's reset out of them.
    const double elapsed = watch.ElapsedSeconds(), cpu = watch.CpuSecondsUsed();
    terminal.Restore();
    out << "op_elapsed_s " << elapsed << "\nop_cpu_s " << cpu << "\nframes " << counter.frames
        << "\n";
    return 0;
  } catch (const std::exception& e) {
    // Standard output is the terminal here, so the message goes to the results file, where
    // CompareThroughTerminal looks up "error".
    out << "error " << e.what() << "\n";
  } catch (...) {
    out << "error unknown\n";
  }
  return 1;
}

}  // namespace tp::bench
