/*
 * Looks the VideoThumbnailer up in the current environment; none is created here.
 */
#include "platform/video_thumbnailer.h"

#include "base/environment.h"

namespace platform {

VideoThumbnailer& VideoThumbnailer::instance() {
    return base::Environment::current().get<VideoThumbnailer>();
}

}  // namespace platform
