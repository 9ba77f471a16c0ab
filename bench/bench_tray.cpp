// The tray application's start and idle footprint on Xvfb with the tint2
// panel: (a) the time from process start to its icon docked in the tray,
// (b) resident memory (RSS and PSS) 3 s after start, each against a minimal
// Qt tray application measured in the same run, runs interleaved.
//
//   build/bench/bench_tray [rounds]

#include "tests/support/DesktopProcesses.h"
#include "tests/support/PelkanProcess.h"
#include "tests/support/XWindows.h"
#include "tests/support/XvfbSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Sample {
    double dockMs = -1;
    double rssKiB = -1;
    double pssKiB = -1;
};

double kibFrom(const QString &path, const QString &field)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(field), QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromLatin1(file.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Starts the program, waits for its icon in the tray and measures it idle.
Sample measure(XWindows &windows, const PelkanUser &user, const QString &binary, const QByteArray &instance)
{
    Sample sample;
    PelkanProcess process(user, {}, binary);
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!process.start())
        return sample;
    while (sinceStart.elapsed() < 15000) {
        if (windows.dockedIcon(instance)) {
            sample.dockMs = sinceStart.nsecsElapsed() / 1e6;
            break;
        }
        QThread::usleep(2000);
    }
    while (sinceStart.elapsed() < 3000)
        QThread::msleep(10);
    const QString proc = QStringLiteral("/proc/%1/").arg(process.pid());
    sample.rssKiB = kibFrom(proc + QStringLiteral("status"), QStringLiteral("VmRSS"));
    sample.pssKiB = kibFrom(proc + QStringLiteral("smaps_rollup"), QStringLiteral("Pss"));
    process.crash();
    // The panel lets go of the icon before the next run starts.
    QElapsedTimer gone;
    gone.start();
    while (windows.dockedIcon(instance) && gone.elapsed() < 5000)
        QThread::msleep(10);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    XvfbSession desktop;
    if (!desktop.isRunning()) {
        std::fputs("Xvfb and openbox are needed\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    TrayPanel panel;
    if (!panel.start()) {
        std::fputs("tint2 is needed\n", stderr);
        return 1;
    }
    QThread::msleep(1000);
    XWindows windows(desktop.display().toLocal8Bit());

    // One user each across the rounds: Pelkan's first start (login entry,
    // settings) happens once, as on a real machine.
    PelkanUser pelkanUser;
    PelkanUser floorUser;
    std::vector<double> dock[2], rss[2], pss[2];
    const QString binaries[2] = {QStringLiteral(MINIMAL_TRAY_BINARY), QStringLiteral(PELKAN_BINARY)};
    const QByteArray instances[2] = {"bench_minimal_tray", "pelkan"};
    // A warm-up of each, so both start from a warm page cache.
    measure(windows, floorUser, binaries[0], instances[0]);
    measure(windows, pelkanUser, binaries[1], instances[1]);
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const Sample s = measure(windows, which ? pelkanUser : floorUser, binaries[which], instances[which]);
            std::printf("round %d %-8s dock %7.1f ms  RSS %6.0f KiB  PSS %6.0f KiB\n", round,
                        which ? "pelkan" : "minimal", s.dockMs, s.rssKiB, s.pssKiB);
            std::fflush(stdout);
            dock[which].push_back(s.dockMs);
            rss[which].push_back(s.rssKiB);
            pss[which].push_back(s.pssKiB);
        }
    }
    std::printf("\nmedian (min) of %d rounds        minimal              pelkan    ratio of medians\n", rounds);
    const char *names[3] = {"start to docked (ms)", "RSS after 3 s (KiB)", "PSS after 3 s (KiB)"};
    std::vector<double> *series[3] = {dock, rss, pss};
    for (int i = 0; i < 3; ++i) {
        const double floor = median(series[i][0]);
        const double pelkan = median(series[i][1]);
        const double floorMin = *std::min_element(series[i][0].begin(), series[i][0].end());
        const double pelkanMin = *std::min_element(series[i][1].begin(), series[i][1].end());
        std::printf("%-22s %10.1f (%8.1f) %10.1f (%8.1f) %6.2f\n", names[i], floor, floorMin, pelkan, pelkanMin,
                    pelkan / floor);
    }
    return 0;
}
