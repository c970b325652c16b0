#pragma once

// GIO's headers use `signals` as a name; Qt defines it as a macro (Qt itself uses Q_SIGNALS).
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

// The GSettings calls of the GNOME proxy setting, from GIO opened when first needed rather than
// linked: linking it made every start about 5 ms slower (GIO, GObject and their dependencies
// load and initialise before main), and only the GNOME desktop's proxy setting uses it.
struct GioLibrary {
// Member `x` is GIO's `g_x` (the prefix dropped so that a header macro of that name cannot
// rewrite the call).
#define VANTIRO_GIO_FUNCTION(name) decltype(&::g_##name) name = nullptr;
#define VANTIRO_GIO_FUNCTIONS(F)          \
    F(free)                               \
    F(object_get)                         \
    F(object_unref)                       \
    F(type_name)                          \
    F(settings_backend_get_default)       \
    F(settings_get_int)                   \
    F(settings_get_string)                \
    F(settings_get_user_value)            \
    F(settings_get_value)                 \
    F(settings_new_full)                  \
    F(settings_reset)                     \
    F(settings_schema_has_key)            \
    F(settings_schema_source_get_default) \
    F(settings_schema_source_lookup)      \
    F(settings_schema_unref)              \
    F(settings_set_boolean)               \
    F(settings_set_int)                   \
    F(settings_set_string)                \
    F(settings_set_value)                 \
    F(settings_sync)                      \
    F(variant_get_type)                   \
    F(variant_parse)                      \
    F(variant_print)                      \
    F(variant_unref)
    VANTIRO_GIO_FUNCTIONS(VANTIRO_GIO_FUNCTION)
#undef VANTIRO_GIO_FUNCTION

    // The loaded library, or nullptr when GIO is not installed or lacks one of the calls (then
    // the GNOME setting counts as absent). Loaded once; never unloaded.
    static const GioLibrary* get();
};
