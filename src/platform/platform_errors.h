#pragma once

#include "base/errors.h"

namespace platform {

// The service does not exist on this computer (no phone book, no unlock prompt).
class UnsupportedError : public base::Error {
public:
    using Error::Error;
};

// The service exists but cannot serve now (no microphone, no camera, no position fix).
class UnavailableError : public base::Error {
public:
    using Error::Error;
};

// The user or the system refused the program access.
class PermissionDeniedError : public base::Error {
public:
    using Error::Error;
};

// The computer's location service is switched off or missing.
class LocationServiceDisabledError : public UnavailableError {
public:
    using UnavailableError::UnavailableError;
};

// A download did not complete; httpStatus is 0 when no HTTP answer arrived.
class DownloadError : public base::Error {
public:
    DownloadError(QString message, int httpStatus)
        : Error(std::move(message)), httpStatus_(httpStatus) {}
    [[nodiscard]] int httpStatus() const { return httpStatus_; }

private:
    int httpStatus_;
};

}  // namespace platform
