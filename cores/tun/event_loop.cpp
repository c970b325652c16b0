/*
 * Wraps one epoll instance whose event data holds the owner's Watch pointer, so a ready descriptor
 * reaches its handler without a lookup.
 */
#include "event_loop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

EventLoop::EventLoop() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

EventLoop::~EventLoop() {
    if (epoll_ >= 0) close(epoll_);
}

bool EventLoop::add(int fd, uint32_t events, Watch* watch) {
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = watch;
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void EventLoop::modify(int fd, uint32_t events, Watch* watch) {
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = watch;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev);
}

void EventLoop::remove(int fd) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

void EventLoop::runOnce(int timeoutMs) {
    epoll_event events[128];
    // On a timeout, a signal or an error n is 0 or -1, so no handler runs, but deferred work still
    // does.
    const int n = epoll_wait(epoll_, events, 128, timeoutMs);
    for (int i = 0; i < n; ++i) {
        auto* w = static_cast<Watch*>(events[i].data.ptr);
        if (!w->closed) w->onEvent(events[i].events);
    }
    while (!later_.empty()) {
        // Taken out first, because a job may call later() and grow the vector being walked; such
        // jobs run in the next pass.
        auto work = std::move(later_);
        later_.clear();
        for (auto& f : work) f();
    }
}
