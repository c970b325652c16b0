// Start-up of the real client against a bare Qt Widgets window of the same size, started in
// alternation under a private Xvfb: the time from starting the process to its first own drawing
// on the screen (seen through the X DAMAGE extension, so neither program is instrumented), and the
// resident memory a few seconds later. Each round starts every program once, in a rotating order,
// and each client's time is also divided by the bare window's of the same round: the median of
// those pair ratios moves less with the host's speed than the ratio of the two medians.
//
// The client runs from a scratch folder (a link to build/bin/vantiro beside a deployment.json
// that points at a reference service this bench starts on 127.0.0.110), with its own HOME,
// runtime folder and session bus, so that a running client or the user's settings change nothing.
// --client=PATH (may be given more than once) measures other builds in the same rounds, e.g. a
// before and an after; --runs=N sets the number of rounds.
//
// --phases times the same starts in steps instead: a preloaded probe (startup_probe.cpp) stamps
// the clock at main, around QApplication and at the first frame's transfer, and ends the program
// there. The starts come 0.3 s apart and no program runs on after its first frame, so the starts
// of one run spread less than in the whole-frame measure (the host's drift between runs stays);
// resident memory is not taken.
#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 15;
constexpr int kSettleMs = 3000;
const QString kServiceAddress = QStringLiteral("127.0.0.110");

struct Sample {
    double firstFrameMs = 0;
    double rssMb = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// A private X server and a connection that watches its top-level windows.
class Screen {
  public:
    ~Screen() {
        if (m_conn) xcb_disconnect(m_conn);
        stop(m_server);
    }

    bool start() {
        for (int n = 110; n < 120 && !m_conn; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
            m_display = QStringLiteral(":%1").arg(n);
            m_server.start(QStringLiteral("Xvfb"),
                           {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
            if (!m_server.waitForStarted()) return false;
            for (int i = 0; i < 50 && !m_conn; ++i) {
                QThread::msleep(100);
                if (m_server.state() != QProcess::Running) break;
                xcb_connection_t* c = xcb_connect(qPrintable(m_display), nullptr);
                if (xcb_connection_has_error(c)) {
                    xcb_disconnect(c);
                    continue;
                }
                m_conn = c;
            }
            if (!m_conn) stop(m_server);
        }
        if (!m_conn) return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!damage || !damage->present) return false;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        xcb_damage_query_version_reply_t* v =
            xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr);
        free(v);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
        return true;
    }

    QString display() const { return m_display; }

    void drain() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(m_conn)) free(ev);
    }

    // Waits for a top-level window to be mapped and then drawn into by its program; the moment
    // of that first drawing, or nothing when none came before the deadline. The first damage a
    // window reports is the server clearing it to its background as it is mapped, which every
    // program gets before it has drawn anything; the program's own first frame is the next one.
    std::optional<Clock::time_point> awaitFirstFrame(Clock::time_point deadline) {
        std::vector<xcb_damage_damage_t> damages;
        std::optional<Clock::time_point> drawn;
        int damageEvents = 0;
        while (!drawn && Clock::now() < deadline) {
            pollfd fd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            poll(&fd, 1, std::max<int>(1, int(left.count())));
            while (xcb_generic_event_t* ev = xcb_poll_for_event(m_conn)) {
                const int type = ev->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                    if (!map->override_redirect) {
                        const xcb_damage_damage_t d = xcb_generate_id(m_conn);
                        // Every drawing is reported, not only the first of a region.
                        xcb_damage_create(m_conn, d, map->window,
                                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                        xcb_flush(m_conn);
                        damages.push_back(d);
                    }
                } else if (type == m_damageEvent && !drawn && ++damageEvents == 2) {
                    drawn = Clock::now();
                }
                free(ev);
            }
            if (xcb_connection_has_error(m_conn)) break;
        }
        for (xcb_damage_damage_t d : damages) xcb_damage_destroy(m_conn, d);
        xcb_flush(m_conn);
        return drawn;
    }

  private:
    QProcess m_server;
    QString m_display;
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    int m_damageEvent = -1;
};

// Starts a program with its output discarded; the moment of the start, or nothing when it did
// not start.
std::optional<Clock::time_point> launch(QProcess& p, const QString& program,
                                        const QProcessEnvironment& env) {
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const Clock::time_point started = Clock::now();
    p.start(program, {});
    if (!p.waitForStarted()) return std::nullopt;
    return started;
}

