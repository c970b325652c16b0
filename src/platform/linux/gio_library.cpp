#include "platform/linux/gio_library.h"

#include "platform/linux/run_time_library.h"

const GioLibrary* GioLibrary::get() {
    static const GioLibrary* const loaded = []() -> const GioLibrary* {
        constexpr const char* kPurpose = "system proxy";
        // The versioned name: the unversioned one exists only with the development package.
        void* handle = RunTimeLibrary::open("libgio-2.0.so.0", kPurpose);
        if (!handle) return nullptr;
        static GioLibrary gio;
        bool complete = true;
        // The handle also finds the calls of GIO's own dependencies (GObject, GLib).
#define VANTIRO_GIO_RESOLVE(name)                    \
    gio.name = reinterpret_cast<decltype(gio.name)>( \
        RunTimeLibrary::call(handle, "g_" #name, kPurpose, complete));
        VANTIRO_GIO_FUNCTIONS(VANTIRO_GIO_RESOLVE)
#undef VANTIRO_GIO_RESOLVE
        return complete ? &gio : nullptr;
    }();
    return loaded;
}
