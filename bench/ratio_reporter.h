#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velumo::bench {

/** The console report of a benchmark program, then one line comparing two of its benchmarks: the time
 *  per iteration of `work` against that of `baseline`, with their ratio and the goal. `describe` gives
 *  the start of the line from the two times in milliseconds (what was measured, and how long each took). */
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string baseline, std::string work, double goal,
                  std::function<std::string(double baselineMs, double workMs)> describe)
        : m_baseline(std::move(baseline)), m_work(std::move(work)), m_goal(goal), m_describe(std::move(describe))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_perIterationMs[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto baseline = m_perIterationMs.find(m_baseline);
        const auto work = m_perIterationMs.find(m_work);
        if (baseline == m_perIterationMs.end() || work == m_perIterationMs.end() || baseline->second <= 0)
            return;
        const double ratio = work->second / baseline->second;
        std::printf("\n%s; ratio %.2f (goal <= %.2f)%s\n", m_describe(baseline->second, work->second).c_str(), ratio,
                    m_goal, ratio <= m_goal ? "" : "  ** above the goal **");
    }

private:
    std::string m_baseline;
    std::string m_work;
    double m_goal;
    std::function<std::string(double, double)> m_describe;
    std::map<std::string, double> m_perIterationMs;
};

/** The console report, keeping the time per iteration of every benchmark in milliseconds, by name,
 *  for a program that compares them itself. */
class TimesReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> msPerIteration;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                msPerIteration[run.benchmark_name()] = run.real_accumulated_time * 1000.0 / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

/** A number as text with one decimal, for the describing line. */
inline std::string oneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace velumo::bench