std::optional<Sample> measure(Screen& screen, const QString& program,
                              const QProcessEnvironment& env) {
    screen.drain();
    QProcess p;
    const auto launched = launch(p, program, env);
    if (!launched) return std::nullopt;
    const Clock::time_point started = *launched;
    const auto drawn = screen.awaitFirstFrame(started + std::chrono::seconds(15));
    std::optional<Sample> sample;
    if (drawn) {
        QThread::msleep(kSettleMs);
        Sample s;
        s.firstFrameMs = std::chrono::duration<double, std::milli>(*drawn - started).count();
        s.rssMb = residentMb(p.processId());
        if (s.rssMb > 0) sample = s;
    }
    stop(p);
    return sample;
}

// The probe's stamps, in ms from the start of the process.
struct Phases {
    double main = 0, qappBegin = 0, qappEnd = 0, frame = 0;
};

std::optional<Phases> measurePhases(const QString& program, QProcessEnvironment env,
                                    const QString& probe, const QString& stamps) {
    QFile::remove(stamps);
    env.insert(QStringLiteral("LD_PRELOAD"), probe);
    env.insert(QStringLiteral("STARTUP_PROBE_OUT"), stamps);
    QThread::msleep(300);
    QProcess p;
    const auto started = launch(p, program, env);
    if (!started) return std::nullopt;
    if (!p.waitForFinished(15000)) {
        stop(p);
        return std::nullopt;
    }
    QFile f(stamps);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const double origin =
        std::chrono::duration<double, std::milli>(started->time_since_epoch()).count();
    Phases ph;
    std::array<bool, 4> seen{};
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() != 2) continue;
        const double at = w[1].toDouble() - origin;
        const QByteArray& name = w[0];
        if (name == "main") ph.main = at, seen[0] = true;
        if (name == "qapp_begin") ph.qappBegin = at, seen[1] = true;
        if (name == "qapp_end") ph.qappEnd = at, seen[2] = true;
        if (name == "frame") ph.frame = at, seen[3] = true;
    }
    if (!std::all_of(seen.begin(), seen.end(), [](bool b) { return b; })) return std::nullopt;
    return ph;
}

// The scratch folder the client starts from: a link to the built program, its data files, and
// deployment settings that point at the bench's own service.
bool prepareClientFolder(const QString& binDir, const QString& built, const QString& folder) {
    QDir().mkpath(folder);
    const QString exe = folder + QStringLiteral("/vantiro");
    // A hard link keeps the program's own folder here (a symbolic one would resolve to bin/).
    if (::link(qPrintable(built), qPrintable(exe)) != 0 && !QFile::copy(built, exe)) return false;
    QFile::link(binDir + QStringLiteral("/assets"), folder + QStringLiteral("/assets"));
    // Builds from the time the network stack was a module of its own load it from their own
    // folder after the first frame; others have none.
    const QString module =
        QFileInfo(built).absolutePath() + QStringLiteral("/libvantiro-network.so");
    if (QFile::exists(module))
        QFile::link(module, folder + QStringLiteral("/libvantiro-network.so"));

    QFile in(binDir + QStringLiteral("/deployment.json"));
    if (!in.open(QIODevice::ReadOnly)) return false;
    QJsonObject d = QJsonDocument::fromJson(in.readAll()).object();
    const QString origin = QStringLiteral("http://%1:5087").arg(kServiceAddress);
    d[QStringLiteral("api_hosts")] = QJsonArray{kServiceAddress, kServiceAddress, kServiceAddress};
    d[QStringLiteral("download_site")] = origin;
    d[QStringLiteral("website")] = origin;
    d[QStringLiteral("chat_url")] = origin + QStringLiteral("/chat.html");
    d[QStringLiteral("connectivity_test_url")] = origin + QStringLiteral("/generate_204");
    QFile out(folder + QStringLiteral("/deployment.json"));
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(d).toJson()) > 0;
}

// A session bus of the bench's own, as a desktop session has one.
QString startSessionBus(QProcess& bus) {
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted() || !bus.waitForReadyRead(5000)) return {};
    return QString::fromUtf8(bus.readLine()).trimmed();
}

