#pragma once

#include <QPointer>

namespace ui {

class Navigator;

// A handle on the window's navigator for code that has no view of its own (services that
// push a route or show a snack bar). The root key is one per environment.
class NavigatorKey final {
public:
    NavigatorKey() = default;

    // The navigator that carries this key, or nullptr while there is none.
    [[nodiscard]] Navigator* navigator() const { return navigator_.data(); }
    [[nodiscard]] bool hasContext() const { return !navigator_.isNull(); }

    // The key of the program's main window, held by the current environment.
    [[nodiscard]] static NavigatorKey& root();

private:
    friend class Navigator;
    QPointer<Navigator> navigator_;
};

}  // namespace ui
