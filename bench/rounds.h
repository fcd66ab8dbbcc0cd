// Measurements in rounds: wall time and CPU time per request of the processes that
// serve it, taken for several contenders in turns and summed up as medians.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hanbench {

// One sample of a measurement: wall time and CPU time per request (or per handshake),
// the CPU time split by process.
struct Sample {
    double wallUs = 0;
    double cpuUs = 0;
    std::map<std::string, double> cpuUsByProcess;
};

// Runs `work`, which does `count` operations, and measures wall time and the CPU time
// of the given processes per operation.
bool Measure(const std::map<std::string, int>& pids, int count, const std::function<bool()>& work,
             Sample& sample);

double Median(std::vector<double> values);

// The median of every figure over the rounds.
Sample MedianOf(const std::vector<Sample>& samples);

// One thing measured in rounds: its processes, its requests a round, the work of a
// round and the median it gets.
struct Contender {
    const std::map<std::string, int>& pids;
    int count;
    std::function<bool()> work;
    Sample& median;
};

// Rounds of measurements after a warm-up round of each contender; the contenders take
// turns within each round, so a passing load on the shared machine falls on all of them
// alike. Each gets the median of its rounds.
bool Rounds(int rounds, const std::vector<Contender>& contenders);

void PrintSample(const char* what, const Sample& box, const Sample& nginx);
void PrintShares(const char* what, const Sample& sample);
const char* Verdict(bool met);

} // namespace hanbench