// Medians of each step for every program, and the first frame as a ratio to the bare window's.
int reportPhases(const QStringList& programs, const QStringList& builds,
                 const QProcessEnvironment& env, const QString& probe, const QString& stamps,
                 int runs) {
    const int n = int(programs.size());
    for (const QString& program : programs) measurePhases(program, env, probe, stamps);
    std::vector<std::vector<Phases>> got(n);
    std::vector<std::vector<double>> pairRatio(n);
    int failures = 0;
    for (int round = 0; round < runs; ++round) {
        std::vector<std::optional<Phases>> r(n);
        for (int k = 0; k < n; ++k) {
            const int who = (round + k) % n;
            r[who] = measurePhases(programs[who], env, probe, stamps);
            if (r[who])
                got[who].push_back(*r[who]);
            else
                ++failures;
        }
        for (int c = 1; c < n; ++c) {
            if (r[0] && r[c]) pairRatio[c].push_back(r[c]->frame / r[0]->frame);
        }
    }
    if (got[0].empty()) {
        std::printf("startup phases: not measured (%d failed starts)\n", failures);
        return 1;
    }
    const auto step = [&](int who, auto part) {
        std::vector<double> v;
        for (const Phases& p : got[who]) v.push_back(part(p));
        return v.empty() ? 0.0 : median(v);
    };
    const std::pair<const char*, double (*)(const Phases&)> rows[] = {
        {"exec to main", [](const Phases& p) { return p.main; }},
        {"main to QApplication", [](const Phases& p) { return p.qappBegin - p.main; }},
        {"QApplication", [](const Phases& p) { return p.qappEnd - p.qappBegin; }},
        {"QApplication to frame", [](const Phases& p) { return p.frame - p.qappEnd; }},
        {"first frame", [](const Phases& p) { return p.frame; }},
    };
    std::printf("startup phases, ms from exec (medians; each start ended at its first frame):\n");
    std::printf("  %-24s %9s", "", "bare");
    for (int c = 1; c < n; ++c) std::printf(" %9s", qPrintable(QStringLiteral("client%1").arg(c)));
    std::printf("\n");
    for (const auto& [label, part] : rows) {
        std::printf("  %-24s", label);
        for (int who = 0; who < n; ++who) std::printf(" %9.1f", step(who, part));
        std::printf("\n");
    }
    const double bare = step(0, rows[4].second);
    for (int c = 1; c < n; ++c) {
        if (got[c].empty() || pairRatio[c].empty()) {
            std::printf("startup phases %s: not measured\n", qPrintable(builds[c - 1]));
            continue;
        }
        if (n > 2) std::printf("%s:\n", qPrintable(builds[c - 1]));
        const double client = step(c, rows[4].second);
        std::printf(
            "first_frame (phases) client / bare = %.2fx (%.1f ms vs %.1f ms, median of %zu; "
            "median pair ratio %.2fx, from %.2fx to %.2fx)\n",
            client / bare, client, bare, got[c].size(), median(pairRatio[c]),
            *std::min_element(pairRatio[c].begin(), pairRatio[c].end()),
            *std::max_element(pairRatio[c].begin(), pairRatio[c].end()));
    }
    if (failures) std::printf("(%d starts gave no full set of stamps)\n", failures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString binDir = QCoreApplication::applicationDirPath();
    QStringList builds;
    int runs = kDefaultRuns;
    bool phases = false;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--client="))) builds << arg.mid(9);
        if (arg.startsWith(QLatin1String("--runs="))) runs = std::max(1, arg.mid(7).toInt());
        if (arg == QLatin1String("--phases")) phases = true;
    }
    const QString probe = binDir + QStringLiteral("/libvantiro-startup-probe.so");
    if (phases && !QFile::exists(probe)) {
        std::fprintf(stderr, "bench_startup: --phases needs %s\n", qPrintable(probe));
        return 1;
    }
    if (builds.isEmpty()) builds << binDir + QStringLiteral("/vantiro");
    const QString bare = binDir + QStringLiteral("/vantiro-bare-window");
    QTemporaryDir scratch;
    QStringList clients;
    for (int i = 0; i < builds.size(); ++i) {
        const QString dir = scratch.filePath(QStringLiteral("bin%1").arg(i));
        if (!scratch.isValid() || !prepareClientFolder(binDir, builds[i], dir)) {
            std::fprintf(stderr, "bench_startup: cannot prepare %s\n", qPrintable(builds[i]));
            return 1;
        }
        clients << dir + QStringLiteral("/vantiro");
    }
    if (!QFile::exists(bare)) {
        std::fprintf(stderr,
                     "bench_startup: needs vantiro, vantiro-service and "
                     "vantiro-bare-window in %s\n",
                     qPrintable(binDir));
        return 1;
    }

    Screen screen;
    if (!screen.start()) {
        std::fprintf(stderr, "bench_startup: no Xvfb with the DAMAGE extension\n");
        return 1;
    }
    QProcess bus;
    const QString busAddress = startSessionBus(bus);
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.setStandardOutputFile(QProcess::nullDevice());
    // Every client folder carries the same deployment settings; the first one serves.
    service.start(binDir + QStringLiteral("/vantiro-service"),
                  {QStringLiteral("--address"), kServiceAddress, QStringLiteral("--deployment"),
                   scratch.filePath(QStringLiteral("bin0/deployment.json"))});
    service.waitForStarted();
    QThread::msleep(500);

    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString runtime = scratch.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DISPLAY"), screen.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (busAddress.isEmpty())
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);

    // Program 0 is the bare window, 1.. the clients. One untimed start of each fills the caches
    // a returning user has (fonts, installed core files, preferences); then they take turns.
    QStringList programs = QStringList{bare} + clients;
    const int n = int(programs.size());
    if (phases) {
        const int status = reportPhases(programs, builds, env, probe,
                                        scratch.filePath(QStringLiteral("stamps.txt")), runs);
        stop(service);
        stop(bus);
        return status;
    }
    for (const QString& program : programs) measure(screen, program, env);
    std::vector<std::vector<double>> ms(n), mb(n), pairRatio(n);
    int failures = 0;
    for (int round = 0; round < runs; ++round) {
        std::vector<std::optional<Sample>> got(n);
        for (int k = 0; k < n; ++k) {
            const int who = (round + k) % n;
            got[who] = measure(screen, programs[who], env);
            if (!got[who]) {
                ++failures;
                continue;
            }
            ms[who].push_back(got[who]->firstFrameMs);
            mb[who].push_back(got[who]->rssMb);
            std::printf("run %d %-8s first frame %7.1f ms  resident %6.1f MB\n", round,
                        who == 0 ? "bare" : qPrintable(QStringLiteral("client%1").arg(who)),
                        got[who]->firstFrameMs, got[who]->rssMb);
            std::fflush(stdout);
        }
        for (int c = 1; c < n; ++c) {
            if (got[0] && got[c])
                pairRatio[c].push_back(got[c]->firstFrameMs / got[0]->firstFrameMs);
        }
    }
    stop(service);
    stop(bus);
    if (ms[0].empty()) {
        std::printf("startup: not measured (%d failed starts)\n", failures);
        return 1;
    }
    const double bMs = median(ms[0]), bMb = median(mb[0]);
    for (int c = 1; c < n; ++c) {
        if (ms[c].empty() || pairRatio[c].empty()) {
            std::printf("startup %s: not measured\n", qPrintable(builds[c - 1]));
            continue;
        }
        if (n > 2) std::printf("%s:\n", qPrintable(builds[c - 1]));
        const double cMs = median(ms[c]), cMb = median(mb[c]);
        std::printf(
            "first_frame client / bare = %.2fx (%.1f ms vs %.1f ms, median of %zu; "
            "median pair ratio %.2fx, from %.2fx to %.2fx)\n",
            cMs / bMs, cMs, bMs, ms[c].size(), median(pairRatio[c]),
            *std::min_element(pairRatio[c].begin(), pairRatio[c].end()),
            *std::max_element(pairRatio[c].begin(), pairRatio[c].end()));
        std::printf(
            "resident client - bare = %+.1f MB (%.1f MB vs %.1f MB after %d s, ratio %.2fx)\n",
            cMb - bMb, cMb, bMb, kSettleMs / 1000, cMb / bMb);
    }
    if (failures) std::printf("(%d starts drew nothing within 15 s)\n", failures);
    return 0;
}
