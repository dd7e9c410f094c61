#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// One request of the DICOM viewer page on the program's scheme, read from its URL. Anything
// else (another scheme or host, an unknown route) reads as none.
struct DicomRequest final {
    enum class Route { Page, Meta, Frame };

    Route route = Route::Page;
    QString source;                 // the scan's URL (meta and frame)
    std::optional<int> frameIndex;  // frame: none when "index" is not a number

    [[nodiscard]] static std::optional<DicomRequest> parse(const QUrl& request);
};
