#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The viewer page's side of the program's URL scheme, header-only: the web view's module
// shares it with the program without linking any of the program.
struct DicomPageScheme final {
    static constexpr char kScheme[] = "zelqo-dicom";
    static constexpr char kHost[] = "app";

    // What the program answers to one of the page's requests.
    struct Answer {
        bool ok = false;
        QByteArray mimeType;
        QByteArray body;
    };

    [[nodiscard]] static QUrl pageUrl() {
        return QUrl(QString::fromLatin1(kScheme) + QStringLiteral("://") + QLatin1String(kHost) +
                    QStringLiteral("/index.html"));
    }
};
