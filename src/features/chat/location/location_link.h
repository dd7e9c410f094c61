#pragma once

#include <QString>
#include <QUrl>
#include <optional>

struct FsMessage;

// Where a location message opens: the map service's address + "/?q=<lat>,<lng>", the
// numbers in their shortest exact form. None without both coordinates, or when the map
// service is not an http or https address (nothing else leaves the program).
class LocationLink final {
public:
    LocationLink() = delete;

    [[nodiscard]] static std::optional<QUrl> mapUrl(const QString& service,
                                                    const FsMessage& message);
};
