#pragma once

// Times one call per iteration (manual time) and reports the mean with its share of the real-time
// budget of a 512-sample block at 44.1 kHz (11.6 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace lurvex::bench
{
constexpr double blockBudgetSeconds = 512.0 / 44100.0;

// before(n) runs untimed ahead of the n-th timed call.
template <typename Fn, typename Before>
void timeAgainstBlockBudget (benchmark::State& state, const std::string& perName, Fn&& fn, Before&& before)
{
    double total = 0.0;
    int n = 0;

    for (auto _ : state)
    {
        before (n++);

        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double> (end - start).count();
        state.SetIterationTime (seconds);
        total += seconds;
    }

    const double mean = total / (double) state.iterations();
    state.counters["budget_%"] = 100.0 * mean / blockBudgetSeconds;
    state.counters["us_per_" + perName] = mean * 1e6;
}

template <typename Fn>
void timeAgainstBlockBudget (benchmark::State& state, const std::string& perName, Fn&& fn)
{
    timeAgainstBlockBudget (state, perName, fn, [] (int) {});
}
} // namespace lurvex::bench
