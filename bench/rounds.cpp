/*
 * Turns per-process CPU counters and a monotonic clock into per-operation figures, then reduces
 * and prints them. Rounds has Measure take one sample per contender and appends it to the series
 * that the contender refers to. MedianOf and Ratios boil those series down for the printing
 * functions. Ratios pairs samples by index, so two series are comparable only when the same rounds
 * filled both.
 */
#include "rounds.h"

#include "tls_bench.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace hanbench {

namespace {
// CPU time a process (single-threaded, as every box process and nginx here) has used,
// in nanoseconds; 0 when it cannot be read.
long long CpuNs(int pid) {
    // The first field of schedstat is the time spent on the CPU, in nanoseconds; the later fields
    // are not needed.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    return stat >> ns ? ns : 0;
}
} // namespace

bool Measure(const std::map<std::string, int>& pids, int count, const std::function<bool()>& work,
             Sample& sample) {
    std::map<std::string, long long> before;
    for (const auto& [name, pid] : pids) {
        // The counters are read before the clock starts, so opening the /proc files adds nothing
        // to the wall time.
        before[name] = CpuNs(pid);
    }
    const double start = benchtls::NowUs();
    if (!work()) {
        return false;
    }
    // The clock is read before the second pass over /proc for the same reason. `count` divides
    // here and below, so it must not be zero.
    sample.wallUs = (benchtls::NowUs() - start) / count;
    sample.cpuUs = 0;
    for (const auto& [name, pid] : pids) {
        // Nanoseconds to microseconds, then per operation: 3,000,000 ns over 100 requests gives 30
        // us.
        const double us = static_cast<double>(CpuNs(pid) - before[name]) / 1e3 / count;
        sample.cpuUsByProcess[name] = us;
        sample.cpuUs += us;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // An even number of values gives the upper of the two middle ones: 1, 2, 3, 4 gives 3. The
    // vector is a copy, so the caller's round order survives the sort.
    return values.empty() ? 0 : values[values.size() / 2];
}

Sample MedianOf(const Series& series) {
    Sample median;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::map<std::string, std::vector<double>> byProcess;
    for (const Sample& sample : series) {
        wall.push_back(sample.wallUs);
        cpu.push_back(sample.cpuUs);
        for (const auto& [name, us] : sample.cpuUsByProcess) {
            byProcess[name].push_back(us);
        }
    }
    median.wallUs = Median(wall);
    median.cpuUs = Median(cpu);
    for (const auto& [name, values] : byProcess) {
        // Each process gets its own median, possibly from different rounds, so these need not add
        // up to median.cpuUs.
        median.cpuUsByProcess[name] = Median(values);
    }
    return median;
}

bool Rounds(int rounds, const std::vector<Contender>& contenders) {
    // Round 0 is the warm-up, hence `<=`: 5 rounds run each contender six times and keep five
    // samples.
    for (int i = 0; i <= rounds; ++i) {
        for (const Contender& contender : contenders) {
            Sample sample;
            if (!Measure(contender.pids, contender.count, contender.work, sample)) {
                return false;
            }
            if (i > 0) {
                // The contender is const, but its series is a reference, so the caller's vector
                // can still grow.
                contender.series.push_back(sample);
            }
        }
    }
    return true;
}

std::vector<double> Ratios(const Series& over, const Series& under, double Sample::*figure) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < over.size() && i < under.size(); ++i) {
        ratios.push_back(over[i].*figure / under[i].*figure);
    }
    return ratios;
}

void PrintRatios(const std::string& what, const std::vector<double>& ratios) {
    if (ratios.empty()) {
        return;
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  %-46s %6.2f %6.2f to %-6.2f  ", what.c_str(), Median(ratios), *low, *high);
    for (const double ratio : ratios) {
        std::printf(" %.2f", ratio);
    }
    std::printf("\n");
}

void PrintSample(const char* what, const Series& box, const Series& nginx) {
    const Sample boxMedian = MedianOf(box);
    const Sample nginxMedian = MedianOf(nginx);
    // The ratio columns are medians of per-round ratios, not ratios of the medians. With 10, 20,
    // 30 against 10, 10, 30 the ratios are 1, 2, 1 and the column shows 1.00, while the medians
    // alone would give 2.00.
    std::printf("%-40s %9.1f %9.1f %7.2f %9.1f %9.1f %7.2f\n", what, boxMedian.wallUs,
                nginxMedian.wallUs, Median(Ratios(box, nginx, &Sample::wallUs)), boxMedian.cpuUs,
                nginxMedian.cpuUs, Median(Ratios(box, nginx, &Sample::cpuUs)));
}

void PrintShares(const char* what, const Series& series) {
    std::printf("  %s CPU us per request by process:", what);
    for (const auto& [name, us] : MedianOf(series).cpuUsByProcess) {
        // Smaller shares would print as 0.0, so they are left out.
        if (us >= 0.05) {
            std::printf(" %s %.1f", name.c_str(), us);
        }
    }
    std::printf("\n");
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT met";
}

} // namespace hanbench
