#pragma once

#include <QString>

namespace platform {

// The well-known folders. Each getter creates its folder when missing; the temporary,
// cache and data folders belong to this program and are readable by its user only.
class Folders {
public:
    virtual ~Folders() = default;

    [[nodiscard]] static Folders& instance();

    [[nodiscard]] virtual QString temporary() const = 0;
    [[nodiscard]] virtual QString cache() const = 0;
    // The program's own persisted state (boxes).
    [[nodiscard]] virtual QString appData() const = 0;
    // Where the preferences file lives.
    [[nodiscard]] virtual QString appConfig() const = 0;
    // The user's folders, shared with other programs.
    [[nodiscard]] virtual QString documents() const = 0;
    [[nodiscard]] virtual QString pictures() const = 0;
};

}  // namespace platform
