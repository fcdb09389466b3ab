// One offline validation pass over an installation of 2,000 files and
// 500 MB with an empty local filemap (every file's CRC is computed once),
// beside cksum over the same files, with the files in the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "bench/runprogram.h"
#include "bench/side_by_side.h"
#include "common/update/fversion.h"
#include "common/update/fversioncallbacks.h"
#include "tests/common/patchmaker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// At 2000 files of 250 x 1024 = 256,000 bytes each, one pass covers 512,000,000 bytes.
constexpr int kVersionFiles = 2000;
constexpr size_t kVersionFileSize = 250u * 1024;

long Count(int) { return 1; }
long Progress(int, int) { return 1; }
long UnpackStart(long) { return 1; }
long UnpackProgress(char*) { return 1; }
void Restart(long) {}
void Notify() {}

void SetCallbacks() {
    FVersion_SetCallBack_CheckStartModules(Count);
    FVersion_SetCallBack_CheckStartFiles(Count);
    FVersion_SetCallBack_CheckProgressModuleDone(Progress);
    FVersion_SetCallBack_CheckProgressFileDone(Progress);
    FVersion_SetCallBack_CheckEnd(Callback_CheckEnd);
    FVersion_SetCallBack_LoadStart(Callback_LoadStart);
    FVersion_SetCallBack_LoadEnd(Callback_LoadEnd);
    FVersion_SetCallBack_SaveStart(Callback_SaveStart);
    FVersion_SetCallBack_SaveEnd(Callback_SaveEnd);
    FVersion_SetCallBack_UnpackStart(UnpackStart);
    FVersion_SetCallBack_UnpackProgress(UnpackProgress);
    FVersion_SetCallBack_UnpackEnd(Callback_UnpackEnd);
    FVersion_SetCallBack_Restart(Restart);
    FVersion_SetCallBack_DownloadComplete(Notify);
    FVersion_SetCallBack_MissingCriticalFiles(Notify);
}

// The tree: files in 20 folders, and a server map naming them all.
std::vector<std::string> MakeVersionTree() {
    std::vector<std::string> names;
    // The module block stays open here; its closing brace is added when the map is written, after
    // one File line per file.
    std::string map = "{ = module, Game\nDescription = d\nClassname = c\nMode = Normal\nMustDownload = TRUE\n";
    for (int i = 0; i < kVersionFiles; ++i) {
        // Files go round the folders in turn: 0 and 20 land in part0, 21 in part1, which gives 100
        // files a folder.
        const std::string folder = "part" + std::to_string(i % 20);
        fs::create_directories(folder);
        const std::string name = folder + "/file" + std::to_string(i) + ".dll";
        const std::string content = patchmaker::Pseudo(kVersionFileSize, static_cast<uint32_t>(i));
        std::ofstream(name, std::ios::binary) << content;
        unsigned long crc = 0;
        xCalcCRC(reinterpret_cast<const unsigned char*>(content.data()), static_cast<unsigned long>(content.size()),
                 crc, 1, kCrc32Polynomial);
        const std::string values = std::to_string(crc) + ", TRUE, " + std::to_string(kVersionFileSize);
        // The same CRC and size serve the file and its .wpk entry, as in part0/file0.dll, TRUE,
        // crc, TRUE, 256000. The CRC must be that of the bytes written above.
        map += "File = TRUE, " + name + ", TRUE, " + values + ", TRUE, " + name + ".wpk, TRUE, " + values + "\n";
        names.push_back(name);
    }
    // The temporary stream closes at the end of this statement, so the map is complete on disk
    // before a child opens it.
    std::ofstream("srvmap.lst") << map << "}\n";
    return names;
}

bool SpawnCksum(const std::vector<std::string>& args) {
    return bench::RunProgram(args, true) == bench::RunResult::kDone;
}

// One run in a child process: the module statuses it sets are saved when
// a process ends, and stay in the tree's folder.
bool ValidateOnce() {
    const pid_t pid = fork();
    if (pid == 0) {
        std::error_code ec;
        // Starts each pass without the CRCs a former pass saved; the error code keeps a missing
        // file from throwing.
        fs::remove("filemap.lst", ec);
        std::string server = "srvmap.lst", local = "filemap.lst";
        // _exit ends the child without running the exit handlers and stream flushes inherited from
        // the parent. A result of 1 becomes exit status 0, anything else 1.
        _exit(FVersion_ValidateFiles(&server[0], &local[0], 0, 0, 0, nullptr, 1) == 1 ? 0 : 1);
    }
    int status = 0;
    // The order matters: a failed fork gives -1, and waitpid(-1) would wait for any child.
    // WEXITSTATUS has a meaning only after WIFEXITED, so a child killed by a signal counts as a
    // failure.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ValidationPass2000FilesVsCksum(benchmark::State& state) {
    const fs::path previous = fs::current_path();
    std::string folder = (fs::temp_directory_path() / "fversion-bench-XXXXXX").string();
    if (!mkdtemp(&folder[0])) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The tree, the maps and the children use relative names, so the folder must be current before
    // any of them.
    fs::current_path(folder);
    SetCallbacks();
    std::vector<std::string> cksum = MakeVersionTree();
    cksum.insert(cksum.begin(), "cksum");
    // Both read from the page cache.
    bool ok = ValidateOnce() && SpawnCksum(cksum);
    // Each side runs before && looks at ok, so a failure is remembered without skipping later
    // runs.
    bench::SideBySide(
        state, kVersionFiles * kVersionFileSize, [&] { ok = ValidateOnce() && ok; },
        [&] { ok = SpawnCksum(cksum) && ok; });
    if (!ok) state.SkipWithError("a run failed");
    // Leaves the folder before it is deleted, so later benchmarks do not start in a removed
    // directory.
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(folder, ec);
}
// Real time counts here because the work is done in child processes, whose CPU time is not this
// process's own.
BENCHMARK(BM_ValidationPass2000FilesVsCksum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
