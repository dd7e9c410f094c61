#pragma once

#include <QString>
#include <optional>

#include "backend/references.h"
#include "backend/snapshots.h"
#include "base/date_time.h"
#include "base/stream.h"

// One pairing attempt of this desktop: the code shown to the member, the QR text that
// carries it, the request document that the phone approves, and when the code runs out.
class DeviceLinkSession final {
public:
    DeviceLinkSession(QString code, QString qrText, backend::DocumentReference request,
                      base::DateTime expiresAt);

    [[nodiscard]] const QString& code() const { return code_; }
    [[nodiscard]] const QString& qrText() const { return qrText_; }
    [[nodiscard]] const backend::DocumentReference& request() const { return request_; }
    [[nodiscard]] base::DateTime expiresAt() const { return expiresAt_; }

    // "123 456" for a six-character code; any other code as it is.
    [[nodiscard]] QString prettyCode() const;
    // Live snapshots of the request document.
    [[nodiscard]] base::Stream<backend::DocumentSnapshot> watch() const;
    // The sign-in token once the phone has approved the request; none while it has not (or
    // the request is gone).
    [[nodiscard]] base::Stream<std::optional<QString>> watchApprovedToken() const;

private:
    QString code_;
    QString qrText_;
    backend::DocumentReference request_;
    base::DateTime expiresAt_;
};
