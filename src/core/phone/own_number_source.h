#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

namespace backend {
class Backend;
}

// Whose account is signed in, and that member's own number in E.164 form. The normaliser
// asks it for its default country. It reads the member's user document itself; a test (or
// the users repository, once it stands) can provide another source through the environment.
class OwnNumberSource {
public:
    OwnNumberSource();
    virtual ~OwnNumberSource() = default;

    [[nodiscard]] static OwnNumberSource& instance();

    [[nodiscard]] virtual std::optional<QString> currentUid() const;
    // The profile's "phoneE164"; empty when the profile or the number is absent.
    virtual QCoro::Task<QString> phoneE164(QString uid);

private:
    backend::Backend& backend_;
};
