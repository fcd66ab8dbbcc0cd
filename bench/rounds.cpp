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
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    return stat >> ns ? ns : 0;
}
} // namespace

bool Measure(const std::map<std::string, int>& pids, int count, const std::function<bool()>& work,
             Sample& sample) {
    std::map<std::string, long long> before;
    for (const auto& [name, pid] : pids) {
        before[name] = CpuNs(pid);
    }
    const double start = benchtls::NowUs();
    if (!work()) {
        return false;
    }
    sample.wallUs = (benchtls::NowUs() - start) / count;
    sample.cpuUs = 0;
    for (const auto& [name, pid] : pids) {
        const double us = static_cast<double>(CpuNs(pid) - before[name]) / 1e3 / count;
        sample.cpuUsByProcess[name] = us;
        sample.cpuUs += us;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

Sample MedianOf(const std::vector<Sample>& samples) {
    Sample median;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::map<std::string, std::vector<double>> byProcess;
    for (const Sample& sample : samples) {
        wall.push_back(sample.wallUs);
        cpu.push_back(sample.cpuUs);
        for (const auto& [name, us] : sample.cpuUsByProcess) {
            byProcess[name].push_back(us);
        }
    }
    median.wallUs = Median(wall);
    median.cpuUs = Median(cpu);
    for (const auto& [name, values] : byProcess) {
        median.cpuUsByProcess[name] = Median(values);
    }
    return median;
}

bool Rounds(int rounds, const std::vector<Contender>& contenders) {
    std::vector<std::vector<Sample>> samples(contenders.size());
    for (int i = 0; i <= rounds; ++i) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            Sample sample;
            if (!Measure(contenders[c].pids, contenders[c].count, contenders[c].work, sample)) {
                return false;
            }
            if (i > 0) {
                samples[c].push_back(sample);
            }
        }
    }
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        contenders[c].median = MedianOf(samples[c]);
    }
    return true;
}

void PrintSample(const char* what, const Sample& box, const Sample& nginx) {
    std::printf("%-30s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", what, box.wallUs, nginx.wallUs,
                box.wallUs / nginx.wallUs, box.cpuUs, nginx.cpuUs, box.cpuUs / nginx.cpuUs);
}

void PrintShares(const char* what, const Sample& sample) {
    std::printf("  %s CPU us per request by process:", what);
    for (const auto& [name, us] : sample.cpuUsByProcess) {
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
