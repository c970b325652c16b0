#include "platform/linux/gio_library.h"

#include <dlfcn.h>

#include "util/debug_log.h"

const GioLibrary* GioLibrary::get() {
    static const GioLibrary* const loaded = []() -> const GioLibrary* {
        // The versioned name: the unversioned one exists only with the development package.
        void* handle = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            VLOG() << "system proxy: GIO not available:" << ::dlerror();
            return nullptr;
        }
        static GioLibrary gio;
        bool complete = true;
        // dlsym on the handle also finds the calls of GIO's own dependencies (GObject, GLib).
#define VANTIRO_GIO_RESOLVE(name)                                                       \
    gio.name = reinterpret_cast<decltype(gio.name)>(::dlsym(handle, "g_" #name));            \
    if (!gio.name) {                                                                    \
        VLOG() << "system proxy: GIO lacks g_" #name;                                   \
        complete = false;                                                               \
    }
        VANTIRO_GIO_FUNCTIONS(VANTIRO_GIO_RESOLVE)
#undef VANTIRO_GIO_RESOLVE
        return complete ? &gio : nullptr;
    }();
    return loaded;
}
