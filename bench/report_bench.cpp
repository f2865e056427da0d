// qiro_sim --report after a 60-s run of a kit that delivers 1,000 frames a
// second: the zip made from everything such a run gathers (120,000 host
// poses, 60,000 frame times, a --calls log of about 18 MB through the cap,
// a 23-MB trace), and the zip's size, which must stay under 5 MB.
//
//  report/zip/60s_1kHz   the page with its pictures, the redaction of every
//                        text member, the caps and the zip, in memory
#include <benchmark/benchmark.h>

#include <string>

#include "report/report_command.h"
#include "report/run_recorder.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kHertz = 1000;

sim::ReportInputs LongRun(std::string* trace) {
  sim::ReportInputs inputs;
  inputs.checkPassed = true;
  inputs.ran = true;
  inputs.seconds = kSeconds;
  inputs.checkText = std::string(40, 'c') + " /home/ann/.local/x\n";
  sim::TailText calls(sim::kCallsLogCap);
  const int frames = kSeconds * kHertz;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kHertz;
    inputs.frameTimes.push_back(t);
    for (int hand = 0; hand < 2; ++hand) {
      sim::ReportPose pose;
      pose.seconds = t;
      pose.position[0] = static_cast<float>((hand == 0 ? -0.2 : 0.2) + 0.1 * (i % 997) / 997.0);
      pose.position[1] = 1.0f;
      pose.position[2] = static_cast<float>(-0.3 + 0.1 * (i % 1009) / 1009.0);
      pose.tracked = pose.valid = pose.connected = true;
      inputs.poses[hand].push_back(pose);
      calls.Append("PoseChanged " + std::to_string(hand + 1) +
                   " 280 x=+0.213456 y=+1.002345 z=-0.312345 qw=+0.998 qx=+0.01 qy=+0.02 "
                   "qz=+0.03 result=200 valid=1 connected=1\n");
    }
  }
  inputs.callsLog = calls.Text();
  inputs.delivery.frames = static_cast<uint64_t>(frames);
  inputs.delivery.rate = kHertz;
  inputs.delivery.medianInterval = inputs.delivery.p99Interval = 1.0 / kHertz;
  inputs.delivery.longestGap = 2.0 / kHertz;
  trace->assign(std::string("QIROTRCE\x01\0\0\0\x7c\x01\0\0", 16));
  trace->append(static_cast<size_t>(frames) * 388, '\x11');
  return inputs;
}

void BM_ReportZip(benchmark::State& state) {
  std::string trace;
  const sim::ReportInputs inputs = LongRun(&trace);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string zip = sim::BuildReportZip(inputs, trace, sim::Identity{"ann", "/home/ann"});
    bytes = zip.size();
    benchmark::DoNotOptimize(zip.data());
  }
  state.counters["zip_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportZip)->Name("report/zip/60s_1kHz")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
