#pragma once

// The ratio tables of the parsing benchmarks: every measure's CPU time per iteration divided by that of
// a baseline ("pugixml parse" unless told otherwise) for the same answer. Runs are named "<measure>/<size>/<plain|escaped>".

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

// Keeps each run's CPU time per iteration (steadier than wall time on a shared machine); with
// --benchmark_repetitions the median of the repetitions is kept.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !m_medians.contains(name)) {
                times[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians.insert(name);
                times[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;

private:
    std::set<std::string> m_medians;
};

// Runs every registered benchmark and returns each run's CPU time per iteration by name.
inline std::map<std::string, double> runAll()
{
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.times;
}

// Prints the table of ratios to the named baseline, one row per measure and one column per size and
// kind.
inline void printRatios(const std::map<std::string, double> &times, const char *title, const char *firstColumn,
                        const std::vector<std::string> &measures, const std::vector<std::string> &sizes,
                        const std::string &baseline = "pugixml parse")
{
    std::printf("\n%s\n%-28s", title, firstColumn);
    for (const std::string &size : sizes) {
        for (const char *kind : {"plain", "escaped"}) {
            std::printf(" %8s/%-7s", size.c_str(), kind);
        }
    }
    std::printf("\n");
    for (const std::string &measure : measures) {
        std::printf("%-28s", measure.c_str());
        for (const std::string &size : sizes) {
            for (const char *kind : {"plain", "escaped"}) {
                const std::string suffix = "/" + size + "/" + kind;
                const auto base = times.find(baseline + suffix);
                const auto run = times.find(measure + suffix);
                if (base == times.end() || run == times.end() || base->second <= 0) {
                    std::printf(" %16s", "-");
                } else {
                    std::printf(" %16.2f", run->second / base->second);
                }
            }
        }
        std::printf("\n");
    }
}

// Registers nothing: runs every registered benchmark and prints the table of ratios to "pugixml parse".
inline void runAndPrintRatios(const char *title, const char *firstColumn, const std::vector<std::string> &measures,
                              const std::vector<std::string> &sizes)
{
    printRatios(runAll(), title, firstColumn, measures, sizes);
}

} // namespace bench
