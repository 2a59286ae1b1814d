// Cold start of the application with the large generated state (10,000 cards), to its main
// window's first paint, against a bare Qt window started in the same run: taken in turns, so that
// both meet the same load on the machine, and reported as the median of the pairs' ratios.
//
// BM_ColdStartX11 runs both on an X server of its own (Xvfb with openbox, as a desktop has), with
// a small font set (DejaVu and Noto CJK only) and with everything the machine has installed.
// BM_ColdStartRatioToBareWindow runs them on the offscreen platform; its bare window is much
// faster than on X, so its ratio is higher and not comparable with the X one.
//
// VARNO_COLD_START_EXE names another build of the application to measure instead of this one;
// VARNO_COLD_START_OTHER one to take in the same turns beside it (an older build, say), reported
// as other_ms, other_ratio and app_over_other (the median of this build's time over the other's,
// turn by turn).
//
// app_to_main_ms and bare_to_main_ms are the times from the spawn to each program's `main`: the
// loading of the program and its libraries, which no work of the application's own can shorten.
// app_exit_ms, bare_exit_ms and exit_ratio are start and quit: from the spawn until each program,
// which quits at its first paint here, has ended. app_quit_ms is the quit alone, from the moment
// the application starts to quit (the work left over from the start before that is not in it);
// bare_quit_ms the bare window's, from its first paint.
#include "model/testing/LargeState.h"
#include "store/Store.h"
#include "support/Desktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

struct Launch {
    double ms = -1; // process start to first paint
    double cpuMs = -1;
    double mainCpuMs = -1; // the main thread's CPU time to the first paint
    double toMainMs = -1;  // process start to `main`: loading the program and its libraries
    double exitMs = -1;    // process start to its end: the start, the first paint and the quit
    double quitMs = -1;    // the quit alone: from the quit's start (or the first paint) to the end
    double maxRssMb = 0;
};

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

QString appExe()
{
    const QString other = qEnvironmentVariable("VARNO_COLD_START_EXE");
    return other.isEmpty() ? QStringLiteral(VARNO_EXE) : other;
}

// Runs `exe` with `env` until it exits. Both programs print "startup-ms N" on stderr at their
// first paint, and "at-ns N" with the monotonic clock then: from the moment of the spawn that is
// exact, where the process's own start time has the kernel's tick (10 ms) as its grain.
Launch launch(const QString &exe, const QStringList &env)
{
    QTemporaryDir tmp;
    const QString errPath = tmp.filePath(QStringLiteral("err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray errBytes = errPath.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, errBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<QByteArray> envBytes;
    for (const QString &e : env)
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);
    QByteArray path = exe.toLocal8Bit();
    char *argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    Launch out;
    const qint64 spawnedAt = monotonicNs();
    const bool started = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return out;
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    out.exitMs = double(monotonicNs() - spawnedAt) / 1e6;
    out.maxRssMb = double(ru.ru_maxrss) / 1024.0;
    QFile err(errPath);
    if (!err.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : err.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
            if (words.at(i) == "startup-ms" && out.ms < 0)
                out.ms = words.at(i + 1).toDouble();
            else if (words.at(i) == "cpu-ms")
                out.cpuMs = words.at(i + 1).toDouble();
            else if (words.at(i) == "main-cpu-ms")
                out.mainCpuMs = words.at(i + 1).toDouble();
            else if (words.at(i) == "at-ns")
                out.ms = double(words.at(i + 1).toLongLong() - spawnedAt) / 1e6;
            else if (words.at(i) == "main-at-ns")
                out.toMainMs = double(words.at(i + 1).toLongLong() - spawnedAt) / 1e6;
            else if (words.at(i) == "quit-at-ns")
                out.quitMs = out.exitMs - double(words.at(i + 1).toLongLong() - spawnedAt) / 1e6;
        }
    }
    // A program that reports no quit of its own (the bare window) quits at its first paint.
    if (out.quitMs < 0 && out.ms >= 0)
        out.quitMs = out.exitMs - out.ms;
    return out;
}

