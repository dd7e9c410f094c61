#include "platform/audio_service.h"

#include "base/environment.h"

namespace platform {

AudioService& AudioService::instance() {
    return base::Environment::current().get<AudioService>();
}

}  // namespace platform
