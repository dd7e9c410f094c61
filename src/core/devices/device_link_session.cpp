#include "core/devices/device_link_session.h"

#include "core/firestore/readable_doc.h"

DeviceLinkSession::DeviceLinkSession(QString code, QString qrText,
                                     backend::DocumentReference request, base::DateTime expiresAt)
    : code_(std::move(code)),
      qrText_(std::move(qrText)),
      request_(std::move(request)),
      expiresAt_(expiresAt) {}

QString DeviceLinkSession::prettyCode() const {
    if (code_.size() != 6) return code_;
    return code_.left(3) + u' ' + code_.right(3);
}

base::Stream<backend::DocumentSnapshot> DeviceLinkSession::watch() const {
    return readable_doc::snapshots(request_);
}

base::Stream<std::optional<QString>> DeviceLinkSession::watchApprovedToken() const {
    return watch().map([](const backend::DocumentSnapshot& snapshot) -> std::optional<QString> {
        if (!snapshot.exists()) return std::nullopt;
        if (snapshot.get(QStringLiteral("status")).asString() != QStringLiteral("approved"))
            return std::nullopt;
        return snapshot.get(QStringLiteral("customToken")).asString();
    });
}
