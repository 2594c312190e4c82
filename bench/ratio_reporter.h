// Console reporter of the benchmarks that also remembers each run's real time per iteration, by
// benchmark name without its "/real_time" suffix, so main() can print "ratio NAME VALUE" lines.
// It writes plain text (no colours), since scripts/bench reads those lines back.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> ms;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) {
                continue;
            }
            std::string name = r.benchmark_name();
            const size_t cut = name.find("/real_time");
            if (cut != std::string::npos) {
                name.erase(cut);
            }
            ms[name] = r.GetAdjustedRealTime();
        }
    }
};
