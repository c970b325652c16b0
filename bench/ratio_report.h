#pragma once

// Keeps the per-iteration time of every finished benchmark run, so that a program can print
// its figures as ratios to baselines measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            m_seconds[run.benchmark_name()] =
                run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of a finished benchmark, or 0 when it did not run.
    double seconds(const std::string& name) const {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0 : it->second;
    }

    // "figure / baseline = 3.4x (1.23 us vs 0.36 us)"; says so when either is missing.
    void printRatio(const char* label, const std::string& figure,
                    const std::string& baseline) const {
        const double f = seconds(figure);
        const double b = seconds(baseline);
        if (f <= 0 || b <= 0) {
            std::printf("%s: not measured\n", label);
            return;
        }
        std::printf("%s = %.2fx (%.3f us vs %.3f us)\n", label, f / b, f * 1e6, b * 1e6);
    }

  private:
    std::map<std::string, double> m_seconds;
};
