// Preloaded by `bench_startup --phases` into the client and the bare window alike. It writes the
// monotonic clock at `main`, around QApplication's constructor and when the first frame's image
// goes to the X server, then ends the process there, so that every start is cut at the same
// point and nothing a program does after its first frame reaches the next start.
//
// Stamps go to the file named by STARTUP_PROBE_OUT, one "name milliseconds" line each.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern "C" {

static void stamp(const char* name) {
    const char* path = getenv("STARTUP_PROBE_OUT");
    if (!path) return;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s %.3f\n", name, t.tv_sec * 1e3 + t.tv_nsec / 1e6);
    fclose(f);
}

// The image reaches the server with the flush; the round trip makes sure it was taken.
static void endAtFirstFrame(xcb_connection_t* c) {
    static bool done;
    if (done) return;
    done = true;
    stamp("frame");
    xcb_flush(c);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    _exit(0);
}

typedef int (*MainFn)(int, char**, char**);
static MainFn realMain;

static int stampedMain(int argc, char** argv, char** envp) {
    stamp("main");
    return realMain(argc, argv, envp);
}

int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
    int (*real)(MainFn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*) =
        reinterpret_cast<int (*)(MainFn, int, char**, void (*)(void), void (*)(void),
                                 void (*)(void), void*)>(dlsym(RTLD_NEXT, "__libc_start_main"));
    realMain = main;
    return real(stampedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

// QApplication::QApplication(int&, char**, int), as both programs call it.
void _ZN12QApplicationC1ERiPPci(void* self, int* argc, char** argv, int flags) {
    void (*real)(void*, int*, char**, int) = reinterpret_cast<void (*)(void*, int*, char**, int)>(
        dlsym(RTLD_NEXT, "_ZN12QApplicationC1ERiPPci"));
    stamp("qapp_begin");
    real(self, argc, argv, flags);
    stamp("qapp_end");
}

// Qt's platform plugin opens libxcb-shm privately, so the real function is looked up there.
xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t totalWidth, uint16_t totalHeight, uint16_t srcX,
                                    uint16_t srcY, uint16_t srcWidth, uint16_t srcHeight,
                                    int16_t dstX, int16_t dstY, uint8_t depth, uint8_t format,
                                    uint8_t sendEvent, uint32_t segment, uint32_t offset) {
    typedef xcb_void_cookie_t (*Fn)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                    uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int16_t,
                                    int16_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t);
    static Fn real;
    if (!real) {
        void* shm = dlopen("libxcb-shm.so.0", RTLD_NOW | RTLD_NOLOAD);
        real = shm ? reinterpret_cast<Fn>(dlsym(shm, "xcb_shm_put_image")) : nullptr;
    }
    xcb_void_cookie_t cookie{};
    if (real)
        cookie = real(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth, srcHeight,
                      dstX, dstY, depth, format, sendEvent, segment, offset);
    endAtFirstFrame(c);
    return cookie;
}

// Without the shared-memory extension the frame goes as a plain image.
xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable,
                                xcb_gcontext_t gc, uint16_t width, uint16_t height, int16_t dstX,
                                int16_t dstY, uint8_t leftPad, uint8_t depth, uint32_t length,
                                const uint8_t* data) {
    typedef xcb_void_cookie_t (*Fn)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t,
                                    uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                                    uint32_t, const uint8_t*);
    static Fn real;
    if (!real) real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "xcb_put_image"));
    xcb_void_cookie_t cookie =
        real(c, format, drawable, gc, width, height, dstX, dstY, leftPad, depth, length, data);
    // Small images (cursors, icons) go this way too before the first frame; only a window-sized
    // one is the frame.
    if (width >= 64 && height >= 64) endAtFirstFrame(c);
    return cookie;
}

}  // extern "C"
