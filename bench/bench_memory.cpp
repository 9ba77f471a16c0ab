// Peak resident memory of `pelkan --selftest` on a picture, next to a plain Qt
// process that loads the same PNG and saves it again.
//
//   bench_memory PICTURE.png [runs]
//
// Both run offscreen, alternately, each several times; the peak (the kernel's
// maximum resident set size of the finished child, VmHWM) is the median.

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The child's peak resident memory in MiB, or a negative value when it failed.
double peakMiB(std::vector<QByteArray> command)
{
    std::vector<char *> argv;
    for (QByteArray &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The programs' own output would only interleave with the table.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;  // kilobytes
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: bench_memory PICTURE.png [runs]\n", stderr);
        return 2;
    }
    const QByteArray picture = argv[1];
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir folder;
    const QByteArray out = QDir(folder.path()).filePath(QStringLiteral("resaved.png")).toLocal8Bit();

    std::vector<double> pelkan, qt;
    for (int i = 0; i < runs; ++i) {
        pelkan.push_back(peakMiB({PELKAN_PROGRAM, "--selftest", picture, folder.path().toLocal8Bit()}));
        qt.push_back(peakMiB({QT_RESAVE_PROGRAM, picture, out}));
        if (pelkan.back() < 0 || qt.back() < 0) {
            std::fputs("a run failed\n", stderr);
            return 1;
        }
    }
    std::printf("peak resident memory (VmHWM), median of %d runs, picture %s\n", runs, picture.constData());
    std::printf("pelkan --selftest      %8.1f MiB\n", median(pelkan));
    std::printf("Qt load and save       %8.1f MiB\n", median(qt));
    std::printf("ratio                  %8.3f\n", median(pelkan) / median(qt));
    return 0;
}