// An environment of its own: data, settings and runtime folders in `home`, no session bus
// (so no running copy is asked); `extra` last, so it wins.
QStringList isolatedEnv(const QString &home, const QStringList &extra)
{
    QStringList env;
    for (char **e = environ; *e; ++e) {
        const QString kv = QString::fromLocal8Bit(*e);
        if (kv.startsWith(QLatin1String("DBUS_SESSION_BUS_ADDRESS=")) || kv.startsWith(QLatin1String("XDG_"))
            || kv.startsWith(QLatin1String("DISPLAY=")) || kv.startsWith(QLatin1String("QT_QPA_PLATFORM="))
            || kv.startsWith(QLatin1String("FONTCONFIG_")))
            continue;
        env << kv;
    }
    env << QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data")
        << QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config")
        << QStringLiteral("XDG_RUNTIME_DIR=") + home << QStringLiteral("VARNO_MEASURE_STARTUP=1")
        << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=disabled:") << extra;
    return env;
}

void writeLargeState(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/data/varno"));
    AppState s = makeLargeState();
    s.onboarded = true;
    s.lastActiveAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    QFile f(home + QStringLiteral("/data/varno/state.json"));
    if (f.open(QIODevice::WriteOnly))
        f.write(encodeState(s).value());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Bare window and application in turns, one unmeasured pair first (it fills the font caches);
// false with the error set if either reported no first paint.
bool runPairs(benchmark::State &state, const QStringList &extraEnv)
{
    QTemporaryDir appHome, bareHome;
    writeLargeState(appHome.path());
    const QStringList appEnv = isolatedEnv(appHome.path(), extraEnv);
    const QStringList bareEnv = isolatedEnv(bareHome.path(), extraEnv);
    launch(QStringLiteral(VARNO_BARE_WINDOW), bareEnv);
    launch(appExe(), appEnv);
    // Its own copy of the state: a run writes the file back as it quits.
    const QString other = qEnvironmentVariable("VARNO_COLD_START_OTHER");
    QTemporaryDir otherHome;
    QStringList otherEnv;
    if (!other.isEmpty()) {
        writeLargeState(otherHome.path());
        otherEnv = isolatedEnv(otherHome.path(), extraEnv);
        launch(other, otherEnv);
    }
    std::vector<double> ratios, apps, bares, cpus, mainCpus, others, otherRatios, overOther, otherMainCpus;
    std::vector<double> appToMain, bareToMain, appExits, bareExits, exitRatios, otherExits, exitOverOther;
    std::vector<double> appQuits, bareQuits, otherQuits;
    for (auto _ : state) {
        const Launch bare = launch(QStringLiteral(VARNO_BARE_WINDOW), bareEnv);
        const Launch app = launch(appExe(), appEnv);
        if (bare.ms <= 0 || app.ms < 0) {
            state.SkipWithError("no first paint reported");
            return false;
        }
        ratios.push_back(app.ms / bare.ms);
        apps.push_back(app.ms);
        bares.push_back(bare.ms);
        cpus.push_back(app.cpuMs);
        mainCpus.push_back(app.mainCpuMs);
        appToMain.push_back(app.toMainMs);
        bareToMain.push_back(bare.toMainMs);
        appExits.push_back(app.exitMs);
        bareExits.push_back(bare.exitMs);
        exitRatios.push_back(app.exitMs / bare.exitMs);
        appQuits.push_back(app.quitMs);
        bareQuits.push_back(bare.quitMs);
        state.SetIterationTime(app.ms / 1000.0);
        if (!other.isEmpty()) {
            const Launch o = launch(other, otherEnv);
            others.push_back(o.ms);
            otherRatios.push_back(o.ms / bare.ms);
            overOther.push_back(app.ms / o.ms);
            otherMainCpus.push_back(o.mainCpuMs);
            otherExits.push_back(o.exitMs);
            exitOverOther.push_back(app.exitMs / o.exitMs);
            otherQuits.push_back(o.quitMs);
        }
    }
    state.counters["ratio"] = median(ratios);
    state.counters["app_ms"] = median(apps);
    state.counters["bare_ms"] = median(bares);
    state.counters["app_cpu_ms"] = median(cpus);
    state.counters["app_main_cpu_ms"] = median(mainCpus);
    state.counters["app_to_main_ms"] = median(appToMain);
    state.counters["bare_to_main_ms"] = median(bareToMain);
    // Start and quit: from the spawn until the process has ended (each quits at its first paint).
    state.counters["app_exit_ms"] = median(appExits);
    state.counters["bare_exit_ms"] = median(bareExits);
    state.counters["exit_ratio"] = median(exitRatios);
    // The quit alone, from aboutToQuit (the bare window's from its first paint) to the end.
    state.counters["app_quit_ms"] = median(appQuits);
    state.counters["bare_quit_ms"] = median(bareQuits);
    if (!other.isEmpty()) {
        state.counters["other_ms"] = median(others);
        state.counters["other_ratio"] = median(otherRatios);
        state.counters["app_over_other"] = median(overOther);
        state.counters["other_main_cpu_ms"] = median(otherMainCpus);
        state.counters["other_exit_ms"] = median(otherExits);
        state.counters["exit_over_other"] = median(exitOverOther);
        state.counters["other_quit_ms"] = median(otherQuits);
    }
    return true;
}

// The small font set: the faces the tests see (DejaVu, Noto CJK) and the system's rules.
QString writeSmallFontConfig(const QString &dir)
{
    QDir().mkpath(dir + QStringLiteral("/files"));
    const QStringList pick{QStringLiteral("/usr/share/fonts/truetype/dejavu"), QStringLiteral("/usr/share/fonts/opentype/noto")};
    for (const QString &from : pick) {
        for (const QFileInfo &fi : QDir(from).entryInfoList({QStringLiteral("DejaVuSans*.ttf"), QStringLiteral("NotoSansCJK-*.ttc")}, QDir::Files))
            QFile::link(fi.absoluteFilePath(), dir + QStringLiteral("/files/") + fi.fileName());
    }
    const QString conf = dir + QStringLiteral("/fonts.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                           "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                           "  <dir>%1/files</dir>\n  <cachedir>%1/cache</cachedir>\n  <selectfont>\n"
                           "    <rejectfont><glob>/*</glob></rejectfont>\n"
                           "    <acceptfont><glob>%1/files/*</glob></acceptfont>\n  </selectfont>\n</fontconfig>\n")
                .arg(dir)
                .toUtf8());
    return conf;
}

