/*
 * Plays a named sound through libcanberra on a pool thread, trying a general completion sound when
 * the requested one is missing. The first request opens the shared context, and its outcome, good
 * or bad, is kept for the later ones. Failures end silently, as the caller is given no result.
 */
#include "platform/desktop/sound_player.hpp"

#include <QThreadPool>

#include <canberra.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace glyphmill::desktop {

std::string playFirstAvailable(const std::vector<std::string>& names,
                               const std::function<SoundAttempt(const std::string&)>& attempt)
{
    for (const std::string& name : names) {
        switch (attempt(name)) {
        case SoundAttempt::played: return name;
        // Continues the for loop with the next name; only a missing sound is worth another try,
        // while an unavailable output would fail for the rest too.
        case SoundAttempt::notFound: continue;
        case SoundAttempt::unavailable: return {};
        }
    }
    return {};
}

std::vector<std::string> soundNamesFor(const std::string& requested)
{
    static const std::string taskFinished = "complete";
    // Avoids trying the same name twice: "complete" gives one entry, while "bell" gives "bell" and
    // then "complete".
    if (requested == taskFinished)
        return {requested};
    return {requested, taskFinished};
}

namespace {

// Whether anything could play a sound: a sound server (PulseAudio or PipeWire's stand-in) or a
// sound card. Without either, libcanberra's ALSA driver would write its failures on standard
// error; a missing sound device is silent instead.
bool soundOutputPresent()
{
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ignored))
            return true;
    }
    // Reached only when no sound server was found. A file that cannot be read makes getline fail,
    // which counts as no card.
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

}  // namespace

// One libcanberra context, made on first use and kept; its calls are serialised.
struct CanberraSoundPlayer::Context {
    std::mutex mutex;
    // At most one of these two flags becomes true, and neither is ever reset, so a failed opening
    // is not retried while this context lives.
    bool opened = false;
    bool failed = false;
    ca_context* handle = nullptr;

    ~Context()
    {
        if (handle)
            ca_context_destroy(handle);
    }

    bool ensureOpen()
    {
        if (opened || failed)
            return opened;
        if (!soundOutputPresent()) {
            failed = true;
            return false;
        }
        if (ca_context_create(&handle) != CA_SUCCESS) {
            handle = nullptr;
            failed = true;
            return false;
        }
        ca_context_change_props(handle, CA_PROP_APPLICATION_NAME, "Glyphmill", nullptr);
        if (ca_context_open(handle) != CA_SUCCESS) {
            // The handle stays set here, unlike after a failed create, so the destructor still
            // frees it.
            failed = true;
            return false;
        }
        opened = true;
        return true;
    }

    SoundAttempt attempt(const std::string& name)
    {
        const int result = ca_context_play(handle, 0, CA_PROP_EVENT_ID, name.c_str(), nullptr);
        if (result == CA_SUCCESS)
            return SoundAttempt::played;
        if (result == CA_ERROR_NOTFOUND)
            return SoundAttempt::notFound;
        return SoundAttempt::unavailable;
    }

    void play(const std::string& requested)
    {
        // Pool threads may arrive together; the lock covers the opening as well as the playing, so
        // the context is created once.
        const std::lock_guard lock(mutex);
        if (!ensureOpen())
            return;
        playFirstAvailable(soundNamesFor(requested), [this](const std::string& name) { return attempt(name); });
    }
};

CanberraSoundPlayer::CanberraSoundPlayer() : context_(std::make_shared<Context>()) {}

void CanberraSoundPlayer::play(const std::string& name)
{
    // The task shares ownership of the context, so it can finish after the player itself is gone.
    // Looking for a device and opening it may take time, which is why that happens off the
    // caller's thread.
    QThreadPool::globalInstance()->start([context = context_, name] { context->play(name); });
}

}  // namespace glyphmill::desktop
