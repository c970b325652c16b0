/*
 * Checks the engine's account and program file, then runs the engine as an unprivileged child and
 * later ends it. startEngine wires two pipes and the TUN descriptor into the child, drops root
 * there, and writes the configuration from the parent. The caller then owns the returned pid and
 * output descriptor, and must close the latter itself, since stopEngine handles only the process.
 */
#include "engine.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "request.h"

// The uid and gid are copied out because getpwnam returns static storage that a later call may
// overwrite.
bool lookUpEngineUser(const std::string& name, EngineUser& out, std::string& error) {
    const passwd* pw = getpwnam(name.c_str());
    if (!pw) {
        error = "the system user " + name +
                " that runs the tunnel engine does not exist; reinstall Vantiro VPN's package";
        return false;
    }
    if (pw->pw_uid == 0 || pw->pw_gid == 0) {
        error = "the engine user " + name + " must not be root";
        return false;
    }
    out = {pw->pw_uid, pw->pw_gid};
    return true;
}

// stat follows symbolic links, so the target's owner and mode are what count. Mode 0755 passes,
// 0775 fails on the group write bit.
bool engineTrusted(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the tunnel engine " + path + " is not installed";
        return false;
    }
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = "the tunnel engine " + path + " must belong to root and be writable only by it";
        return false;
    }
    return true;
}

EngineProcess startEngine(const std::string& path, const std::string& assets,
                          const EngineUser& user, int tunFd, const std::string& config,
                          std::string& error) {
    int in[2], out[2];
    // The comma operator sets error and then returns an empty EngineProcess, whose pid of -1 tells
    // the caller of the failure.
    if (pipe2(in, O_CLOEXEC) != 0) return error = strerror(errno), EngineProcess{};
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return error = strerror(errno), EngineProcess{};
    }
    // The whole configuration fits in the pipe, so handing it over never blocks the helper.
    fcntl(in[1], F_SETPIPE_SZ, int(kMaxConfigBytes + 4096));
    std::vector<std::string> argv{"vantiro-tun", "--tun-fd", "3", assets};
    std::vector<char*> args;
    // args points into the strings of argv, so argv must not change from here to execve.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    char env0[] = "PATH=/usr/bin:/bin";
    char* envp[] = {env0, nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Ignored signals stay ignored across execve, so the engine would otherwise inherit the
        // helper's choices.
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 || dup2(tunFd, 3) < 0)
            _exit(126);
        // Closes everything from descriptor 4 up, so the engine keeps only 0 to 3.
        syscall(SYS_close_range, 4u, ~0u, 0u);
        // Groups go first and the uid last, because after setuid the process may no longer change
        // its groups.
        if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
            _exit(126);
        if (setuid(0) == 0) _exit(126);  // the drop must be for good
        // Set after the drop, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal will come, so the child
        // leaves by itself.
        if (getppid() != parent) _exit(126);
        execve(path.c_str(), args.data(), envp);
        _exit(127);
    }
    // The parent must not hold the child's ends: with out[1] open here, reading the output would
    // never reach its end.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return error = std::string("cannot start the tunnel engine: ") + strerror(errno),
               EngineProcess{};
    }
    const std::string text = config + "\n";
    size_t done = 0;
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    while (done < text.size()) {
        const ssize_t n = write(in[1], text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // Closing gives the engine end of file after the configuration.
    close(in[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    return {pid, out[0]};
}

// Blocks the caller for up to about three seconds (60 waits of 50 ms) before SIGKILL. A pid of 0
// or -1 must not reach kill, which would signal a whole group or every process it may.
void stopEngine(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 60; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
