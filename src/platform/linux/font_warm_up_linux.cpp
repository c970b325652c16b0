#include <fontconfig/fontconfig.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/font_warm_up.h"

FontWarmUp::FontWarmUp()
    : m_thread([] {
          // On Linux the nice value is per thread: only this one yields.
          setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
          FcInit();
      }) {}
