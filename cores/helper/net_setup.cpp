/*
 * Changes links, routes, rules and the firewall by running ip and nft as child processes, one at a
 * time, each waited for before the next. Everything but createTun goes through run, which feeds
 * the child, collects its errors and turns its end into one number. No record is kept of what was
 * set: setUpRouting stops at its first failure and leaves the earlier steps in place, and
 * tearDownRouting clears rules and routes by their fixed numbers. The device must exist before
 * setUpRouting is called.
 */
#include "net_setup.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tun_device.h"

namespace net {

namespace {

// Takes the first executable match in a fixed order of directories and ignores the helper's own
// PATH. An empty result means not found.
std::string findProgram(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const std::string path = dir + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Goes on after short writes and gives up silently on an error. A child that stops reading early
// shows in its exit status, which run returns.
void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

// argv must hold at least the program name, since at(0) throws on an empty list. Besides the
// child's own status the result can be 127 (not found or not executed), 126 (no pipe or no fork)
// or 128 (ended by a signal).
int run(const std::vector<std::string>& argv, const std::string& input, std::string* err) {
    const std::string path = findProgram(argv.at(0));
    if (path.empty()) {
        if (err) *err = argv[0] + " is not installed";
        return 127;
    }
    int in[2], errPipe[2];
    if (pipe2(in, O_CLOEXEC) != 0) return 126;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return 126;
    }
    // The pointers borrow from argv and are gathered before the fork, so the child allocates
    // nothing between fork and execve.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    char env0[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {env0, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        // A blocked signal mask survives execve, so it is cleared here; otherwise the program
        // could start with signals such as SIGTERM blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The copies made by dup2 do not carry the close-on-exec flag, so only these two pipe ends
        // stay open in the program.
        dup2(in[0], STDIN_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execve(path.c_str(), args.data(), envp);
        _exit(127);
    }
    // The parent must give up its copy of the error pipe's write end, or the read loop below would
    // never see the end of the stream.
    close(in[0]);
    close(errPipe[1]);
    // The scripts are small: the program reads them whole before it writes anything.
    writeAll(in[1], input);
    // Closing gives the program its end of input; nft reading from "-" waits for it.
    close(in[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        // Once 4096 bytes are held, the rest is read and thrown away, so that a talkative child
        // does not block on a full pipe.
        if (n > 0 && text.size() < 4096) text.append(buf, size_t(n));
    }
    close(errPipe[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (const auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    if (err) *err = text;
    if (pid < 0) return 126;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int createTun(const std::string& name, uid_t uid, gid_t gid, std::string& error) {
    bool inUse = false;
    return tun_device::create(name, tun_device::Owner{uid, gid}, error, inUse);
}

bool setUpRouting(const std::string& device, int mtu, uid_t engineUid, std::string& error) {
    const std::string table = std::to_string(kTable);
    // uidrange wants a first and a last uid, so a single user 990 is written "990-990".
    const std::string uids = std::to_string(engineUid) + "-" + std::to_string(engineUid);
    const std::string enginePrio = std::to_string(kEngineRulePriority);
    const std::string tunnelPrio = std::to_string(kTunnelRulePriority);
    std::vector<std::vector<std::string>> steps{
        {"ip", "link", "set", "dev", device, "mtu", std::to_string(mtu), "up"},
        {"ip", "-4", "addr", "add", kTunCidr, "dev", device},
        {"ip", "-4", "route", "add", "default", "dev", device, "table", table},
    };
    const bool ipv6 = access("/proc/sys/net/ipv6", F_OK) == 0;
    if (ipv6 && run({"ip", "-6", "route", "add", "default", "dev", device, "table", table}) != 0) {
        // Where the device has no IPv6, the table refuses it: nothing goes beside the tunnel.
        steps.push_back({"ip", "-6", "route", "add", "prohibit", "default", "table", table});
    }
    // Lower numbers are looked at first: 7470 sends the engine user to the main table before 7472
    // sends the rest to table 7474. The rules come after the routes, so the table is filled before
    // traffic is pointed at it.
    for (const char* family : {"-4", "-6"}) {
        if (std::string(family) == "-6" && !ipv6) continue;
        steps.push_back({"ip", family, "rule", "add", "uidrange", uids, "lookup", "main",
                         "priority", enginePrio});
        steps.push_back({"ip", family, "rule", "add", "lookup", table, "priority", tunnelPrio});
    }
    for (const auto& step : steps) {
        std::string why;
        if (run(step, {}, &why) != 0) {
            std::string command;
            for (const auto& word : step) command += (command.empty() ? "" : " ") + word;
            error = "cannot set the routes (" + command + "): " + why;
            return false;
        }
    }
    return true;
}

void tearDownRouting() {
    const std::string table = std::to_string(kTable);
    for (const char* family : {"-4", "-6"}) {
        for (int prio : {kEngineRulePriority, kTunnelRulePriority}) {
            // Each call deletes one rule, so repeated ones need several passes, up to eight. A
            // failure is the normal way out: it means that no rule with this priority is left.
            for (int i = 0; i < 8; ++i) {
                if (run({"ip", family, "rule", "del", "priority", std::to_string(prio)}) != 0)
                    break;
            }
        }
        run({"ip", family, "route", "flush", "table", table});
    }
}

void removeDevice(const std::string& name) {
    if (if_nametoindex(name.c_str()) != 0) run({"ip", "link", "del", "dev", name});
}

bool applyFirewall(const std::string& script, std::string& error) {
    return run({"nft", "-f", "-"}, script, &error) == 0;
}

}  // namespace net
