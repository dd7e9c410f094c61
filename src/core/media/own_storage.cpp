#include "core/media/own_storage.h"

#include "backend/backend.h"
#include "backend/storage.h"

bool isOwnStorageUrl(const QString& url) {
    return !url.isEmpty() && backend::Backend::instance().storage().isStorageUrl(url);
}