// An X server with a window manager, for as long as the object lives.
class XDesktop {
public:
    XDesktop()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(20000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_display.toLatin1()); // for the window manager and its checks
        m_desktop.emplace();
        if (!m_desktop->startWindowManager())
            m_display.clear();
    }
    ~XDesktop()
    {
        m_desktop.reset();
        if (m_saved.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", m_saved);
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(3000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
    QByteArray m_saved;
    std::optional<testdesk::Desktop> m_desktop;
};

// Arg 0: the small font set; 1: every font the machine has.
void BM_ColdStartX11(benchmark::State &state)
{
    if (!testdesk::installed("Xvfb") || !testdesk::installed("openbox") || !testdesk::installed("xprop")) {
        state.SkipWithError("Xvfb, openbox and xprop are needed");
        return;
    }
    QTemporaryDir fonts;
    QStringList extra{QStringLiteral("QT_QPA_PLATFORM=xcb")};
    if (state.range(0) == 0) {
        const QString conf = writeSmallFontConfig(fonts.path());
        if (conf.isEmpty()) {
            state.SkipWithError("no font configuration written");
            return;
        }
        extra << QStringLiteral("FONTCONFIG_FILE=") + conf;
    }
    XDesktop x;
    if (x.display().isEmpty()) {
        state.SkipWithError("no X server with a window manager");
        return;
    }
    extra << QStringLiteral("DISPLAY=") + x.display();
    state.SetLabel(state.range(0) == 0 ? "X11 + openbox, small font set" : "X11 + openbox, every installed font");
    runPairs(state, extra);
}
BENCHMARK(BM_ColdStartX11)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

void BM_ColdStartRatioToBareWindow(benchmark::State &state)
{
    state.SetLabel("offscreen");
    runPairs(state, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
}
BENCHMARK(BM_ColdStartRatioToBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// The share of the cold start that is reading the large state (the store's load), for reference.
void BM_StoreLoadLargeState(benchmark::State &state)
{
    QTemporaryDir home;
    writeLargeState(home.path());
    for (auto _ : state) {
        StoreOptions o;
        o.folder = home.path() + QStringLiteral("/data/varno");
        Store store(o);
        benchmark::DoNotOptimize(store.s().folders.size());
    }
}
BENCHMARK(BM_StoreLoadLargeState)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // This process shows nothing: the programs it starts get their platform and display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
