#include "system.h"

#include <elf.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tun_device.h"

namespace sys {

namespace {

// Fixed places searched in this order; the caller's PATH has no say in which program runs.
const char* const kDirs[] = {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"};

std::string findProgram(const std::string& name) {
    for (const char* d : kDirs) {
        std::string path = std::string(d) + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// In a child, before exec: the signal mask and dispositions this process changed must not
// reach the program.
void resetSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
}

// Gives the child's pid, or -1 when fork fails. A negative `in` or `err` leaves that stream
// inherited, which is how the proxy engine's messages reach the engine's own standard error. A
// failed exec is not reported here: it shows later as exit status 127.
pid_t spawn(const std::string& path, const std::vector<std::string>& argv, int in, int err,
            const std::vector<std::string>& env) {
    // Both pointer arrays are built before the fork, so the child allocates nothing; they point
    // into `argv` and `env`, which outlive the call.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    resetSignals();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, the death signal would never come; a changed
    // parent pid reveals that case.
    if (getppid() != parent) _exit(126);
    // The copy made by dup2 does not carry close-on-exec, so it survives the exec while the pipe's
    // original descriptors close.
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execve(path.c_str(), args.data(), envp.data());
    _exit(127);
}

}  // namespace

bool acquireNetAdmin() {
    // Pid 0 means the calling thread. Version 3 passes the sets as two 32-bit halves, and
    // CAP_NET_ADMIN lies in the first, hence data[0] below.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    const uint32_t bit = 1u << CAP_NET_ADMIN;
    if (!(data[0].permitted & bit)) return false;
    data[0].effective |= bit;
    // The kernel raises an ambient capability only if it is both permitted and inheritable.
    data[0].inheritable |= bit;
    if (syscall(SYS_capset, &header, data) != 0) return false;
    // Root's children keep the right anyway; for a file-capability engine the ambient set
    // is what carries it into `ip` and the proxy engine (which marks its sockets).
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0);
    return true;
}

// 0 means success. Besides the program's own status it gives 127 when the program is not found,
// 126 when the pipe or fork fails and 128 when a signal ended the child.
int run(const std::vector<std::string>& argv, std::string* err) {
    const std::string path = findProgram(argv.at(0));
    if (path.empty()) {
        if (err) *err = argv[0] + " not found";
        return 127;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return 126;
    const pid_t pid = spawn(path, argv, -1, pipeFds[1], {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    // While this process held the write end, the read below would never see the end of the output.
    close(pipeFds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe would block, and waiting for it
    // first would never return.
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buf, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Only the first line is kept, so that the engine's own error stays on one line.
    if (const auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    if (err) *err = text;
    if (pid < 0) return 126;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int openTun(const std::string& name, std::string& error, bool& inUse) {
    return tun_device::create(name, std::nullopt, error, inUse);
}

bool setUpRouting(const std::string& device, int mtu, uint32_t mark, std::string& error) {
    const std::string table = std::to_string(kTable);
    const std::string prio = std::to_string(kRulePriority);
    const std::string markText = std::to_string(mark);
    const bool ipv6 = access("/proc/sys/net/ipv6", F_OK) == 0;
    // The order matters: the device is up and the table has its default route before the rule
    // sends traffic there. The rule picks packets without the mark, so the proxy engine's marked
    // sockets keep using the ordinary tables.
    std::vector<std::vector<std::string>> steps{
        {"ip", "link", "set", "dev", device, "mtu", std::to_string(mtu), "up"},
        {"ip", "-4", "addr", "add", kTunCidr, "dev", device},
        {"ip", "-4", "route", "add", "default", "dev", device, "table", table},
        {"ip", "-4", "rule", "add", "not", "fwmark", markText, "table", table, "priority", prio},
    };
    if (ipv6) {
        // IPv6 enters the device too, where the engine refuses it: nothing goes beside the line.
        // Where the device has IPv6 switched off, the table refuses it instead.
        if (run({"ip", "-6", "route", "add", "default", "dev", device, "table", table}) != 0) {
            steps.push_back({"ip", "-6", "route", "add", "prohibit", "default", "table", table});
        }
        steps.push_back({"ip", "-6", "rule", "add", "not", "fwmark", markText, "table", table,
                         "priority", prio});
    }
    // Stops at the first failure and undoes nothing; the caller has to call tearDownRouting.
    for (const auto& step : steps) {
        std::string why;
        if (run(step, &why) != 0) {
            std::string command;
            // Starts at 1 because the message already says "ip", giving for example "ip link set
            // dev vantiro0 mtu 9000 up".
            for (size_t i = 1; i < step.size(); ++i) command += (i > 1 ? " " : "") + step[i];
            error = "cannot set the routes (ip " + command + "): " + why;
            return false;
        }
    }
    return true;
}

void tearDownRouting() {
    const std::string table = std::to_string(kTable);
    const std::string prio = std::to_string(kRulePriority);
    for (const char* family : {"-4", "-6"}) {
        // Each call deletes one rule, and earlier runs may have left several. The first failure
        // normally means none is left; the bound keeps the loop finite.
        for (int i = 0; i < 8; ++i) {
            if (run({"ip", family, "rule", "del", "priority", prio, "table", table}) != 0) break;
        }
        run({"ip", family, "route", "flush", "table", table});
    }
}

// The program interpreter (dynamic loader) an ELF executable names, or "" for none.
std::string elfInterpreter(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return {};
    std::string out;
    Elf64_Ehdr eh{};
    // Only 64-bit files whose program header entries have the expected size are read, since the
    // offsets below are computed from that size. Others give "", and the program is then started
    // directly.
    if (std::fread(&eh, sizeof eh, 1, f) == 1 && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_phentsize == sizeof(Elf64_Phdr)) {
        for (int i = 0; i < eh.e_phnum; ++i) {
            Elf64_Phdr ph{};
            if (std::fseek(f, long(eh.e_phoff + i * sizeof ph), SEEK_SET) != 0 ||
                std::fread(&ph, sizeof ph, 1, f) != 1) {
                break;
            }
            if (ph.p_type != PT_INTERP || ph.p_filesz == 0 || ph.p_filesz > 256) continue;
            std::string interp(ph.p_filesz, '\0');
            if (std::fseek(f, long(ph.p_offset), SEEK_SET) == 0 &&
                std::fread(interp.data(), 1, interp.size(), f) == interp.size()) {
                // The segment's text ends with a zero byte; assigning through c_str() drops it, so
                // the result is a plain path.
                out = interp.c_str();
            }
            break;
        }
    }
    std::fclose(f);
    return out;
}

pid_t startProxyEngine(const std::string& config, const std::string& assetDir, std::string& error) {
    const std::string path = findProgram("v2ray");
    if (path.empty()) {
        error = "the proxy engine v2ray is not installed";
        return -1;
    }
    // Debian's v2ray carries a file capability of its own (binding low ports), and executing
    // such a file drops the ambient right it needs to mark its sockets. Started through its
    // dynamic loader, it keeps that right (and does without the low ports).
    const std::string loader = geteuid() == 0 ? std::string() : elfInterpreter(path);
    std::vector<std::string> argv{"v2ray", "-config", "stdin:"};
    std::string program = path;
    if (!loader.empty() && access(loader.c_str(), X_OK) == 0) {
        program = loader;
        // The loader takes the program's path as its first argument and the program's own
        // arguments after it.
        argv = {loader, path, "-config", "stdin:"};
    }
    int pipeFds[2];
    // With close-on-exec the child does not keep the write end; if it did, its standard input
    // would never end.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot start the proxy engine: ") + strerror(errno);
        return -1;
    }
    const pid_t pid =
        spawn(program, argv, pipeFds[0], -1,
              {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "V2RAY_LOCATION_ASSET=" + assetDir});
    close(pipeFds[0]);
    if (pid < 0) {
        close(pipeFds[1]);
        error = std::string("cannot start the proxy engine: ") + strerror(errno);
        return -1;
    }
    // v2ray 4 reads its whole input before it starts.
    size_t done = 0;
    // A write may take only part of the text. If the child has already ended, the write fails
    // (SIGPIPE is ignored in main) and the loop stops; the pid is still returned, and the caller
    // notices the ended child.
    while (done < config.size()) {
        const ssize_t n = write(pipeFds[1], config.data() + done, config.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    close(pipeFds[1]);
    return pid;
}

bool portAccepts(uint16_t port) {
    // Read from the socket table rather than by connecting, which the proxy engine would log as
    // a refused client every time.
    std::FILE* f = std::fopen("/proc/net/tcp", "re");
    if (!f) return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        unsigned addr = 0, lport = 0, state = 0;
        if (std::sscanf(line, " %*u: %8X:%4X %*8X:%*4X %2X", &addr, &lport, &state) != 3) continue;
        // LISTEN (0x0A) on 127.0.0.1 or on every address.
        found = state == 0x0A && lport == port && (addr == 0 || addr == htonl(INADDR_LOOPBACK));
    }
    std::fclose(f);
    return found;
}

}  // namespace sys
