#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "backend/value.h"

namespace backend {
class Backend;
}

struct FsMeeting;

// The meeting's "presentation" map as every room reads it. Active while it has a file URL.
struct FsPresentation final {
    QString fileUrl;
    QString fileName = QStringLiteral("Slides");
    QString presenterId;
    int page = 1;

    [[nodiscard]] static std::optional<FsPresentation> of(const FsMeeting& meeting);
    [[nodiscard]] static std::optional<FsPresentation> fromMap(const backend::Fields& map);
    friend bool operator==(const FsPresentation&, const FsPresentation&) = default;
};

// The files of a meeting's slide decks: the upload under the meeting's folder, the backend's
// conversion to PDF and the download of the PDF every room renders.
class PresentationRepo final {
public:
    PresentationRepo();
    [[nodiscard]] static PresentationRepo& instance();

    // Stores the deck at `storagePath` with its type and who uploaded it; answers its URL.
    QCoro::Task<QString> uploadDeck(QString storagePath, QString meetingId, QString originalName,
                                    QString contentType, QByteArray bytes);
    // The PDF of an uploaded office deck; fails with "Conversion returned no preview URL." when
    // the backend answers without one.
    QCoro::Task<QString> convertToPdf(QString storagePath, QString meetingId);
    // Only this program's storage URLs, at most `maxBytes`.
    QCoro::Task<QByteArray> download(QString fileUrl, qint64 maxBytes);

private:
    backend::Backend& backend_;
};
