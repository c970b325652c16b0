#pragma once

// Keeps the per-iteration times of every finished benchmark run, so that a program can print
// its figures as ratios to baselines measured in the same run. CPU time is the default: the
// machine is shared, and wall time of single-threaded work then mostly measures the others.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const auto n = static_cast<double>(run.iterations);
            m_seconds[run.benchmark_name()] = {run.real_accumulated_time / n,
                                               run.cpu_accumulated_time / n};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of a finished benchmark, or 0 when it did not run.
    double seconds(const std::string& name, bool cpu = true) const {
        const auto it = m_seconds.find(name);
        if (it == m_seconds.end()) return 0;
        return cpu ? it->second.second : it->second.first;
    }

    // "figure / baseline = 3.4x (1.23 us vs 0.36 us CPU)"; says so when either is missing.
    void printRatio(const char* label, const std::string& figure, const std::string& baseline,
                    bool cpu = true) const {
        const double f = seconds(figure, cpu);
        const double b = seconds(baseline, cpu);
        if (f <= 0 || b <= 0) {
            std::printf("%s: not measured\n", label);
            return;
        }
        std::printf("%s = %.2fx (%.3f us vs %.3f us %s)\n", label, f / b, f * 1e6, b * 1e6,
                    cpu ? "CPU" : "wall");
    }

  private:
    std::map<std::string, std::pair<double, double>> m_seconds;  // wall, CPU
};
