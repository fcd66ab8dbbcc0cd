// Measurements in rounds: wall time and CPU time per request of the processes that
// serve it, taken for several contenders in turns within each round, and the ratios of
// two contenders round by round with their median and range.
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

// A contender's samples, one a round.
using Series = std::vector<Sample>;

// Runs `work`, which does `count` operations, and measures wall time and the CPU time
// of the given processes per operation.
bool Measure(const std::map<std::string, int>& pids, int count, const std::function<bool()>& work,
             Sample& sample);

double Median(std::vector<double> values);

// The median of every figure over the rounds.
Sample MedianOf(const Series& series);

// One thing measured in rounds: its processes, its requests a round, the work of a
// round and the samples it gets.
struct Contender {
    const std::map<std::string, int>& pids;
    int count;
    std::function<bool()> work;
    Series& series;
};

// Rounds of measurements after a warm-up round of each contender; the contenders take
// turns within each round, so a passing load on the shared machine falls on all of them
// alike, and two of them compare round by round.
bool Rounds(int rounds, const std::vector<Contender>& contenders);

// A figure of `over` divided by the same of `under`, round by round; both taken in the
// same rounds.
std::vector<double> Ratios(const Series& over, const Series& under, double Sample::*figure);

// "what" with the median of `ratios`, their lowest and highest, and each in round order.
void PrintRatios(const std::string& what, const std::vector<double>& ratios);
// A line of the table of medians: the box's wall and CPU time, nginx's, and the medians
// of their per-round ratios.
void PrintSample(const char* what, const Series& box, const Series& nginx);
void PrintShares(const char* what, const Series& series);
const char* Verdict(bool met);

} // namespace hanbench
