/*
 * Matches exact, case-sensitive names: an unknown mode lets everyone publish, an unknown role in a
 * webinar does not.
 */
#include "backend/publish_rights.h"

namespace backend {

bool roleMayPublish(const QString& mode, const QString& role) {
    if (mode != QLatin1String("webinar")) return true;
    return role == QLatin1String("host") || role == QLatin1String("cohost") ||
           role == QLatin1String("speaker") || role == QLatin1String("guest");
}

}  // namespace backend
