// The paced simulated PC on the real host clock: a loop of 10,000 game-port
// reads should take about 10 ms of host time (1 us per access, like an ISA
// bus) and little CPU, with interrupts enabled and disabled alike.
//
//   kx_bench --benchmark_filter=SimPacing
//
// "Time" is host time per loop of 10,000 reads and "CPU" the process's CPU
// time for it; the counters give the same from getrusage and the machine
// time the loop covered.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/sim/sim_backend.h"

namespace {

double cpu_seconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void paced_reads(benchmark::State& st) {
    std::string templ = (std::filesystem::temp_directory_path() / "kx-bench-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        st.SkipWithError("no temporary folder");
        return;
    }
    host::sim_backend b(std::filesystem::path(templ) / "sim", host::make_steady_clock());
    bool enabled = st.range(0) != 0;
    b.set_interrupts(enabled);
    double cpu = 0;
    sim::u64 machine_ns = 0;
    for (auto _ : st) {
        double c0 = cpu_seconds();
        sim::u64 m0 = b.machine().now_ns();
        for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(b.read_byte(0x201));
        machine_ns += b.machine().now_ns() - m0;
        cpu += cpu_seconds() - c0;
    }
    double n = static_cast<double>(st.iterations());
    st.counters["rusage_cpu_ms"] = cpu * 1e3 / n;
    st.counters["machine_ms"] = static_cast<double>(machine_ns) / 1e6 / n;
    std::filesystem::remove_all(templ);
}
BENCHMARK(paced_reads)
    ->Name("SimPacing/10000_reads")
    ->ArgName("interrupts_enabled")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor under any loop that polls the ports without pause: machine time
// may lead the host by about 1 ms only, so such a loop sleeps about a
// thousand times a second whatever else it does. This is the CPU of those
// sleeps alone (950 us each, as a pacing sleep from a full lead), per second.
void pacing_sleeps_alone(benchmark::State& st) {
    double cpu = 0;
    for (auto _ : st) {
        double c0 = cpu_seconds();
        for (int i = 0; i < 1000; ++i) usleep(950);
        cpu += cpu_seconds() - c0;
    }
    double n = static_cast<double>(st.iterations());
    st.counters["rusage_cpu_ms"] = cpu * 1e3 / n;
    st.counters["us_per_sleep"] = cpu * 1e6 / n / 1000;
}
BENCHMARK(pacing_sleeps_alone)
    ->Name("SimPacing/1000_sleeps_alone")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
