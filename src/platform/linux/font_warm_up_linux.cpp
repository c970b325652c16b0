#include <fontconfig/fontconfig.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/font_warm_up.h"

namespace {

// A new thread starts on the processor of the thread that made it, and the scheduler moves the
// UI thread away rather than the newcomer: the UI thread then runs QApplication's display round
// trips on a cold processor (3.5 to 4.5 ms slower in the start-up bench, on 2 and on 15
// processors). Keeping this thread off the UI thread's processor leaves the UI thread where it
// was; with a single processor there is nowhere else to go.
void keepOffProcessor(int uiCpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (uiCpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    if (CPU_COUNT(&allowed) < 2 || !CPU_ISSET(uiCpu, &allowed)) return;
    CPU_CLR(uiCpu, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace

FontWarmUp::FontWarmUp(QByteArray faceDescriptions)
    : m_faces(std::move(faceDescriptions)), m_thread([this, uiCpu = sched_getcpu()] {
          keepOffProcessor(uiCpu);
          // On Linux the nice value and the processor mask are per thread: only this one changes.
          setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
          FcInit();
          afterConfiguration();
      }) {}
