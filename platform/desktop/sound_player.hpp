#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop_services.hpp"

namespace glyphmill::desktop {

enum class SoundAttempt {
    played,
    notFound,     // the theme has no sound of that name: the next name may stand in
    unavailable,  // no audio device or sound service: nothing else will play either
};

// Tries the names in order and stops at the first that plays or once sound is unavailable.
// Returns the name that played, or an empty string.
std::string playFirstAvailable(const std::vector<std::string>& names,
                               const std::function<SoundAttempt(const std::string&)>& attempt);

// The names tried for a requested sound: the name itself, then the freedesktop "task finished"
// event sound.
std::vector<std::string> soundNamesFor(const std::string& requested);

// Event sounds of the desktop's sound theme through libcanberra. Playback is started on a pool
// thread, so the caller never waits for the sound service; every failure is silent.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    void play(const std::string& name) override;

private:
    struct Context;
    std::shared_ptr<Context> context_;
};

}  // namespace glyphmill::desktop
