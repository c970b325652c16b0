/*
 * Settles between two threads who registers the bundled faces and when Qt lists the fonts. g_faces
 * is shared by the process and leaves Open once, through whichever of beginRegistering() and
 * facesTaken() comes first. m_ready separately holds the thread back until applicationReady() or
 * finish() wakes it.
 */
#include "platform/font_warm_up.h"

#include "platform/face_descriptions.h"

namespace {

enum class Faces { Open, Registering, Registered, LeftToCaller };

std::mutex g_facesMutex;
std::condition_variable g_facesDone;
Faces g_faces = Faces::Open;

}  // namespace

bool FontWarmUp::facesTaken() {
    std::unique_lock lock(g_facesMutex);
    // Asked before the thread has begun, this claims the faces for the caller: the wait below ends
    // at once and a later beginRegistering() fails.
    if (g_faces == Faces::Open) g_faces = Faces::LeftToCaller;
    g_facesDone.wait(lock, [] { return g_faces != Faces::Registering; });
    return g_faces == Faces::Registered;
}

bool FontWarmUp::beginRegistering() {
    const std::lock_guard lock(g_facesMutex);
    if (g_faces != Faces::Open) return false;
    g_faces = Faces::Registering;
    return true;
}

void FontWarmUp::endRegistering(bool registered) {
    {
        const std::lock_guard lock(g_facesMutex);
        g_faces = registered ? Faces::Registered : Faces::LeftToCaller;
    }
    g_facesDone.notify_all();
}

void FontWarmUp::afterConfiguration() {
    bool registered = false;
    if (!m_faces.isEmpty() && beginRegistering()) {
        // All or nothing: a list that does not parse leaves the faces to the caller.
        registered = registerFaceDescriptions(m_faces);
        endRegistering(registered);
    }
    std::function<void()> listFonts;
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ready; });
        listFonts = std::move(m_listFonts);
    }
    // Listed before the faces are in, Qt would not know them: only after our own registration.
    if (registered && listFonts) listFonts();
}

FontWarmUp::Listing FontWarmUp::applicationReady(std::function<void()> listFonts) {
    {
        const std::lock_guard lock(m_mutex);
        m_listFonts = std::move(listFonts);
        m_ready = true;
    }
    m_wake.notify_all();
    return Listing(this);
}

void FontWarmUp::finish() {
    {
        const std::lock_guard lock(m_mutex);
        // Set here too, since without applicationReady() the thread would wait forever and so
        // would the join. A repeated call finds nothing left to join.
        m_ready = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}
