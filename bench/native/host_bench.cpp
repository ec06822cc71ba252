// Reads and writes of budget-sized files through the host, against a bare write-plus-fsync of
// the same bytes, and the listing of a full backups folder. Runs in a fresh folder under $TMPDIR.
#include "host/backups.hpp"
#include "host/user_files.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "qlr-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}();

// Budget-like JSON with a little non-ASCII text, cut to the size.
std::string budget_text(std::size_t size) {
    const std::string item = R"({"id":"k3v9x2","name":"Flowers – peonies","est":1250.5,"act":0},)";
    std::string text;
    while (text.size() + item.size() < size)
        text += item;
    text.append(size - text.size(), ' ');
    return text;
}

void bare_write(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
}

void read_text(benchmark::State& state) {
    const std::string path = folder + "/read.qlr";
    bare_write(path, budget_text(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qlr::read_text(path).value());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void write_atomic(benchmark::State& state) {
    const std::string path = folder + "/write.qlr", text = budget_text(state.range(0));
    for (auto _ : state)
        if (!qlr::write_text(path, text)) state.SkipWithError("write_text failed");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void bare_write_fsync(benchmark::State& state) {
    const std::string path = folder + "/bare.qlr", text = budget_text(state.range(0));
    for (auto _ : state)
        bare_write(path, text);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void backup_list(benchmark::State& state) {
    for (int i = 0; i < 20; ++i)
        if (!qlr::backup_write("Plan__2025-06-01_0930" + std::to_string(10 + i) + ".qlr",
                               budget_text(10'000)))
            state.SkipWithError("backup_write failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(qlr::backup_list().value());
}

const long sizes[] = {10'000, 1'000'000, 20'000'000};

// Each size's write and bare write run back to back, so that both meet the same disk load; the
// ratio is taken between their medians.
void register_all() {
    for (const long size : sizes) {
        for (auto* run :
             {benchmark::RegisterBenchmark("read_text", read_text),
              benchmark::RegisterBenchmark("write_atomic", write_atomic)->UseRealTime(),
              benchmark::RegisterBenchmark("bare_write_fsync", bare_write_fsync)->UseRealTime()})
            run->Arg(size)->Repetitions(5)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("backup_list", backup_list)
        ->Repetitions(5)
        ->Unit(benchmark::kMicrosecond);
}

// Keeps each run's time so that the ratios can be printed after the table.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    ratio_reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                real_time[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> real_time;
};

} // namespace

int main(int argc, char** argv) {
    // The backups folder lies under the benchmark's own folder, never the user's.
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    register_all();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nwrite_atomic / bare write+fsync (aim: at most 1.3 for 1 MB and more)\n";
    for (const long size : sizes) {
        const auto atomic = reporter.real_time["write_atomic/" + std::to_string(size)];
        const auto bare = reporter.real_time["bare_write_fsync/" + std::to_string(size)];
        if (bare > 0) std::cout << "  " << size << " bytes: " << atomic / bare << "\n";
    }
    benchmark::Shutdown();
    fs::remove_all(folder);
}
