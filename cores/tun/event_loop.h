#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// A single-threaded epoll loop. A Watch belongs to its owner; an owner that goes away during a
// round of events removes its descriptors and leaves the freeing to later(), so that events
// already fetched for it in the same round find it still there (and `closed`).
class EventLoop {
  public:
    struct Watch {
        std::function<void(uint32_t events)> onEvent;
        bool closed = false;
    };

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    bool add(int fd, uint32_t events, Watch* watch);
    void modify(int fd, uint32_t events, Watch* watch);
    void remove(int fd);
    // Waits up to `timeoutMs` and runs the handlers of what is ready, then the later() work.
    void runOnce(int timeoutMs);
    void later(std::function<void()> work) { later_.push_back(std::move(work)); }

  private:
    int epoll_ = -1;
    std::vector<std::function<void()>> later_;
};
