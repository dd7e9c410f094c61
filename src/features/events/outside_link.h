#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <optional>

// Addresses that come from documents written outside the program (announcements, events,
// published recordings): read leniently, opened in another application only as web links
// (and, where a caller allows it, mail links).
class OutsideLink final {
public:
    OutsideLink() = delete;

    // The address to open, or none for text that is not an http or https link (or mailto,
    // when allowed).
    [[nodiscard]] static std::optional<QUrl> parse(const QString& text, bool allowMail = false);
    // True when the system took the link.
    static QCoro::Task<bool> open(QString text, bool allowMail = false);
};
